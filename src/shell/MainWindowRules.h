#pragma once

#include "common/Choices.h"

#include <filesystem>
#include <string>

namespace quorin::shell {

// Rules of the main window's controls that need no widgets.

// The designed caption of the main window (the version is appended at start).
inline constexpr const char* mainWindowCaption = "Приём отчетов стационаров для страховых медицинских организаций и ТФОМС";

// The file list's mask once the window is created.
inline constexpr const char* fileListMask = "*.txt;*.dbf;*.xls;*.zip";

// The main button: captioned after the mode, disabled at an insurer's
// installation (a role above the fund's) in the mode "Сформировать".
std::string mainButtonCaption(common::Mode mode);
bool mainButtonEnabled(common::Role role, common::Mode mode);

// Choosing another month or year re-opens the hospital list everywhere but
// at a hospital's installation.
bool reopensHospitalListOnMonthChange(common::Role role);

// What the user's choice of a payment kind does to the hospital type: "ВМП"
// is round-the-clock care only, so the type is forced and locked, and the
// operation-cost analysis is hidden; any other kind unlocks the type and shows
// the analysis box for round-the-clock care (it never hides it).
struct PayKindEffect {
    common::StacType stacType; // the hospital type afterwards
    bool stacEnabled;     // the hospital-type group can be changed
    bool hideOperAnaliz;  // hide "Анализ расчёта операций"
    bool showOperAnaliz;  // show it
};
PayKindEffect payKindChosen(common::PaymentKind kind, common::StacType stacType);

// What a click on a file of the file list does, by its upper-cased extension.
enum class FileClick {
    PreviewWorkbook, // .XLS: shown over the text area
    LoadText,        // .TXT, .PRN: the text area shows the file
    ClearText,       // .DBF: the text area is emptied
    Nothing,         // any other file: the text area keeps its content
};
FileClick fileClickAction(const std::filesystem::path& file);

// The box of "Найти папку" when the hospital's folder is not there: the path,
// and the root of the registry folders it was built on, with its setting.
std::string folderNotFoundText(const std::string& path, const std::string& root);

} // namespace quorin::shell
