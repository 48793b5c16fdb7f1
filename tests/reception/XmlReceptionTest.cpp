#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "XmlPackage.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "reception/Reception.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace quorin::reception;
namespace fs = std::filesystem;

namespace {

// A fund's installation accepting a package of both halves from the hospital
// the package names: the first insurer's two cases, the fund's one.
struct XmlReception : test::ReceptionFixture {
    fs::path database = dir.path() / "expertise.fdb";
    test::ReceivedPackage package;

    XmlReception()
    {
        test::createExpertiseDb(database);
        dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
        dm.connectIbdb();
        {
            db::Transaction tr(*dm.ibdb());
            test::addPackageReferences(tr);
            tr.commit();
        }
        request.role = common::Role::Fund;
        request.mode = common::Mode::Accept;
        request.mainButtonOffered = false;
        request.yearText = "2021";
        request.month = 3;
        request.dPS = DateTime::fromDate(2021, 3, 1);
        request.dPP = DateTime::fromDate(2021, 3, 31);
        request.curLpuId = test::packageLpuId;
        package.recipients = {test::insurerRecipient(1), test::fundRecipient()};
        package.recipients[0].main.cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "ПЕТРОВ")};
        package.recipients[1].main.cases = {test::packageCase("P9", "СИДОРОВ")};
    }

    void receive()
    {
        package.unpack(request.folder, run.exchange);
        run.exchange.payKindFolder = "ОМС";
        auto ctx = context();
        receiveReport(*ctx);
    }

    std::vector<db::Row> seen(const std::string& sql)
    {
        auto other = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
        other->connect();
        db::Transaction read(*other, {db::Isolation::ReadCommitted, true});
        return db::Statement(read, sql, "read").all();
    }
};

} // namespace

TEST(XmlReception, TheFundAcceptsBothHalvesOfAPackage)
{
    XmlReception f;
    f.receive();

    const auto reports = f.seen("select * from reports order by repn");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["INOGOR"].toText(), "0");
    EXPECT_EQ(reports[1]["INOGOR"].toText(), "1");
    EXPECT_EQ(f.run.exchange.repnLocal, reports[0]["REPN"].toInt());
    EXPECT_EQ(f.run.exchange.repnInog, reports[1]["REPN"].toInt());
    // The act left the work folder, and the registries say where it is.
    EXPECT_EQ(reports[0]["FILE_OSH"].toText(), f.run.act.actFilePath);
    EXPECT_TRUE(fs::exists(f.run.act.actFilePath));
    const auto cases = f.seen("select s.family, s.repn, s.sum_mek from stacion s order by s.id_ill");
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0]["REPN"].toInt(), f.run.exchange.repnLocal);
    EXPECT_EQ(cases[2]["REPN"].toInt(), f.run.exchange.repnInog);
    EXPECT_TRUE(cases[0]["SUM_MEK"].isNull());
    EXPECT_EQ(f.seen("select count(*) from mtl")[0].at(0).toInt(), 3);
    const auto files = f.seen("select smo_mcod from xml_files order by repn");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].at(0).toInt(), 45001);
    EXPECT_EQ(files[1].at(0).toInt(), 45);
    EXPECT_EQ(f.run.exchange.patients.size(), 3u);
    EXPECT_EQ(f.run.exchange.loadErrors.size(), 1u);
    EXPECT_EQ(f.ui.acts().size(), 1u);
    f.ui.verify();
}

TEST(XmlReception, AFormatStopEndsTheRunWithItsOwnBoxAndLeavesTheHalfOut)
{
    XmlReception f;
    f.package.recipients[1].main.edit = [](const xml::Node&, const xml::Node& cases) {
        xml::Node(test::records(cases)[0].child("Z_SL").child("SL")).appendElement("ONK_SL");
    };
    f.ui.expectMessage("Недопустимый тэг \"ONK_SL\" для файла HM370001T45_21031. Дальнейший приём/формирование "
                       "отчёта невозможен.");
    f.receive();

    EXPECT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.ui.messages()[0].request.caption, "Неверный формат");
    EXPECT_TRUE(f.ui.acts().empty());
    // The local half stays as it was loaded and committed; nothing of the other.
    const auto reports = f.seen("select inogor from reports");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].at(0).toText(), "0");
    EXPECT_EQ(f.seen("select count(*) from stacion")[0].at(0).toInt(), 2);
    f.ui.verify();
}
