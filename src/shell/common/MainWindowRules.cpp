/*
 * Decides captions, enabled states and click actions of the main window from plain integers,
 * without touching a widget. List and radio group positions count from 0 here while the enum
 * values count from 1, so a position needs 1 added before it is compared with an enum.
 */
#include "shell/common/MainWindowRules.h"

#include "shell/common/Choices.h"

#include <algorithm>

namespace quorin::shell {

std::string mainButtonCaption(int mode)
{
    return std::string(modeTexts[mode == 1 ? 1 : 0]);
}

bool mainButtonEnabled(int whoDetail, int mode)
{
    return !(whoDetail > 2 && mode == 1);
}

bool reopensHospitalListOnMonthChange(int whoDetail)
{
    return whoDetail != role::hospital;
}

PayKindEffect payKindChosen(int payKindIndex, int stacIndex)
{
    // Position 5 is "ВМП", as 5 + 1 equals 6. The returned 0 is likewise a position, the one for
    // round-the-clock care.
    if (payKindIndex + 1 == static_cast<int>(PaymentKind::Vmp))
        return {0, false, true, false};
    return {stacIndex, true, false, stacIndex == 0};
}

FileClick fileClickAction(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    // Only a to z are changed, independent of the locale; taking unsigned char keeps bytes above
    // 127 from turning negative, and they pass through unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    if (ext == ".XLS")
        return FileClick::PreviewWorkbook;
    if (ext == ".TXT" || ext == ".PRN")
        return FileClick::LoadText;
    if (ext == ".DBF")
        return FileClick::ClearText;
    return FileClick::Nothing;
}

std::string folderNotFoundText(const std::string& path)
{
    return "Не найдена папка " + path;
}

} // namespace quorin::shell
