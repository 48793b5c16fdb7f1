#pragma once

#include <array>
#include <string_view>

// The choices every run is made of, and one table per hospital type and per
// payment kind with everything the program names after them.
namespace quorin::common {

// The mode of the "Отчет" radio group.
enum class Mode : int {
    Accept = 0, // "Принять"
    Form = 1,   // "Сформировать"
};

inline constexpr std::array<std::string_view, 2> modeTexts = {"Принять", "Сформировать"};

// The installation's role (setting Who_Detail). Any number may stand in the
// settings: every test of it is a comparison with these, so another value
// behaves by those comparisons (above Fund is an insurer).
enum class Role : int {
    Hospital = 1,
    Fund = 2,
    FirstInsurer = 2778,
    SecondInsurer = 2779,
};

// The payment kind: its position in the payment-kind list plus one.
enum class PaymentKind : int {
    Oms = 1,
    Budget = 2,
    Paid = 3,
    Dms = 4,
    Other = 5,
    Vmp = 6,
    Rehab = 7,
};

// The hospital type: its position in the " Стационар " radio group plus one;
// stored as TIP_STAC.
enum class StacType : int {
    RoundTheClock = 1,
    DayPolyclinic = 2,
    AtHome = 3,
    DayHospital = 4,
};

// The territory code (POL_OBL) of patients insured in the home region: the
// local half of a registry; any other code is the out-of-territory half.
inline constexpr std::string_view homeRegionCode = "1137";

// Where the registry being treated came from.
enum class SourceFormat : int {
    None = 0,
    Dbf = 1, // a registry of DBF origin
    Xml = 2, // an XML package
};

struct PaymentKindInfo {
    PaymentKind kind;
    std::string_view text;       // the payment-kind list's item
    std::string_view folder;     // the registries' folder word; empty where the kind has none
    std::string_view choiceText; // its choice in the file-choice dialog; empty where it is not offered
    int roundTheClockUslOk;      // USL_OK of round-the-clock care paid this way
    std::string_view shortWord;  // its word in the findings about another registry; empty where it has none
};

inline constexpr std::array<PaymentKindInfo, 7> paymentKinds = {{
    {PaymentKind::Oms, "ОМС", "ОМС", "ОМС основная", 1, "ОМС"},
    {PaymentKind::Budget, "бюджет", "", "", 10, "Бюджет"},
    {PaymentKind::Paid, "платные услуги", "", "", 10, ""},
    {PaymentKind::Dms, "ДМС", "", "", 10, ""},
    {PaymentKind::Other, "другое", "", "", 10, ""},
    {PaymentKind::Vmp, "ВМП", "ВМП", "ВМП", 11, "ВМП"},
    {PaymentKind::Rehab, "Реабилитация", "Реабилитация", "Реабилитация", 12, "Реабил."},
}};

struct StacTypeInfo {
    StacType type;
    std::string_view text;         // the radio group's item
    std::string_view folderColumn; // the hospital row's column naming its registry folder
    std::string_view actPrefix;    // the act file's name begins with it
    std::string_view actLine;      // the act header's line
    std::string_view typeFolder;   // the folder of the type in the distribution folder
    std::string_view choiceText;   // its check box in the file-choice dialog
    int uslOk;                     // USL_OK of the day-care types; 0: by the payment kind
    std::string_view shortWord;    // its word in the findings about another registry
};

inline constexpr std::array<StacTypeInfo, 4> stacTypes = {{
    {StacType::RoundTheClock, "круглосуточный", "DIR", "Кр", "Тип стационара: круглосуточный.", "Стационар",
     "Круглосуточный", 0, "КС"},
    {StacType::DayPolyclinic, "дневной при полик", "DIRDN", "ДнПол", "Тип стационара: дневной при поликлинике.",
     "СтДнПол", "Дневной при поликлинике", 22, "Ст.при Пол."},
    {StacType::AtHome, "на дому", "DIRDOM", "Дом", "Тип стационара: на дому.", "СтДом", "Дневной на дому", 23,
     "Ст.на Дому"},
    {StacType::DayHospital, "дневной при стац", "DIRDNST", "ДнСт", "Тип стационара: дневной при стационаре.",
     "СтДнСт", "Дневной при стационаре", 24, "Ст.при Стац."},
}};

// The entry of a kind or type; null for a value outside the table (the
// window's lists can stand on no item, and settings can hold anything).
const PaymentKindInfo* paymentKindInfo(PaymentKind kind);
const StacTypeInfo* stacTypeInfo(StacType type);

// The window's lists hold the kinds and types in their order, from position 0.
constexpr int listIndex(PaymentKind kind) { return static_cast<int>(kind) - 1; }
constexpr int listIndex(StacType type) { return static_cast<int>(type) - 1; }
constexpr PaymentKind paymentKindAt(int index) { return static_cast<PaymentKind>(index + 1); }
constexpr StacType stacTypeAt(int index) { return static_cast<StacType>(index + 1); }

// USL_OK, the care-condition code, of a hospital type paid in a way: 1, 11 or
// 12 for round-the-clock care paid by ОМС, ВМП or Реабилитация (10 for any
// other kind), 22, 23 and 24 for the day-care types, 0 for no type.
int uslOkFor(StacType type, PaymentKind kind);

// The hospital type of a care-condition code: 1 → round-the-clock, 22, 23, 24
// → the day-care types; any other code gives StacType{0}, no type.
StacType stacTypeFromUslOk(int uslOk);

// The payment kinds of the file-choice dialog, in the dialog's order.
inline constexpr std::array<PaymentKind, 3> fileChoicePayKinds = {PaymentKind::Oms, PaymentKind::Rehab,
                                                                  PaymentKind::Vmp};

inline constexpr std::array<std::string_view, 12> monthNames = {
    "январь", "февраль", "март",     "апрель",  "май",    "июнь",
    "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь",
};

} // namespace quorin::common
