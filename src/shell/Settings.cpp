/*
 * Creates, opens and reads the settings file that carries choices and connection data from one
 * start to the next. ensureSettingsFile yields a path of the kind openSettingsFile takes, and the
 * readers work on the resulting IniFile. readStartSettings also writes, adding missing Prev* keys,
 * so it needs a non-const IniFile where the folder and connection readers take a const one.
 * readExcelTemplateDir stands apart: it finds and opens a file beside the executable by itself.
 */
#include "shell/Settings.h"

#include "platform/os/Account.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "platform/text/Codepage.h"

#include <algorithm>
#include <array>

namespace fs = std::filesystem;

namespace quorin::shell {
namespace {

// Index in templateLines of the "PrevPath=" entry, to which settingsTemplate appends the folder.
// Adding or removing a line above that entry means changing this index too, or the folder lands on
// another line.
constexpr size_t prevPathLine = 34; // line 35, counted from 0

// The size is fixed: a further line does not compile until 47 is raised, and a line too few leaves
// an empty one at the end of the new file.
constexpr std::array<std::string_view, 47> templateLines = {
    "[Options]", // 1
    ";Путь к базе экспертизы стационара", // 2
    "IBDBase=", // 3
    "", // 4
    ";Путь к папке с программой Ветрокас (куда вводятся данные по случаям лечения, для владельцев РМИС не нужно)", // 5
    "VetrokasPath=", // 6
    "", // 7
    ";Путь к базе экспертизы поликлиники", // 8
    ";IBPolBase=", // 9
    "", // 10
    ";База центрального сегмента (не менять)", // 11
    ";CSbase=", // 12
    "", // 13
    ";Путь к файлам реестров, для кнопки \"найти папку\", в целях быстрого доступа", // 14
    "REPPATH=", // 15
    "", // 16
    ";Роль (не менять)", // 17
    "who=lpu", // 18
    "", // 19
    ";Специальная роль (не менять)", // 20
    ";Who_detail=2778", // 21
    ";Who_detail=2779", // 22
    ";Who_detail=2", // 23
    "", // 24
    ";вид оплаты по умолчанию (не менять)", // 25
    "Oplat=1", // 26
    "", // 27
    ";Путь к папке Mould с шаблонами excel для формирования отчётов", // 28
    "ExcelPath=", // 29
    "", // 30
    ";Путь к базе актов (не менять)", // 31
    ";AKTConStr=", // 32
    ";Последние настройки, использовавшиеся при принятии/формировании", // 33
    ";Путь к реестру", // 34
    "PrevPath=", // 35
    ";Вид оплаты (1 - СМП, 6 - ВМП, 7 - Реаб)", // 36
    "PrevOplat=1", // 37
    ";Тип стационара (1 - КС, 2 - ДС при пол., 3 - ДС на дому, 4 - ДС при стационаре)", // 38
    "PrevTS=1", // 39
    ";Трехзначный локальный код ЛПУ", // 40
    "PrevLPU=1", // 41
    ";Отчётный месяц", // 42
    "PrevMonth=1", // 43
    ";0 - принять, 1 - сформировать", // 44
    "PrevMode=0", // 45
    ";Отчётный год", // 46
    "PrevYear=0", // 47
};

std::string readText(const os::IniFile& ini, std::string_view key, std::string_view defaultValue)
{
    return ini.readText(settingsSection, key, defaultValue);
}

int readInteger(const os::IniFile& ini, std::string_view key, int defaultValue)
{
    return ini.readInteger(settingsSection, key, defaultValue);
}

// A Prev* integer key: the value when the key is present and not
// empty; a missing key is written with its default.
std::optional<int> prevInteger(os::IniFile& ini, std::string_view key, int defaultValue)
{
    // A missing key is written but still reported as absent, so this start keeps the caller's own
    // value and the written default counts from the next start on.
    if (!ini.keyExists(settingsSection, key)) {
        ini.writeInteger(settingsSection, key, defaultValue);
        return std::nullopt;
    }
    // Present but empty, as in "PrevMonth=", means that no choice is stored: the key is left alone
    // and the caller keeps its own value.
    if (readText(ini, key, "").empty())
        return std::nullopt;
    return readInteger(ini, key, defaultValue);
}

} // namespace

std::string folderText(const fs::path& folder)
{
    std::string text = folder.string();
    // Repeated slashes go too, so "/data//" becomes "/data"; the size test keeps the root "/" from
    // becoming an empty text.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::vector<std::string> settingsTemplate(const fs::path& currentFolder)
{
    std::vector<std::string> lines(templateLines.begin(), templateLines.end());
    lines[prevPathLine] += folderText(currentFolder);
    return lines;
}

fs::path ensureSettingsFile(const fs::path& currentFolder)
{
    const fs::path exact = currentFolder / settingsFileName;
    std::error_code ec;
    // The exact name wins when the folder also holds another spelling. An error while looking
    // counts as not found, and the search goes on without regard to case.
    if (fs::exists(exact, ec))
        return exact;
    if (auto found = os::findFileCaseInsensitive(currentFolder, settingsFileName))
        return *found;
    // The template is UTF-8 in the source, while openSettingsFile reads Windows-1251, so each line
    // is converted before it is joined.
    std::string bytes;
    for (const auto& line : settingsTemplate(currentFolder))
        bytes += text::toCp1251(line) + "\r\n";
    // Owner-only access matches openSettingsFile, because database passwords may be put into this
    // file.
    os::writeFileAtomic(exact, bytes, os::FileAccess::OwnerOnly);
    return exact;
}

std::unique_ptr<os::IniFile> openSettingsFile(const fs::path& file)
{
    return std::make_unique<os::IniFile>(file, os::IniFile::Encoding::Cp1251, os::FileAccess::OwnerOnly);
}

StartSettings readStartSettings(os::IniFile& ini, const fs::path& currentFolder)
{
    StartSettings s;
    s.caseDbPath = readText(ini, settingKey::vetrokasPath, "");
    // Oplat is the first choice and PrevOplat below replaces it, so the two reads must keep this
    // order: Oplat=1 with PrevOplat=6 gives 6. When PrevOplat is missing, Oplat still decides this
    // start.
    s.payKind = common::PaymentKind{readInteger(ini, settingKey::oplat, 1)};
    s.ibdBase = readText(ini, settingKey::ibdBase, "");

    // The rule of prevInteger applied to a text: a missing key is written with the current folder
    // while s.prevPath stays unset, and an empty key changes nothing.
    if (!ini.keyExists(settingsSection, settingKey::prevPath))
        ini.writeText(settingsSection, settingKey::prevPath, folderText(currentFolder));
    else if (auto path = readText(ini, settingKey::prevPath, ""); !path.empty())
        s.prevPath = path;
    if (auto prevOplat = prevInteger(ini, settingKey::prevOplat, 1))
        s.payKind = common::PaymentKind{*prevOplat};
    if (auto stacType = prevInteger(ini, settingKey::prevTs, 1))
        s.stacType = common::StacType{*stacType};
    // The hospital and the month stay optional, so that the window can tell a stored 1 from no
    // stored choice.
    s.curLpuId = prevInteger(ini, settingKey::prevLpu, 1);
    s.month = prevInteger(ini, settingKey::prevMonth, 1);
    if (auto mode = prevInteger(ini, settingKey::prevMode, 0))
        s.mode = common::Mode{*mode};

    s.csBase = readText(ini, settingKey::csBase, "");

    // A missing key counts as "lpu" through the default, so whoIsLpu becomes true then, although
    // the struct starts it as false.
    s.whoIsLpu = readText(ini, settingKey::who, "lpu") == "lpu"; // the value compares with case
    s.whoDetail = common::Role{readInteger(ini, settingKey::whoDetail, 1)};

    s.aktConStr = readText(ini, settingKey::aktConStr, "");
    // Both conditions are needed: a hospital's installation gets false even with a connection
    // string, and the fund gets false without one. The roles are compared by order, so an
    // insurer's higher number passes as well.
    s.actsDbOn = !s.aktConStr.empty() && s.whoDetail >= common::Role::Fund;

    s.diagnosticMode = readText(ini, settingKey::myComp, "") == "true";
    return s;
}

std::string defaultRepPath()
{
    return (os::homeFolder() / "exp_stacion").string();
}

std::string readRepPath(const os::IniFile& ini)
{
    return readText(ini, settingKey::repPath, defaultRepPath());
}

BatchFolders readBatchFolders(const os::IniFile& ini)
{
    // Both defaults are built before the keys are looked up, so the home folder is asked for even
    // when both keys are set.
    const fs::path home = os::homeFolder();
    return {readText(ini, settingKey::batchWorkDir, (home / "SpATemp").string()),
            readText(ini, settingKey::uploadDir, (home / "!Реестры ЛПУ" / "!выгрузка").string())};
}

std::string readExcelTemplateDir(const fs::path& exeFolder)
{
    std::error_code ec;
    // The first file found decides: if its ExcelPath is empty, the result is empty and no other
    // spelling is tried. A failed check counts as no such file.
    for (const char* name : {"Quorin.ini", "quorin.ini"}) {
        if (fs::is_regular_file(exeFolder / name, ec))
            return readText(os::IniFile(exeFolder / name), settingKey::excelPath, "");
    }
    if (auto found = os::findFileCaseInsensitive(exeFolder, settingsFileName))
        return readText(os::IniFile(*found), settingKey::excelPath, "");
    return {};
}

namespace {

// IdentityHost as the PostgreSQL client's tools read a server: "host:port"
// or "[IPv6 address]:port", the default port when none is written. A socket
// folder and a bare IPv6 address, whose colons are not a port's, stay whole.
void splitIdentityServer(const std::string& text, ConnectionSettings& c)
{
    std::string host = text;
    std::string port;
    // "[::1]:5433" has its closing bracket at index 4, which gives the port "5433" and the host
    // "::1". The port must be cut out first, since the index refers to the text before it is
    // shortened. Without a closing bracket the text stays whole.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close != std::string::npos) {
            if (close + 1 < host.size() && host[close + 1] == ':')
                port = host.substr(close + 2);
            host = host.substr(1, close - 1);
        }
    } else if (!host.empty() && host.front() != '/' && std::count(host.begin(), host.end(), ':') == 1) {
        // Reached with exactly one colon: "db:5433" splits at index 2 into "db" and "5433", while
        // "::1" has two colons and stays whole.
        const auto colon = host.find(':');
        port = host.substr(colon + 1);
        host.erase(colon);
    }
    c.identityHost = host;
    // A text without a port, or one ending in its colon such as "db:", leaves the default port of
    // the struct in place.
    if (!port.empty())
        c.identityPort = port;
}

} // namespace

ConnectionSettings readConnectionSettings(const os::IniFile& ini)
{
    ConnectionSettings c;
    c.csBasePath = readText(ini, settingKey::csBase, "");
    c.aktConStr = readText(ini, settingKey::aktConStr, "");
    c.firebirdUser = readText(ini, settingKey::firebirdUser, "SYSDBA");
    c.firebirdPassword = readText(ini, settingKey::firebirdPassword, "");
    // One setting fills two fields, the host and the port, so c itself is passed in. An empty text
    // gives an empty host and keeps the default port.
    splitIdentityServer(readText(ini, settingKey::identityHost, ""), c);
    c.identityUser = readText(ini, settingKey::identityUser, "postgres");
    c.identityPassword = readText(ini, settingKey::identityPassword, "");
    return c;
}

} // namespace quorin::shell
