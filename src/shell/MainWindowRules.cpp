/*
 * Answers the main window's questions about captions, enabled controls and file clicks from the
 * values passed in alone. The functions keep no state and do not call one another, so the window
 * can ask in any order and has to apply the answers itself.
 */
#include "shell/MainWindowRules.h"

#include "common/SettingKeys.h"
#include "platform/text/Case.h"

namespace quorin::shell {

using common::Mode;
using common::PaymentKind;
using common::Role;
using common::StacType;

std::string mainButtonCaption(Mode mode)
{
    // Any mode other than Form takes the first text, so the index stays inside modeTexts whatever
    // number the mode holds.
    return std::string(common::modeTexts[mode == Mode::Form ? 1 : 0]);
}

bool mainButtonEnabled(Role role, Mode mode)
{
    // The role is compared by order, not equality: any role above the fund's loses the button in
    // Form mode but keeps it for accepting.
    return !(role > Role::Fund && mode == Mode::Form);
}

bool reopensHospitalListOnMonthChange(Role role)
{
    return role != Role::Hospital;
}

PayKindEffect payKindChosen(PaymentKind kind, StacType stacType)
{
    if (kind == PaymentKind::Vmp)
        return {StacType::RoundTheClock, false, true, false};
    // Both box flags can be false: with a day-care type the analysis box is left as it is, neither
    // hidden nor shown.
    return {stacType, true, false, stacType == StacType::RoundTheClock};
}

FileClick fileClickAction(const std::filesystem::path& file)
{
    // Upper-casing first lets "a.xls" and "A.XLS" match the same test. A ".zip" file falls through
    // to Nothing, although the file list's mask shows it.
    const std::string ext = text::toUpperAscii(file.extension().string());
    if (ext == ".XLS")
        return FileClick::PreviewWorkbook;
    if (ext == ".TXT" || ext == ".PRN")
        return FileClick::LoadText;
    if (ext == ".DBF")
        return FileClick::ClearText;
    return FileClick::Nothing;
}

std::string folderNotFoundText(const std::string& path, const std::string& root)
{
    return "Не найдена папка " + path + "\nКорень папок реестров \"" + root + "\" задаёт " +
           common::settingKeyText(common::settingKey::repPath) + "; за ним следуют год, месяц и папка ЛПУ.";
}

} // namespace quorin::shell
