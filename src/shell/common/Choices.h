#pragma once

#include <array>
#include <string_view>

namespace quorin::shell {

// The payment kind: the position in the payment-kind list plus one.
enum class PaymentKind : int {
    Oms = 1,
    Budget = 2,
    Paid = 3,
    Dms = 4,
    Other = 5,
    Vmp = 6,
    Rehab = 7,
};

inline constexpr std::array<std::string_view, 7> paymentKindTexts = {
    "ОМС", "бюджет", "платные услуги", "ДМС", "другое", "ВМП", "Реабилитация",
};

// The hospital type: the position in the " Стационар " radio group plus one;
// stored as TIP_STAC.
enum class StacType : int {
    RoundTheClock = 1,
    DayPolyclinic = 2,
    AtHome = 3,
    DayHospital = 4,
};

inline constexpr std::array<std::string_view, 4> stacTypeTexts = {
    "круглосуточный", "дневной при полик", "на дому", "дневной при стац",
};

// The hospital row's column that names its registry folder, by hospital type.
inline constexpr std::array<std::string_view, 4> stacTypeFolderColumns = {"DIR", "DIRDN", "DIRDOM", "DIRDNST"};

// The mode of the "Отчет" radio group.
enum class Mode : int {
    Accept = 0, // "Принять"
    Form = 1,   // "Сформировать"
};

inline constexpr std::array<std::string_view, 2> modeTexts = {"Принять", "Сформировать"};

// The installation's role (setting Who_Detail): every test of it is a numeric
// comparison, so any other value behaves by those comparisons.
namespace role {
inline constexpr int hospital = 1;
inline constexpr int fund = 2;
inline constexpr int firstInsurer = 2778;
inline constexpr int secondInsurer = 2779;
} // namespace role

inline constexpr std::array<std::string_view, 12> monthNames = {
    "январь", "февраль", "март",     "апрель",  "май",    "июнь",
    "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь",
};

} // namespace quorin::shell
