#pragma once

#include "common/Choices.h"
#include "common/DataModule.h"
#include "common/SettingKeys.h"
#include "platform/os/IniFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::shell {

using common::ConnectionSettings;

// The settings file, its section and keys are common to the runs and the shell.
using common::settingsFileName;
using common::settingsSection;
namespace settingKey = common::settingKey;

// A folder as the settings hold it: its path without a trailing separator.
std::string folderText(const std::filesystem::path& folder);

// The commented template of a new settings file, 47 lines (UTF-8); line 35 is
// "PrevPath=" with the folder.
std::vector<std::string> settingsTemplate(const std::filesystem::path& currentFolder);

// The settings file of the folder ("quorin.ini", found without regard to
// case). When there is none, the template is written there as "quorin.ini"
// (Windows-1251, CR LF, its owner's alone). Throws std::runtime_error when it
// cannot be written.
std::filesystem::path ensureSettingsFile(const std::filesystem::path& currentFolder);

// The settings file as the program writes it: Windows-1251, and readable by
// its owner alone, since it holds database passwords.
std::unique_ptr<os::IniFile> openSettingsFile(const std::filesystem::path& file);

// What the main window takes from the settings at start. The Prev* values are
// set only when their key is present and not empty; otherwise the window keeps
// its designed choice.
struct StartSettings {
    std::string caseDbPath;              // VetrokasPath
    common::PaymentKind payKind = common::PaymentKind::Oms; // Oplat, replaced by PrevOplat
    std::string ibdBase;                 // IBDBase: the expertise database
    std::optional<std::string> prevPath; // the folder list's folder (the current folder when it cannot be opened)
    std::optional<common::StacType> stacType; // PrevTS
    std::optional<int> curLpuId;         // PrevLPU, the hospital selected at start
    std::optional<int> month;            // PrevMonth, 1-12
    std::optional<common::Mode> mode;    // PrevMode
    std::string csBase;                  // CSbase: the central segment database
    bool whoIsLpu = false;               // who is exactly "lpu": the main button instead of the combined report
    common::Role whoDetail = common::Role::Hospital; // Who_Detail
    std::string aktConStr;               // AKTConStr; may hold a password, never show it
    bool actsDbOn = false;               // AKTConStr set and the fund's or an insurer's role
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

// The folders of the fund's batch forming, read at each press: the work
// folder of its forming runs (BatchWorkDir, by default "SpATemp" in the
// user's home) and the folder that receives the packages (UploadDir, by
// default "!Реестры ЛПУ/!выгрузка" there). A key present and empty is empty.
struct BatchFolders {
    std::string workDir;
    std::string uploadDir;
};
BatchFolders readBatchFolders(const os::IniFile& iniFile);

// ExcelPath of the settings file beside the executable ("Quorin.ini", then
// "quorin.ini", then any case); empty when there is none.
std::string readExcelTemplateDir(const std::filesystem::path& exeFolder);

// Where the data module's connections go and as whom (CSbase, AKTConStr and
// the logins).
ConnectionSettings readConnectionSettings(const os::IniFile& iniFile);

} // namespace quorin::shell
