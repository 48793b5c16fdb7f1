// Two workstations of the fund receiving at once on one database of a Firebird
// server, each a process of its own (reception_workstation) in a folder of its
// own, both given the same registry folder path ("registry", relative to that
// folder, as two machines have one path on disks of their own) and starting in
// the same minute, so that their acts have one name: two hospitals whose
// packages carry the same departments and drugs. Every figure is compared
// with the same reception alone on a database of its own.

#include "FirebirdDb.h"
#include "Processes.h"
#include "ReferenceXml.h"
#include "RegistryPackage.h"
#include "TestSupport.h"

#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/Executable.h"
#include "platform/text/Codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using namespace quorin;

namespace {

struct Hospital {
    long long lpuId;
    std::int32_t mcod;
};
constexpr Hospital firstHospital{bench::packageLpuId, 370001};
constexpr Hospital secondHospital{8, 370002};
constexpr std::size_t casesPerHospital = 30;

// The departments and drugs of the region, the same in every hospital's
// package: long enough lists that the two loads overlap.
std::vector<std::pair<std::string, std::string>> referenceFiles(std::int32_t mcod)
{
    std::string departments;
    for (int code = 1000; code < 1150; ++code)
        departments += test::department(std::to_string(code), {12, 1 + code % 5}, "Отделение " + std::to_string(code));
    std::string drugs;
    for (int id = 1; id <= 1200; ++id)
        drugs += test::holding(std::to_string(id), "Препарат " + std::to_string(id), id % 3 ? "" : "Praeparatum");
    return {{"DEP_LIST_" + std::to_string(mcod) + ".XML", test::referenceDocument("DEP_LIST", departments)},
            {"HOLDING.XML", test::referenceDocument("HOLDINGS", drugs)}};
}

// Columns that number rows or tell where and when, not what was received.
const std::set<std::string> placeColumns = {"REPN", "ID_ILL", "ID", "FILE_OSH", "DATE_PR", "DATE_PRIN"};

// The rows of a query as lines of their values, the place columns left out, sorted.
std::vector<std::string> lines(db::Transaction& tr, const std::string& sql, long long lpuId)
{
    std::vector<std::string> out;
    db::Statement query(tr, sql, "figures");
    if (sql.find(":lpu") != std::string::npos)
        query.set("lpu", static_cast<std::int64_t>(lpuId));
    for (const auto& row : query.all()) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!placeColumns.count(row.columns()[i]))
                line += row.columns()[i] + "=" + (row.at(i).isNull() ? "null" : row.at(i).toText()) + "|";
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a hospital's reception left in the database, and the act it wrote
// with the database's name taken out.
struct Figures {
    std::vector<std::string> registries, cases, stays, departments, profiles, drugs;
    std::string act;
};

// The lines only one side has, a few of each, for the failure's message.
std::string difference(const std::vector<std::string>& got, const std::vector<std::string>& alone)
{
    std::vector<std::string> onlyGot, onlyAlone;
    std::set_difference(got.begin(), got.end(), alone.begin(), alone.end(), std::back_inserter(onlyGot));
    std::set_difference(alone.begin(), alone.end(), got.begin(), got.end(), std::back_inserter(onlyAlone));
    std::string text = std::to_string(got.size()) + " rows, alone " + std::to_string(alone.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, onlyGot.size()); ++i)
        text += "\n  + " + onlyGot[i];
    for (std::size_t i = 0; i < std::min<std::size_t>(3, onlyAlone.size()); ++i)
        text += "\n  - " + onlyAlone[i];
    return text;
}

void expectSame(const Figures& got, const Figures& alone)
{
    const std::pair<const char*, std::vector<std::string> Figures::*> tables[] = {
        {"REPORTS", &Figures::registries},  {"STACION", &Figures::cases},      {"MTL", &Figures::stays},
        {"DEPARTAMENT", &Figures::departments}, {"PROFILE_LIST", &Figures::profiles}, {"SPR_LEKAR_TRN", &Figures::drugs},
    };
    for (const auto& [name, lines] : tables)
        EXPECT_TRUE(got.*lines == alone.*lines) << name << ": " << difference(got.*lines, alone.*lines);
    EXPECT_EQ(got.act, alone.act);
}

class Workstations : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FirebirdServer server = test::firebirdServer();

    // A new database on the server with the reference data of both hospitals.
    std::string newDatabase(const std::string& name)
    {
        const fs::path file = dir / name;
        test::createExpertiseDb(file);
        const std::string path = server.databasePath(file);
        auto expertise = connect(path);
        bench::addReferenceData(*expertise);
        bench::addHospital(*expertise, secondHospital.lpuId, secondHospital.mcod);
        return path;
    }

    std::unique_ptr<db::Connection> connect(const std::string& path) const
    {
        auto connection = db::firebirdConnection({path, server.user, server.password, 1});
        connection->connect();
        return connection;
    }

    // A workstation's folder with the hospital's packages in its "registry".
    fs::path workstation(const std::string& name, const Hospital& hospital)
    {
        const fs::path root = dir / name;
        bench::writeRegistryPackage(root / "registry", casesPerHospital, {hospital.mcod, referenceFiles(hospital.mcod)});
        return root;
    }

    std::unique_ptr<test::BackgroundProgram> start(const fs::path& root, const std::string& database,
                                                   const Hospital& hospital) const
    {
        const fs::path program = os::executablePath().parent_path() / "reception_workstation";
        return std::make_unique<test::BackgroundProgram>(
            std::vector<std::string>{program.string(), database, "registry", std::to_string(hospital.lpuId)}, root,
            std::vector<std::string>{"ISC_USER=" + server.user, "ISC_PASSWORD=" + server.password},
            root / "output.txt");
    }

    // Runs to its end; the test fails with what the workstation printed when it did not go through.
    void finish(test::BackgroundProgram& program, const fs::path& root) const
    {
        const auto status = program.waitForExit(std::chrono::minutes(4));
        EXPECT_EQ(status, 0) << root << ":\n" << test::readFile(root / "output.txt");
    }

    void receiveAlone(const fs::path& root, const std::string& database, const Hospital& hospital) const
    {
        finish(*start(root, database, hospital), root);
    }

    // The act's path as the workstation named it (in the registry folder, which is relative).
    static std::string actPath(const fs::path& root)
    {
        const std::string output = test::readFile(root / "output.txt");
        const auto at = output.rfind("act ");
        return at == std::string::npos ? std::string() : output.substr(at + 4, output.find('\n', at) - at - 4);
    }

    Figures figures(const std::string& database, const fs::path& root, const Hospital& hospital) const
    {
        const auto expertise = connect(database);
        db::Transaction tr(*expertise, {db::Isolation::Default, true});
        Figures f;
        f.registries = lines(tr, "select * from reports where lpu = :lpu", hospital.lpuId);
        f.cases = lines(tr, "select s.* from stacion s join reports r on r.repn = s.repn where r.lpu = :lpu",
                        hospital.lpuId);
        f.stays = lines(tr,
                        "select m.* from mtl m join stacion s on s.id_ill = m.id_ill join reports r on r.repn = s.repn "
                        "where r.lpu = :lpu",
                        hospital.lpuId);
        f.departments = lines(tr, "select * from departament", 0);
        f.profiles = lines(tr, "select * from profile_list", 0);
        f.drugs = lines(tr, "select * from spr_lekar_trn", 0);
        if (const std::string act = actPath(root); !act.empty()) {
            f.act = text::fromCp1251(test::readFile(root / act));
            const std::string name = "База данных: " + database;
            if (const auto line = f.act.find(name); line != std::string::npos)
                f.act.erase(line, name.size());
        }
        return f;
    }
};

TEST_F(Workstations, TwoReceptionsAtOnceOnOneServerDatabaseGoThroughAsEachAlone)
{
    QUORIN_REQUIRE_FB_SERVER();
    const std::string aloneFirst = newDatabase("alone-first.fdb");
    const std::string aloneSecond = newDatabase("alone-second.fdb");
    const std::string shared = newDatabase("shared.fdb");
    const fs::path first = workstation("first-alone", firstHospital);
    const fs::path second = workstation("second-alone", secondHospital);
    receiveAlone(first, aloneFirst, firstHospital);
    receiveAlone(second, aloneSecond, secondHospital);

    const fs::path firstAtOnce = workstation("first", firstHospital);
    const fs::path secondAtOnce = workstation("second", secondHospital);
    auto one = start(firstAtOnce, shared, firstHospital);
    auto other = start(secondAtOnce, shared, secondHospital);
    finish(*one, firstAtOnce);
    finish(*other, secondAtOnce);
    // The same folder path and minute: the acts are named alike.
    EXPECT_EQ(actPath(firstAtOnce), actPath(secondAtOnce));
    EXPECT_FALSE(actPath(firstAtOnce).empty());

    const Figures firstAlone = figures(aloneFirst, first, firstHospital);
    const Figures secondAlone = figures(aloneSecond, second, secondHospital);
    ASSERT_EQ(firstAlone.cases.size(), casesPerHospital);
    ASSERT_EQ(firstAlone.departments.size(), 150u);
    ASSERT_EQ(firstAlone.drugs.size(), 1200u);
    EXPECT_NE(firstAlone.act.find("Акт первичного технологического контроля"), std::string::npos);
    {
        SCOPED_TRACE("the first hospital");
        expectSame(figures(shared, firstAtOnce, firstHospital), firstAlone);
    }
    {
        SCOPED_TRACE("the second hospital");
        expectSame(figures(shared, secondAtOnce, secondHospital), secondAlone);
    }
}

} // namespace
