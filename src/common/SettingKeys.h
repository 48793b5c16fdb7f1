#pragma once

#include <string>
#include <string_view>

namespace quorin::common {

// The settings file of the program's folder and its one section.
inline constexpr std::string_view settingsFileName = "quorin.ini";
inline constexpr std::string_view settingsSection = "Options";

// Keys of [Options]. The last ten are not in the template of a new file: the
// database logins, read with the user names' defaults and no built-in
// password, the archiver command (a program path, or a name looked up on
// PATH), the name of the regional health directorate that the budget
// registers print (empty by default), and the fund's batch forming's work
// folder and upload folder.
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
inline constexpr std::string_view healthDirectorate = "HealthDirectorate";
inline constexpr std::string_view batchWorkDir = "BatchWorkDir";
inline constexpr std::string_view uploadDir = "UploadDir";
} // namespace settingKey

// A key as the boxes name it for the user: "ключ <key> файла настроек quorin.ini".
inline std::string settingKeyText(std::string_view key)
{
    return "ключ " + std::string(key) + " файла настроек " + std::string(settingsFileName);
}

} // namespace quorin::common
