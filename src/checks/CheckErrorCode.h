#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorin::checks {

// The codes that the registering checks pass; each becomes the sanction's
// reason S_OSN in the acts database.
enum class CheckErrorCode : std::int16_t {
    OutcomeAndJointStay = 53,
    ImpossibleValue = 206,      // impossible field values, missing ticket data, cost mismatch
    FormatAndLogic = 207,       // format and logical control: most findings
    RepeatNotPresented = 209,   // repeat case not presented before
    Identification = 210,       // identification and attachment
    DiagnosisNotPayable = 211,
    RepeatWithoutSanction = 212,
    SchemeAndCovid = 216,       // treatment scheme and the COVID-19 register
    SpecialtyNotAllowed = 220,
    PaidEarlier = 221,          // case paid in an earlier registry
    Duplicated = 222,           // case duplicated in another registry
    PlanAndVolume = 236,        // plan and volume limits
};

struct CheckErrorCodeInfo {
    CheckErrorCode code;
    std::string_view meaning;
};

inline constexpr std::array<CheckErrorCodeInfo, 12> checkErrorCodes = {{
    {CheckErrorCode::OutcomeAndJointStay, "исход лечения и совместное нахождение"},
    {CheckErrorCode::ImpossibleValue, "невозможные значения полей, данные талона ВМП, расхождение стоимостей"},
    {CheckErrorCode::FormatAndLogic, "форматно-логический контроль"},
    {CheckErrorCode::RepeatNotPresented, "повторный случай не предъявлялся ранее"},
    {CheckErrorCode::Identification, "идентификация и прикрепление"},
    {CheckErrorCode::DiagnosisNotPayable, "диагноз не оплачивается по ОМС"},
    {CheckErrorCode::RepeatWithoutSanction, "на повторный случай не было санкций"},
    {CheckErrorCode::SchemeAndCovid, "схема лечения и регистр COVID-19"},
    {CheckErrorCode::SpecialtyNotAllowed, "специальность врача недопустима"},
    {CheckErrorCode::PaidEarlier, "случай оплачен ранее"},
    {CheckErrorCode::Duplicated, "случай дублируется в другом реестре"},
    {CheckErrorCode::PlanAndVolume, "план и объёмы"},
}};

// The refusals for exceeded volumes.
inline constexpr std::array<std::int16_t, 3> planRefusalReasons = {62, 212, 213};

} // namespace quorin::checks
