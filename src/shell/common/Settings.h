#pragma once

#include "platform/os/IniFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::shell {

struct ConnectionSettings;

// The settings file of the current folder and its one section.
inline constexpr std::string_view settingsFileName = "quorin.ini";
inline constexpr std::string_view settingsSection = "Options";

// Keys of [Options]. The last six are not in the template: the database
// logins, read with the user names' defaults and no built-in password, and
// the archiver command (a program path, or a name looked up on PATH).
namespace settingKey {
inline constexpr std::string_view vetrokasPath = "VetrokasPath";
inline constexpr std::string_view oplat = "Oplat";
inline constexpr std::string_view ibdBase = "IBDBase";
inline constexpr std::string_view prevPath = "PrevPath";
inline constexpr std::string_view prevOplat = "PrevOplat";
inline constexpr std::string_view prevTs = "PrevTS";
inline constexpr std::string_view prevLpu = "PrevLPU";
inline constexpr std::string_view prevMonth = "PrevMonth";
inline constexpr std::string_view prevMode = "PrevMode";
inline constexpr std::string_view prevYear = "PrevYear";
inline constexpr std::string_view csBase = "CSbase";
inline constexpr std::string_view who = "who";
inline constexpr std::string_view whoDetail = "Who_Detail";
inline constexpr std::string_view aktConStr = "AKTConStr";
inline constexpr std::string_view myComp = "MyComp";
inline constexpr std::string_view repPath = "REPPATH";
inline constexpr std::string_view excelPath = "ExcelPath";
inline constexpr std::string_view firebirdUser = "FbUser";
inline constexpr std::string_view firebirdPassword = "FbPassword";
inline constexpr std::string_view identityHost = "IdentityHost";
inline constexpr std::string_view identityUser = "IdentityUser";
inline constexpr std::string_view identityPassword = "IdentityPassword";
inline constexpr std::string_view rarCommand = "RarCommand";
} // namespace settingKey

// A folder as the settings hold it: its path without a trailing separator.
std::string folderText(const std::filesystem::path& folder);

// The commented template of a new settings file, 47 lines (UTF-8); line 35 is
// "PrevPath=" with the folder.
std::vector<std::string> settingsTemplate(const std::filesystem::path& currentFolder);

// The settings file of the folder ("quorin.ini", found without regard to
// case). When there is none, the template is written there as "quorin.ini"
// (Windows-1251, CR LF). Throws std::runtime_error when it cannot be written.
std::filesystem::path ensureSettingsFile(const std::filesystem::path& currentFolder);

// What the main window takes from the settings at start. The Prev* values are
// set only when their key is present and not empty; otherwise the window keeps
// its designed choice.
struct StartSettings {
    std::string caseDbPath;              // VetrokasPath
    int payKind = 1;                     // Oplat, replaced by PrevOplat
    std::string ibdBase;                 // IBDBase: the expertise database
    std::optional<std::string> prevPath; // the folder list's folder (the current folder when it cannot be opened)
    std::optional<int> stacType;         // PrevTS, the hospital type 1-4
    std::optional<int> curLpuId;         // PrevLPU, the hospital selected at start
    std::optional<int> month;            // PrevMonth, 1-12
    std::optional<int> mode;             // PrevMode: 0 "Принять", 1 "Сформировать"
    std::string csBase;                  // CSbase: the central segment database
    bool whoIsLpu = false;               // who is exactly "lpu": the main button instead of the combined report
    int whoDetail = 1;                   // Who_Detail, the role
    bool mainButtonEnabled = true;       // off for an insurer (role > 2) in the mode "Сформировать"
    std::string aktConStr;               // AKTConStr; may hold a password, never show it
    bool actsDbOn = false;               // AKTConStr set and role 2 or above
    bool diagnosticMode = false;         // MyComp is exactly "true"
};

// Reads the keys in the start's order and writes each missing Prev* key with
// its default (PrevPath with the current folder). Throws std::runtime_error
// when such a write fails.
StartSettings readStartSettings(os::IniFile& iniFile, const std::filesystem::path& currentFolder);

// REPPATH, the root of the registry folders for "Найти папку", read at each
// press; by default the folder "exp_stacion" in the user's home.
std::string defaultRepPath();
std::string readRepPath(const os::IniFile& iniFile);

// ExcelPath of the settings file beside the executable ("Quorin.ini", then
// "quorin.ini", then any case); empty when there is none.
std::string readExcelTemplateDir(const std::filesystem::path& exeFolder);

// Where the data module's connections go and as whom (CSbase, AKTConStr and
// the logins).
ConnectionSettings readConnectionSettings(const os::IniFile& iniFile);

} // namespace quorin::shell
