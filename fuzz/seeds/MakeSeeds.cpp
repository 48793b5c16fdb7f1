// Writes the seed corpus of each fuzz target, made by the tests' own
// builders, into <folder>/<target>/:  fuzz_seeds <folder>
// A new target adds its seeds here under its own name.
#include "DbfPackage.h"
#include "ReferenceXml.h"
#include "XmlPackage.h"
#include "ZipBuilder.h"

#include "common/SettingKeys.h"
#include "platform/os/IniFile.h"
#include "shell/Settings.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace quorin;

namespace {

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

DateTime march(int day)
{
    return DateTime::fromDate(2021, 3, day);
}

// Every table of a package with two cases, one of them marked deleted.
void dbfSeeds(const fs::path& out)
{
    auto package = test::dbfPackage();
    package["stacion.dbf"].rows = {test::localCase(1, march(20)), test::localCase(2, march(25))};
    package["stacion.dbf"].deletedRows = {1};
    package["mtl.dbf"].rows = {test::wardStay(1, 1, march(10), march(20)), test::wardStay(2, 1, march(15), march(25))};
    package.write(out);
    // The same case table in Windows-1251.
    test::writeDbfTable(out / "stacion1251.dbf", package["stacion.dbf"], dbf::CodePage::Cp1251);
}

// A file pair of two cases, the second with two ward stays and a sanction.
test::PackagePair registryPair()
{
    auto pair = test::insurerRecipient(1).main;
    auto second = test::packageCase("2", "ПЕТРОВА");
    second.stays.push_back(test::packageStay(2));
    pair.cases = {test::packageCase("1", "ИВАНОВ"), second};
    return pair;
}

// A stay of the oncology pair with every block the import reads of it.
exchange::WardStay oncologyStay()
{
    exchange::WardStay stay = test::packageStay(1);
    exchange::Oncology& o = stay.oncology.emplace();
    o.idCause = 1;
    o.idStage = 12;
    o.dose = 2.5;
    o.height = 172;
    o.diagnostics = {{march(4), 1, 7, 8, {}, {}, 1}, {march(5), 2, {}, {}, 9, 10, {}}};
    o.refusals = {{3, march(6)}};
    exchange::OncoService drugs;
    drugs.idUType = 2;
    drugs.idTCycle = 2;
    drugs.drugs = {{"000123", "sh001", march(7)}, {"000123", "sh001", march(9)}};
    o.services = {drugs};
    stay.councils = {{1, march(4)}, {2, {}}};
    stay.directions = {{march(5), 370002, 3, 1, "A06.09.005"}};
    return stay;
}

// The main pair, and the oncology pair of the same recipient.
void xmlSeeds(const fs::path& out)
{
    registryPair().save(out);
    auto onco = *test::insurerRecipient(1).onco;
    auto c = test::packageCase("3", "СИДОРОВ");
    c.stays = {oncologyStay()};
    onco.cases = {c};
    onco.save(out);
}

void zipSeeds(const fs::path& out, const fs::path& xmlFolder)
{
    std::vector<test::ZipItem> items;
    for (const auto& entry : fs::directory_iterator(xmlFolder))
        items.push_back({entry.path().filename().string(), readFile(entry.path())});
    test::writeZip(out / "package.zip", items);
    test::writeZip(out / "utf8.zip", {{"Реестр/Пакет.xml", "<ZL_LIST/>", test::ZipItem::Naming::Utf8Flag},
                                      {"Реестр/", "", test::ZipItem::Naming::Cp866, false, true}});
    // One file name in two folders: refused.
    test::writeZip(out / "same-name.zip", {{"Иванов/HM1.XML", "<ZL_LIST/>"}, {"Петров/hm1.xml", "<ZL_LIST/>"}});
}

// One file of each kind, with an element that ends its list (a date that
// does not convert) and one without its key.
void referenceSeeds(const fs::path& out)
{
    std::ofstream(out / "doctors.xml", std::ios::binary)
        << test::referenceDocument("EMP_LIST", test::doctor("E1") + test::doctor("E2", "2021-03-31", "Кузнецов", false) +
                                                   test::doctor("E3", "2021-13-45"));
    std::ofstream(out / "departments.xml", std::ios::binary)
        << test::referenceDocument("DEP_LIST", test::department("10", {4, 2}) + test::department("11", {}) +
                                                   test::department("", {1}));
    std::ofstream(out / "drugs.xml", std::ios::binary)
        << test::referenceDocument("HOLDINGS", test::holding("1", "Аспирин", "Aspirinum") + test::holding("2", "Но-шпа") +
                                                   test::holding("x", "Ошибка"));
}

// The template the program writes at its first start, and settings of the
// fund's installation as the program leaves them, with the acts database in
// the ADO form and ready-made for ODBC.
void settingsSeeds(const fs::path& out)
{
    shell::ensureSettingsFile(out);
    const auto write = [&out](const std::string& name, const std::string& acts) {
        const auto ini = shell::openSettingsFile(out / name);
        namespace key = common::settingKey;
        const auto section = common::settingsSection;
        ini->writeText(section, key::ibdBase, "srv01:/var/lib/quorin/expertise.fdb");
        ini->writeText(section, key::who, "lpu");
        ini->writeInteger(section, key::whoDetail, 2);
        ini->writeText(section, key::aktConStr, acts);
        ini->writeText(section, key::prevPath, "/home/expert/exp_stacion2021/Март");
        ini->writeInteger(section, key::prevLpu, 7);
        ini->writeInteger(section, key::prevMonth, 3);
    };
    write("ado.ini", "Provider=SQLOLEDB.1;Password=\"a;b}c\";User ID=sa;Initial Catalog=Acts;Data Source=srv01,1533");
    write("odbc.ini", "Driver=FreeTDS;Server=\"srv01;UID=sa;PWD={x}};y};TDS_Version=7.4");
    std::ofstream(out / "comments.ini", std::ios::binary) << "; note\r\n[A]\r\nk = v\r\n\r\n[b]\nK=\n=x\n[";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds <folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    auto folder = [&root](const char* target) {
        const fs::path path = root / target;
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    };
    try {
        dbfSeeds(folder("dbf"));
        xmlSeeds(folder("xml_registry"));
        zipSeeds(folder("zip_package"), root / "xml_registry");
        settingsSeeds(folder("settings_file"));
        referenceSeeds(folder("reference_files"));
    } catch (const std::exception& e) {
        std::cerr << "fuzz_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
