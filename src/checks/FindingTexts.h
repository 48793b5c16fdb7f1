#pragma once

#include <array>
#include <string>
#include <string_view>

// Finding texts that more than one check writes: the reception's catalogue and
// rules, the budget's rules, the out-of-territory protocol and the package
// tables of both runs. Each is spelled here alone so that a change reaches
// every act that shows it. A place that writes a text with a prefix or an
// ending of its own (the protocol's ": ", a full stop, a blank) adds it where
// it writes the text.
namespace quorin::checks {

// Values a ward stay with a MES code cannot have (flags OSH2 to OSH10).
inline constexpr const char* kStanObsl = "Невозм.зн.поля STAN_OBSL.";
inline constexpr const char* kStanLecen = "Невозм.зн.поля STAN_LECEN.";
inline constexpr const char* kKashMes = "Невозм.зн.поля KASH_MES.";
inline constexpr const char* kCuration = "Невозм.зн.поля CURATION.";
inline constexpr const char* kExtren = "Невозм.зн.поля EXTREN.";
inline constexpr const char* kInterrupt = "Невозм.зн.поля INTERRUPT.";

// What a ward stay or its case lacks or cannot hold (flags OSH11 to OSH27).
inline constexpr const char* kNoProfile = "Отс.проф.в МТЛ.";
inline constexpr const char* kNoDiagnosis = "Отс.диаг.в МТЛ.";
inline constexpr const char* kNotFinished = "Отс.зак.сл.в МТЛ.";
inline constexpr const char* kNoCaseResult = "Отс.рез.леч.в случае.";
inline constexpr const char* kNoCaseOutcome = "Отс.исх.леч.в случае.";
inline constexpr const char* kDocument = "Невозм.зн.поля DOKUMENT.";
inline constexpr const char* kPol = "Невозм.зн.поля POL.";
inline constexpr const char* kNoBirthDate = "Отс.дата рожд.";
inline constexpr const char* kNoDocument = "Не зап.ни один док.";
// The out-of-territory half's own rule of a stay without a profile.
inline constexpr const char* kNoStayProfile = "Отсутствие профиля в МТЛ";

// The standard (MES) and intensive care.
inline constexpr const char* kTooManyAccompanying = "Кол-во соп.заб.прев.допуст.кол-во для город.и район.уровней";
inline constexpr const char* kNoReanimationMes = "Нет кода МЭС по реанимации";
inline constexpr const char* kIntensiveCareTooLong = "Срок интенсивной терапии > срока по МЭС интенсивной терапии";
// A MES finding of one disease: the finding, the disease (kMainDisease or an
// accompanying one) and, in parentheses, the code and for some the diagnosis.
inline constexpr const char* kUnknownMes = "Несущ.МЭС.по ";
inline constexpr const char* kMesLevel = "Несоот.ур.проф.койки МЭСу по ";
inline constexpr const char* kMesAge = "Несоот.возр.МЭСу по ";
inline constexpr const char* kMesDiagnosis = "Несоот.диаг.МЭСу по ";
inline constexpr const char* kMainDisease = "осн.заб.";

// "<finding><disease>(<code>)."
inline std::string mesFindingText(std::string_view finding, std::string_view disease, std::string_view code)
{
    return std::string(finding).append(disease).append("(").append(code).append(").");
}
// "<finding><disease>(<code>, <diagnosis>)."
inline std::string mesFindingText(std::string_view finding, std::string_view disease, std::string_view code,
                                  std::string_view diagnosis)
{
    return std::string(finding).append(disease).append("(").append(code).append(", ").append(diagnosis).append(").");
}

// Dates of the case and its ward stays.
inline constexpr const char* kCaseDates = "Несоот.дат по стац.карте и МТЛ.";
inline constexpr const char* kStayChain = "Послед.день предыдущ.МТЛ не явл.перв.днем следующ.МТЛ.";
inline constexpr const char* kStayEndBeforeStart = "Дата окончания лечения по МТЛ меньше даты начала лечения.";
inline constexpr const char* kResultOfCardAndLastStay = "Несоот.рез.леч.по стац.карте и посл.МТЛ.";
inline constexpr const char* kBirthDate = "Не введена или не корректная дата рождения.";
inline constexpr const char* kBirthCentury = "Год рожд.долж.нач.на 19 или 20.";
inline constexpr const char* kDischargeYear = "Год даты вып.из стац.дол.быть текущ.или предыд.";

// The numbering of the ward stays in the hospital's case entry (OSH1, OSH37).
inline constexpr const char* kStayNumberImpossible = "Невозм.ном.МТЛ.";
inline constexpr const char* kStayNumbering = "Наруш.нумер.МТЛов.";

// The patient's names: forbidden characters and a name of one letter, each
// text followed by what was found and ").".
struct NameFindingTexts {
    const char* column;
    const char* forbidden;
    const char* oneLetter;
};
inline constexpr std::array<NameFindingTexts, 3> kNameFindings = {
    NameFindingTexts{"FAMILY", "В фамилии бол.есть недоп.символы(", "Фамилия не может состоять из одного символа("},
    NameFindingTexts{"NAME", "В имени бол.есть недоп.символы(", "Имя не может состоять из одного символа("},
    NameFindingTexts{"FATHER", "В отчестве бол.есть недоп.символы(", "Отчество не может состоять из одного символа("}};

// The insurer, the joint stay and the out-of-territory patient.
inline constexpr const char* kNoInsurerCode = "Отсутствует код страховой компании";
inline constexpr const char* kNoJointStayDays =
    "Не указано кол-во дней совместного нахождения с ребенком одного из родителей";
inline constexpr const char* kIngNoPassportType = "У иногороднего больного не указан тип паспорта";
inline constexpr const char* kIngNoSpecialty = "У иногороднего больного не указана специальность врача";

// The representative of a child.
inline constexpr const char* kRepresentativeNoFamily = "В данных представителя не заполнена фамилия";
inline constexpr const char* kRepresentativeNoName = "В данных представителя не заполнено имя";
inline constexpr const char* kRepresentativeNoFather = "В данных представителя не заполнено отчество";
inline constexpr const char* kRepresentativeNoBirthDate = "В данных представителя не заполнена дата рождения";
inline constexpr const char* kRepresentativeNoRegion = "В данных представителя не указана область проживания";
inline constexpr const char* kRepresentativeOtherRegion = "Несовпадение области проживания представителя и ребенка";

// The doubles and the overlapping stays of a package's stacion.dbf, as the
// reception's package checks and the budget's package tables write them:
// the steps a failure names and the act's lines.
inline constexpr const char* kDoublesStep = "Поиск двойных записей";
inline constexpr const char* kNoDoubles = "Двойных записей в базе не обнаружено.";
inline constexpr const char* kDoublesFound = "Обнаружены двойные записи в базе:";
inline constexpr const char* kOverlapsStep = "Поиск пересечений сроков лечения";
inline constexpr const char* kNoOverlaps =
    "В базе не обнаружено случаев госпитализации с перекрытием сроков по выбранному типу стационара.";

} // namespace quorin::checks
