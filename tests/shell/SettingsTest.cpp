/*
 * Checks how the settings file is created, found, read and completed, and how its keys turn into
 * start settings, folders and database logins. Most tests write a small file into a temporary
 * folder, read it through an IniFile and compare the result; several also compare the file's
 * bytes, because reading the start settings may itself write missing keys. Three states of a key
 * are kept apart throughout: missing or commented out, present but empty, and present with a
 * value. The last test goes further and opens a real PostgreSQL connection from the settings read.
 */
#include "common/DataModule.h"
#include "platform/db/Postgres.h"
#include "platform/os/Account.h"
#include "platform/os/IniFile.h"
#include "platform/text/Codepage.h"
#include "shell/MainWindowRules.h"
#include "shell/Settings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace quorin::shell;
using quorin::common::Mode;
using quorin::common::PaymentKind;
using quorin::common::Role;
using quorin::common::StacType;
using quorin::os::IniFile;
using quorin::test::readFile;
using quorin::test::TempDir;
using quorin::test::writeFile;

namespace {

// The settings file a first start writes, line by line.
const std::vector<std::string> newSettingsFile = {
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
    "PrevPath=", // 35: the folder follows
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

// Gives the bytes expected on disk: each line in code page 1251 and ended by CR LF, the last one
// included. The tests hold their texts in UTF-8, so a direct comparison would fail on the Cyrillic
// comments.
std::string onDisk(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines)
        bytes += quorin::text::toCp1251(line) + "\r\n";
    return bytes;
}

} // namespace

TEST(Settings, AFirstStartWritesTheTemplateAndReadsAHospitalInstallation)
{
    TempDir dir;
    const fs::path file = ensureSettingsFile(dir.path());
    EXPECT_EQ(file, dir / "quorin.ini");

    auto expected = newSettingsFile;
    // Index 34 is the line numbered 35 above. It is the one line of the template that depends on
    // where the file is created.
    expected[34] += dir.path().string(); // PrevPath= the folder, no trailing separator
    EXPECT_EQ(readFile(file), onDisk(expected));

    IniFile ini(file);
    const StartSettings s = readStartSettings(ini, dir.path());
    EXPECT_EQ(readFile(file), onDisk(expected)); // every Prev key was there: nothing written
    EXPECT_EQ(s.prevPath, dir.path().string());
    // The template's Prev keys have values, so even on a first start they are applied as if a
    // previous run had left them.
    EXPECT_EQ(s.payKind, PaymentKind{1});
    EXPECT_EQ(s.stacType, StacType{1});
    EXPECT_EQ(s.curLpuId, 1);
    EXPECT_EQ(s.month, 1);
    EXPECT_EQ(s.mode, Mode{0});
    EXPECT_TRUE(s.whoIsLpu);
    // The template has its Who_detail lines commented out, so the role falls back to 1, the
    // hospital.
    EXPECT_EQ(s.whoDetail, Role{1});
    // The mode is optional and stays unset when PrevMode is missing or empty; accepting is then
    // assumed.
    EXPECT_TRUE(mainButtonEnabled(s.whoDetail, s.mode.value_or(Mode::Accept)));
    EXPECT_FALSE(s.actsDbOn);
    EXPECT_FALSE(s.diagnosticMode);
    EXPECT_EQ(s.csBase, ""); // ";CSbase=" is a comment
    EXPECT_EQ(s.ibdBase, "");
}

TEST(Settings, AnExistingFileIsKeptWhateverTheCaseOfItsName)
{
    TempDir dir;
    writeFile(dir / "QUORIN.INI", "[Options]\r\nIBDBase=srv:/db/expert.fdb\r\n");
    const fs::path file = ensureSettingsFile(dir.path());
    // The path returned is the name found on disk, not the usual lower-case one. Callers must go
    // on with it, since on a case-sensitive file system the other spelling would be a second file.
    EXPECT_EQ(file, dir / "QUORIN.INI");
    EXPECT_FALSE(fs::exists(dir / "quorin.ini"));
    EXPECT_EQ(readFile(file), "[Options]\r\nIBDBase=srv:/db/expert.fdb\r\n");

    // A trailing separator of the folder does not reach PrevPath.
    TempDir other;
    // Joining an empty name adds a trailing separator to the folder and changes nothing else.
    ensureSettingsFile(other.path() / "");
    EXPECT_NE(readFile(other / "quorin.ini").find("PrevPath=" + other.path().string() + "\r\n"), std::string::npos);
}

TEST(Settings, TheFileIsItsOwnersAloneWhenCreatedAndWhenRewritten)
{
    // The mask keeps only the read, write and execute bits of owner, group and others, so special
    // bits cannot upset the comparison.
    const auto permissions = [](const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; };
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    TempDir dir;
    const fs::path file = ensureSettingsFile(dir.path());
    EXPECT_EQ(permissions(file), ownerOnly);

    // One written by another program, readable by all, is made private at the first write.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    // Writing a single key is enough to narrow the permissions; no separate call is needed.
    openSettingsFile(file)->writeText("Options", "FbPassword", "секрет");
    EXPECT_EQ(permissions(file), ownerOnly);
    // A fresh IniFile reads the file again, which shows that the Cyrillic value survived the write
    // and did not just stay in memory.
    EXPECT_EQ(IniFile(file).readText("Options", "FbPassword", ""), "секрет");
}

TEST(Settings, AFolderWhereTheFileCannotBeWrittenFails)
{
    TempDir dir;
    // The folder is not created on the way: a missing one is an error the caller has to handle.
    EXPECT_THROW(ensureSettingsFile(dir / "missing"), std::runtime_error);
}

TEST(Settings, KeyRules)
{
    struct Case {
        const char* name;
        std::string body; // the lines after [Options], CR LF ended
        // Each case carries its own check, because the cases look at different fields of the
        // result.
        std::function<void(const StartSettings&)> check;
    };
    // Every Prev key is present, so reading writes nothing.
    const std::string prev = "PrevPath=/reg\r\nPrevOplat=1\r\nPrevTS=1\r\nPrevLPU=1\r\nPrevMonth=1\r\nPrevMode=0\r\n";
    // Replaces the value of a key up to its line end and returns the changed copy; prev itself
    // stays as it is. For PrevOplat and 7, the line PrevOplat=1 becomes PrevOplat=7. The key must
    // be in the body: otherwise find gives npos and replace throws std::out_of_range.
    auto set = [](std::string body, const std::string& key, const std::string& value) {
        const size_t at = body.find(key + "=");
        body.replace(at, body.find("\r\n", at) - at, key + "=" + value);
        return body;
    };
    // The payment kind comes from Oplat first and is then overridden by PrevOplat unless that is
    // empty. A PrevOplat that is no integer still overrides, with its own default: beside Oplat=6
    // the result is 1, not 6.
    const Case cases[] = {
        {"PrevOplat overrides Oplat", "Oplat=6\r\n" + set(prev, "PrevOplat", "7"),
         [](const StartSettings& s) { EXPECT_EQ(s.payKind, PaymentKind{7}); }},
        {"PrevOplat present and empty changes nothing", "Oplat=6\r\n" + set(prev, "PrevOplat", ""),
         [](const StartSettings& s) { EXPECT_EQ(s.payKind, PaymentKind{6}); }},
        {"a PrevOplat that is not an integer gives its default", "Oplat=6\r\n" + set(prev, "PrevOplat", "ВМП"),
         [](const StartSettings& s) { EXPECT_EQ(s.payKind, PaymentKind{1}); }},
        {"an Oplat that is not an integer gives 1", "Oplat=x\r\n" + set(prev, "PrevOplat", ""),
         [](const StartSettings& s) { EXPECT_EQ(s.payKind, PaymentKind{1}); }},
        {"Prev values applied", "PrevPath=/home/Реестры\r\nPrevOplat=6\r\nPrevTS=3\r\nPrevLPU=25\r\nPrevMonth=12\r\nPrevMode=1\r\n",
         [](const StartSettings& s) {
             // The file holds this path in code page 1251, and it comes back as UTF-8.
             EXPECT_EQ(s.prevPath, "/home/Реестры");
             EXPECT_EQ(s.payKind, PaymentKind{6});
             EXPECT_EQ(s.stacType, StacType{3});
             EXPECT_EQ(s.curLpuId, 25);
             EXPECT_EQ(s.month, 12);
             EXPECT_EQ(s.mode, Mode{1});
         }},
        {"empty Prev values are not applied", "Oplat=7\r\nPrevPath=\r\nPrevOplat=\r\nPrevTS=\r\nprevlpu=\r\nPREVMONTH=\r\nPrevMode=\r\n",
         [](const StartSettings& s) {
             // The empty PrevOplat leaves the 7 of Oplat standing. The other fields have no such
             // second source, so they stay without a value, which lets a caller tell "not set"
             // from a default such as 1 or 0.
             EXPECT_EQ(s.payKind, PaymentKind{7});
             EXPECT_FALSE(s.prevPath.has_value());
             EXPECT_FALSE(s.stacType.has_value());
             EXPECT_FALSE(s.curLpuId.has_value());
             EXPECT_FALSE(s.month.has_value());
             EXPECT_FALSE(s.mode.has_value());
         }},
        {"non-integer Prev values fall back to their defaults", set(set(prev, "PrevMonth", "март"), "PrevMode", "1.0"),
         [](const StartSettings& s) {
             // An unreadable value is treated unlike an empty one: it yields the default. The text
             // 1.0 counts as unreadable too, so the mode becomes 0 and not 1.
             EXPECT_EQ(s.month, 1);
             EXPECT_EQ(s.mode, Mode{0});
         }},
        {"who in upper case is not lpu", prev + "who=LPU\r\n", [](const StartSettings& s) { EXPECT_FALSE(s.whoIsLpu); }},
        {"the key who is found in any case", prev + "WHO=lpu\r\n", [](const StartSettings& s) { EXPECT_TRUE(s.whoIsLpu); }},
        {"who missing is lpu", prev, [](const StartSettings& s) { EXPECT_TRUE(s.whoIsLpu); }},
        {"who empty is not lpu", prev + "who=\r\n", [](const StartSettings& s) { EXPECT_FALSE(s.whoIsLpu); }},
        {"an insurer with a connection string uses the acts database",
         prev + "Who_Detail=2778\r\nAKTConStr=Provider=SQLOLEDB.1;Password=s3cret;Data Source=acts\r\n",
         [](const StartSettings& s) {
             // The acts database needs both a role other than the hospital's and a connection
             // string that is not empty; the next three cases each lack one of the two.
             EXPECT_EQ(s.whoDetail, Role{2778});
             EXPECT_TRUE(s.actsDbOn);
             // The value runs from the first equals sign to the end of the line. Neither the
             // further equals signs nor the semicolons inside cut it short, although a semicolon
             // at the start of a line makes a comment.
             EXPECT_EQ(s.aktConStr, "Provider=SQLOLEDB.1;Password=s3cret;Data Source=acts");
         }},
        {"a hospital with the same string does not", prev + "Who_Detail=1\r\nAKTConStr=Provider=SQLOLEDB.1\r\n",
         [](const StartSettings& s) { EXPECT_FALSE(s.actsDbOn); }},
        {"the fund without a string does not", prev + "who_detail=2\r\nAKTConStr=\r\n",
         [](const StartSettings& s) {
             EXPECT_EQ(s.whoDetail, Role{2});
             EXPECT_FALSE(s.actsDbOn);
         }},
        {"a role that is not an integer is a hospital", prev + "Who_Detail=fund\r\nAKTConStr=x\r\n",
         [](const StartSettings& s) {
             // The connection string x would be enough for another role. The unreadable role falls
             // back to 1, and that alone switches the acts database off.
             EXPECT_EQ(s.whoDetail, Role{1});
             EXPECT_FALSE(s.actsDbOn);
         }},
        {"an insurer forming cannot press the main button", set(prev, "PrevMode", "1") + "Who_Detail=2779\r\n",
         [](const StartSettings& s) { EXPECT_FALSE(mainButtonEnabled(s.whoDetail, s.mode.value_or(Mode::Accept))); }},
        {"the fund forming can", set(prev, "PrevMode", "1") + "Who_Detail=2\r\n",
         [](const StartSettings& s) { EXPECT_TRUE(mainButtonEnabled(s.whoDetail, s.mode.value_or(Mode::Accept))); }},
        {"an insurer accepting can", prev + "Who_Detail=2779\r\n",
         [](const StartSettings& s) { EXPECT_TRUE(mainButtonEnabled(s.whoDetail, s.mode.value_or(Mode::Accept))); }},
        {"MyComp exactly true", prev + "MyComp=true\r\n", [](const StartSettings& s) { EXPECT_TRUE(s.diagnosticMode); }},
        {"MyComp TRUE", prev + "MyComp=TRUE\r\n", [](const StartSettings& s) { EXPECT_FALSE(s.diagnosticMode); }},
        {"MyComp commented out", prev + ";MyComp=true\r\n", [](const StartSettings& s) { EXPECT_FALSE(s.diagnosticMode); }},
        {"paths are taken as written", prev + "IBDBase=srv:/db/expert.fdb\r\nCSbase=srv:/db/cs.fdb\r\nVetrokasPath=C:\\Ветрокас\\\r\n",
         [](const StartSettings& s) {
             // The path settings are neither checked nor tidied: the server prefix and the closing
             // backslash come through unchanged.
             EXPECT_EQ(s.ibdBase, "srv:/db/expert.fdb");
             EXPECT_EQ(s.csBase, "srv:/db/cs.fdb");
             EXPECT_EQ(s.caseDbPath, "C:\\Ветрокас\\");
             EXPECT_EQ(s.prevPath, "/reg");
         }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole body is converted at once, so the Cyrillic values reach the reader in the
        // encoding of a real settings file.
        const std::string bytes = quorin::text::toCp1251("[Options]\r\n" + c.body);
        writeFile(dir / "quorin.ini", bytes);
        IniFile ini(dir / "quorin.ini");
        c.check(readStartSettings(ini, dir.path()));
        // No case may change the file. This covers the empty keys and those spelled in another
        // case, such as prevlpu: they count as present, so no default is added for them.
        EXPECT_EQ(readFile(dir / "quorin.ini"), bytes);
    }
}

TEST(Settings, MissingPrevKeysAreWrittenWithTheirDefaultsButNotApplied)
{
    TempDir dir;
    // PrevTS is present but empty and the other Prev keys are missing, so one file shows both
    // treatments. The second section is there to show where new keys are inserted.
    writeFile(dir / "quorin.ini", "[Options]\r\nOplat=6\r\nPrevTS=\r\n\r\n[Other]\r\nx=1\r\n");
    IniFile ini(dir / "quorin.ini");
    const StartSettings s = readStartSettings(ini, dir.path());
    // PrevOplat=1 is written during this read but does not override the 6 of Oplat. A later read
    // would find the key in the file and give 1.
    EXPECT_EQ(s.payKind, PaymentKind{6});
    EXPECT_FALSE(s.prevPath.has_value());
    EXPECT_FALSE(s.stacType.has_value());
    EXPECT_FALSE(s.curLpuId.has_value());
    EXPECT_FALSE(s.month.has_value());
    EXPECT_FALSE(s.mode.has_value());
    // The new keys go after the last key of [Options] and before the blank line, so they do not
    // land in [Other]. PrevTS keeps its place and its empty value.
    EXPECT_EQ(readFile(dir / "quorin.ini"), "[Options]\r\nOplat=6\r\nPrevTS=\r\nPrevPath=" + dir.path().string() +
                                                "\r\nPrevOplat=1\r\nPrevLPU=1\r\nPrevMonth=1\r\nPrevMode=0\r\n"
                                                "\r\n[Other]\r\nx=1\r\n");
}

TEST(Settings, ReportRootDefaultsToAFolderInTheHome)
{
    TempDir dir;
    writeFile(dir / "quorin.ini", "[Options]\r\nREPPATH=\r\n");
    IniFile ini(dir / "quorin.ini");
    EXPECT_EQ(readRepPath(ini), ""); // present and empty: empty
    // The same IniFile object is used after the file is replaced, so these checks also need it to
    // return the new contents instead of values remembered from the first read.
    writeFile(dir / "quorin.ini", "[Options]\r\n;REPPATH=D:\\reg\\\r\n");
    // A commented-out key counts as missing and gets the default, unlike the empty key above.
    EXPECT_EQ(readRepPath(ini), defaultRepPath());
    EXPECT_EQ(fs::path(defaultRepPath()).filename(), "exp_stacion");
    writeFile(dir / "quorin.ini", "[Options]\r\nREPPATH=/srv/reestry/\r\n");
    // The trailing separator is kept; findFolderPath appends the year directly to the root and
    // depends on it.
    EXPECT_EQ(readRepPath(ini), "/srv/reestry/");
}

TEST(Settings, BatchFoldersDefaultToFoldersInTheHome)
{
    TempDir dir;
    writeFile(dir / "quorin.ini", "[Options]\r\n");
    IniFile ini(dir / "quorin.ini");
    const fs::path home = quorin::os::homeFolder();
    auto folders = readBatchFolders(ini);
    // Both keys are missing here, so each folder gets its own default below the home folder.
    EXPECT_EQ(folders.workDir, (home / "SpATemp").string());
    EXPECT_EQ(folders.uploadDir, (home / "!Реестры ЛПУ" / "!выгрузка").string());
    writeFile(dir / "quorin.ini", "[Options]\r\nBatchWorkDir=\r\nUploadDir=/srv/upload\r\n");
    folders = readBatchFolders(ini);
    EXPECT_EQ(folders.workDir, ""); // present and empty: empty, which the batch refuses
    EXPECT_EQ(folders.uploadDir, "/srv/upload");
}

TEST(Settings, ExcelPathComesFromTheFileBesideTheExecutable)
{
    TempDir exe;
    // With no settings file beside the executable the result is an empty text, not an exception.
    EXPECT_EQ(readExcelTemplateDir(exe.path()), "");
    writeFile(exe / "quorin.ini", "[Options]\r\nExcelPath=/opt/quorin/Mould-lower\r\n");
    EXPECT_EQ(readExcelTemplateDir(exe.path()), "/opt/quorin/Mould-lower");
    // On a case-sensitive file system both files now exist, and the capitalised Quorin.ini wins
    // over quorin.ini.
    writeFile(exe / "Quorin.ini", "[Options]\r\nExcelPath=/opt/quorin/Mould\r\n");
    EXPECT_EQ(readExcelTemplateDir(exe.path()), "/opt/quorin/Mould");

    TempDir other;
    // Neither exact spelling exists here, so the file is found regardless of case. The section and
    // the key are matched the same way, and the value is converted from code page 1251.
    writeFile(other / "QUORIN.INI", quorin::text::toCp1251("[options]\r\nexcelpath=/opt/Шаблоны\r\n"));
    EXPECT_EQ(readExcelTemplateDir(other.path()), "/opt/Шаблоны");
}

TEST(Settings, DatabaseLoginsHaveNoBuiltInPassword)
{
    TempDir dir;
    writeFile(dir / "quorin.ini", "[Options]\r\nCSbase=srv:/db/cs.fdb\r\n");
    IniFile ini(dir / "quorin.ini");
    // Only the user names have built-in defaults. The passwords and the identity host stay empty
    // until the file supplies them.
    ConnectionSettings c = readConnectionSettings(ini);
    EXPECT_EQ(c.csBasePath, "srv:/db/cs.fdb");
    EXPECT_EQ(c.firebirdUser, "SYSDBA");
    EXPECT_EQ(c.firebirdPassword, "");
    EXPECT_EQ(c.identityUser, "postgres");
    EXPECT_EQ(c.identityPassword, "");
    EXPECT_EQ(c.identityHost, "");

    writeFile(dir / "quorin.ini",
              "[Options]\r\nFbUser=QUORIN\r\nFbPassword=fb-pass\r\nIdentityHost=10.0.0.5\r\n"
              "IdentityUser=ident\r\nIdentityPassword=pg-pass\r\nAKTConStr=DSN=acts\r\n");
    c = readConnectionSettings(ini);
    EXPECT_EQ(c.firebirdUser, "QUORIN");
    EXPECT_EQ(c.firebirdPassword, "fb-pass");
    EXPECT_EQ(c.identityHost, "10.0.0.5");
    EXPECT_EQ(c.identityUser, "ident");
    EXPECT_EQ(c.identityPassword, "pg-pass");
    // The value itself contains an equals sign; only the first one on the line separates key from
    // value.
    EXPECT_EQ(c.aktConStr, "DSN=acts");
}

// IdentityHost names the server as the PostgreSQL client's tools do: a port
// written after the host, 5432 when none is; an IPv6 address with a port in
// brackets, and a socket folder, whole.
TEST(Settings, IdentityHostTakesAPortWrittenAfterTheHost)
{
    struct Case {
        const char* setting;
        const char* host;
        const char* port;
    };
    // A single colon separates host and port, and nothing after it means 5432. The unbracketed ::1
    // has more than one colon, so it is taken whole as an address and not split into a host and
    // port 1. Brackets are removed from the host whether or not a port follows.
    const Case cases[] = {
        {"", "", "5432"},
        {"10.0.0.5", "10.0.0.5", "5432"},
        {"127.0.0.1:54322", "127.0.0.1", "54322"},
        {"ident.oms.local:6432", "ident.oms.local", "6432"},
        {"ident.oms.local:", "ident.oms.local", "5432"},
        {"[::1]:5433", "::1", "5433"},
        {"[fe80::1]", "fe80::1", "5432"},
        {"::1", "::1", "5432"},
        {"/var/run/postgresql", "/var/run/postgresql", "5432"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        writeFile(dir / "quorin.ini", std::string("[Options]\r\nIdentityHost=") + c.setting + "\r\n");
        const ConnectionSettings s = readConnectionSettings(IniFile(dir / "quorin.ini"));
        EXPECT_EQ(s.identityHost, c.host);
        EXPECT_EQ(s.identityPort, c.port);
    }
}

// The identity server of the settings file is reached on the port written
// after its host: here the tests' own server, which listens on no 5432.
TEST(Settings, TheIdentityServerIsReachedOnThePortWrittenAfterItsHost)
{
    QUORIN_REQUIRE_PG();
    const auto server = quorin::db::PgParams::fromConnInfo(quorin::test::pgConnInfo());
    // With an empty port the setting would end in a bare colon and be read as 5432, so the test
    // would no longer show that the written port is used.
    ASSERT_FALSE(server.port.empty());
    TempDir dir;
    writeFile(dir / "quorin.ini", "[Options]\r\nIdentityHost=" + server.host + ":" + server.port + "\r\nIdentityUser=" +
                                      server.user + "\r\n");
    ConnectionSettings settings = readConnectionSettings(IniFile(dir / "quorin.ini"));
    settings.identityDatabase = server.dbname; // the tests' server has no database "identity"
    quorin::common::TDM dm;
    // The settings must be in place before the identity connection is asked for, since its host,
    // port and database come from them.
    dm.configure(settings);
    auto& identity = dm.conPgIdentity();
    EXPECT_NO_THROW(identity.connect());
    EXPECT_TRUE(identity.connected());
    // The description names the database, host and port in use, which confirms that the port from
    // the file reached the connection.
    EXPECT_EQ(identity.description(), server.dbname + " (" + server.host + ":" + server.port + ")");
    dm.disconnectAll();
}
