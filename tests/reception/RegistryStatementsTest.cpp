// The statements of the cost stage and the final act that read a half's
// registries, and the checking procedure, read those registries' rows alone,
// whatever else the database holds and whatever its index statistics say,
// and give the same answers with a year of other registries beside them.

#include "CostRunFixture.h"
#include "OtherRegistries.h"
#include "reception/CostRunQueries.h"
#include "reception/FinalActQueries.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace quorin;
using namespace quorin::test;

namespace {

// What each statement answers for the local registry 1 and the
// out-of-territory registry 2, as text.
std::vector<std::string> answers(CostRunDb& d)
{
    const std::array<std::int32_t, 8> local = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::array<std::int32_t, 8> both = {1, 2, 0, 0, 0, 0, 0, 0};
    std::vector<std::string> out;
    const auto sums = reception::registrySums(*d.tr, local);
    out.push_back("sums " + sums.computed.toString() + " " + sums.submitted.toString());
    std::string zero = "zero cost";
    for (const auto& row : reception::zeroCostStays(*d.tr, local, common::PaymentKind::Oms))
        zero += " " + row["ID"].toText() + "/" + row["COST"].toText();
    out.push_back(zero);
    for (const auto& repns : {local, both}) {
        const auto half = reception::finalSums(*d.tr, repns, {}, 1).local;
        out.push_back("itog " + half.ocn.toString() + " " + half.onech.toString() + " " + half.mek.toString());
    }
    std::string insurers = "by insurer";
    for (const auto& i : reception::finalSums(*d.tr, {1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}, 1).insurers) {
        std::ostringstream line;
        line << " " << i.polis << "=" << i.ocncost << "/" << i.baseTrp << "/" << i.okFin;
        insurers += line.str();
    }
    out.push_back(insurers);
    std::string analysed = "analysed";
    for (const auto& row : reception::analyseCases(*d.tr, {1, 2, 0, 0}))
        analysed += " " + row["ID_ILL"].toText() + "/" + row["KD_IN"].textOr("-");
    out.push_back(analysed);
    const auto f = reception::fulfilmentFigures(*d.tr, {1, std::nullopt, std::nullopt, std::nullopt},
                                                {2, std::nullopt, std::nullopt, std::nullopt});
    out.push_back("fulfilment " + f.kdPrM + " " + f.kdPrI);
    std::string checked = "checked";
    for (const auto& row : d.rows("select id_ill, nommtl, mtlcnt from sp_proverki(1, 2, 0, 0)"))
        checked += " " + row["ID_ILL"].toText() + "/" + row["NOMMTL"].toText() + "/" + row["MTLCNT"].toText();
    out.push_back(checked);
    return out;
}

} // namespace

TEST(RegistryStatements, ReadTheirRegistriesAloneAmongAYearOfOthers)
{
    CostRunDb d;
    d.addLocalRegistry();
    d.addRegistry(2, "1", 7000);
    d.addCase({.idIll = 8, .repn = 2, .nomib = "108", .smo = "45005"});
    // Each case a version of its number, as the cases of every other month
    // are; a second stay of the MEK case, its first one by key.
    d.exec("update stacion set idcase = id_ill, polis = iif(smo = '45002', '2779', '2778') where repn in (1, 2)");
    d.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, ocncost, onech_cost) values (5, 3, 1, 2, 1, 700, 20)");
    d.exec("update stacion set ocncostmtl = 9700 where id_ill = 3");
    const auto alone = answers(d);

    OtherRegistries others;
    others.lpu = 5;
    addOtherRegistries(*d.tr, others);
    others.firstRepn = 2000;
    others.firstIdIll = 200000;
    others.inogor = "1";
    addOtherRegistries(*d.tr, others);
    d.tr->commit();
    const std::int64_t bound = others.stays() / 3;

    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
        if (statistics)
            recomputeIndexStatistics(*d.tr);
        std::vector<std::string> among;
        const auto reads = readsDuring(*d.connection, [&] { among = answers(d); });
        EXPECT_EQ(among, alone);
        for (const char* table : {"MTL", "STACION", "REPORTS", "OPERAT"})
            EXPECT_LT(reads.count(table) ? reads.at(table) : 0, bound) << table;
        for (const auto& statement : wholeTableReads(*d.connection, {"MTL", "STACION", "OPERAT"}))
            ADD_FAILURE() << statement;
    }
}

// The sums of registries none of which has a newer version of its kind among
// them ask no stay for its case's newer versions: a stay reads its registry
// once, where asking read the eight registries again for each stay. With a
// newer version among them the cases are asked, and the replaced one left out.
TEST(RegistryStatements, SumsAskACaseItsVersionsOnlyWhereARegistryHasANewerOne)
{
    CostRunDb d;
    d.addRegistry(1, "0", 0);
    d.addRegistry(3, "1", 0);
    constexpr int kStays = 10;
    for (int id = 1; id <= kStays; ++id)
        d.addCase({.idIll = id, .repn = id % 2 == 0 ? 1 : 3, .ocncost = 100, .idcase = id});
    const std::array<std::int32_t, 8> both = {1, 3, 0, 0, 0, 0, 0, 0};
    for (const auto& [what, sum] : {std::pair<const char*, std::function<Money()>>{
                                        "sums", [&] { return reception::registrySums(*d.tr, both).computed; }},
                                    {"itog", [&] { return reception::finalSums(*d.tr, both, {}, 1).local.ocn; }}}) {
        SCOPED_TRACE(what);
        Money total;
        const auto reads = readsDuring(*d.connection, [&] { total = sum(); });
        EXPECT_EQ(total, Money::fromRubles(100 * kStays));
        // Each stay's registry, and the versions asked once: each of the two
        // registries, and each against both.
        EXPECT_LE(reads.at("REPORTS"), kStays + 2 + 2 * 2);
    }

    d.addRegistry(2, "0", 0, 0, 2);
    d.addCase({.idIll = 20, .repn = 2, .ocncost = 150, .idcase = 2});
    const std::array<std::int32_t, 8> versions = {1, 3, 2, 0, 0, 0, 0, 0};
    EXPECT_EQ(reception::registrySums(*d.tr, versions).computed, Money::fromRubles(100 * (kStays - 1) + 150));
    EXPECT_EQ(reception::finalSums(*d.tr, versions, {}, 1).local.ocn, Money::fromRubles(100 * (kStays - 1) + 150));
}

// A registry's SUM_DBF and SUMM from its stays, each stay read once (twice
// before, once for each sum); another registry is left as it was.
TEST(RegistryStatements, ARegistrysSumsReadEachOfItsStaysOnce)
{
    CostRunDb d;
    d.addRegistry(1, "0", 0);
    d.addRegistry(2, "0", 0);
    for (int id = 1; id <= 3; ++id)
        d.addCase({.idIll = id, .ocncost = 1000.25 * id});
    d.addCase({.idIll = 4, .repn = 2, .ocncost = 70});
    d.exec("update mtl set onech_cost = iif(id = 21, 100, 0)");
    d.exec("update reports set sum_dbf = 5, summ = 6");
    const auto reads = readsDuring(*d.connection, [&] { reception::updateReport(*d.tr, 1); });
    EXPECT_EQ(reads.at("MTL"), 3);
    const auto sums = d.rows("select repn, sum_dbf, summ from reports order by repn");
    EXPECT_EQ(sums[0]["SUM_DBF"].toDouble(), 6001.5);
    EXPECT_EQ(sums[0]["SUMM"].toDouble(), 5901.5);
    EXPECT_EQ(sums[1]["SUM_DBF"].toDouble(), 5);
    EXPECT_EQ(sums[1]["SUMM"].toDouble(), 6);
}
