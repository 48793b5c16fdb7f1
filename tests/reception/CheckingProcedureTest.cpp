#include "CheckFixture.h"
#include "OtherRegistries.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorin {
namespace {

using test::CheckCase;
using test::CheckDb;

// One ward stay changed by one statement, and what one column of its row
// then holds.
struct RuleCase {
    const char* change;
    const char* column;
    const char* expected;
    bool fromDbf = false;
};

// Each rule the procedure computes, on both sides of its boundary.
const RuleCase kRules[] = {
    {"update mtl set stan_obsl = 4 where id_ill = :id", "OSH2", "0"},
    {"update mtl set stan_obsl = 5 where id_ill = :id", "OSH2", "1"},
    {"update mtl set kash_mes = 2 where id_ill = :id", "OSH4", "0"},
    {"update mtl set kash_mes = 3 where id_ill = :id", "OSH4", "1"},
    {"update mtl set extren = 2 where id_ill = :id", "OSH8", "1"},
    {"update mtl set profile = 0 where id_ill = :id", "OSH11", "1"},
    {"update mtl set stac_diag = ' ' where id_ill = :id", "OSH12", "1"},
    {"update mtl set stac_diag = ' ' where id_ill = :id", "osh48", "1"},
    {"update stacion set sres_lechen = null where id_ill = :id", "OSH15", "1"},
    {"update stacion set dokument = 14 where id_ill = :id", "OSH17", "0"},
    {"update stacion set dokument = 15 where id_ill = :id", "OSH17", "1"},
    {"update stacion set pol = 3 where id_ill = :id", "OSH18", "1"},
    {"update stacion set dr = null where id_ill = :id", "OSH19", "1"},
    {"update stacion set number = '', d_nomber = ' ' where id_ill = :id", "OSH27", "1"},
    {"update mtl set mes_acc3 = '5', accomp3 = 'I10', accomp_l3 = 1 where id_ill = :id", "OSH33", "1"},
    {"update mtl set mes_acc3 = '0', accomp3 = 'I10', accomp_l3 = 1 where id_ill = :id", "OSH33", "0"},
    {"update stacion set in_stac = '31.01.2021' where id_ill = :id", "OSH36", "1"},
    {"update stacion set in_stac = '01.02.2021 23:59' where id_ill = :id", "OSH36", "0"},
    {"update mtl set nom_mtl = 2 where id_ill = :id", "OSH37", "1"},
    {"update mtl set nom_mtl = 0 where id_ill = :id", "OSH1", "1"},
    {"update mtl set intensiv = 1, reanim = 0 where id_ill = :id", "OSH39", "1"},
    {"update mtl set intensiv = 3, kod_mes_it = '100' where id_ill = :id", "OSH40", "0"},
    {"update mtl set intensiv = 4, kod_mes_it = '100' where id_ill = :id", "OSH40", "1"},
    // A blank code names the standard of a blank code, and a NULL one none.
    {"update mtl set intensiv = 1, reanim = 1, kod_mes_it = ' ' where id_ill = :id", "OSH40", "1"},
    {"update mtl set intensiv = 1, reanim = 1, kod_mes_it = null where id_ill = :id", "OSH40", "0"},
    {"update stacion set polis = '0' where id_ill = :id", "OSH41", "1"},
    {"update mtl set append = 1, app_kd = 0 where id_ill = :id", "OSH43", "0"},
    {"update mtl set append = 1, app_kd = 0 where id_ill = :id", "OSH43", "1", true},
    {"update mtl set vr_spec = null where id_ill = :id", "MTRERR7", "0"},
    {"update mtl set vr_spec = null where id_ill = :id", "MTRERR7", "1", true},
    {"update stacion set dokument = 1, f_docs = 0, vpolis = 1 where id_ill = :id", "MTRERR5", "1"},
    {"update stacion set dokument = 1, f_docs = 0, vpolis = 3 where id_ill = :id", "MTRERR5", "0"},
    {"update mtl set kod_mes = '6000000' where id_ill = :id", "MES_ERR", ""},
    {"update mtl set kod_mes = '6000001' where id_ill = :id", "MES_ERR", "1 6000001"},
    {"update mtl set kod_mes = 'st13.002' where id_ill = :id", "MES_ERR", ""},
    {"update mtl set tal_d = '03.02.2021' where id_ill = :id", "TALON_ERR", "1"},
    {"update mtl set tal_d = '02.02.2021' where id_ill = :id", "TALON_ERR", "0"},
    {"update mtl set app_kd = 3 where id_ill = :id", "CONVOY_AGE_ERR", "2"},
    {"update stacion set napr_date = '02.02.2021' where id_ill = :id", "Err_napr_date", "2"},
    {"update stacion set napr_date = '01.02.2021 10:00' where id_ill = :id", "Err_napr_date", "0"},
    {"update stacion set napr_date = '31.12.1900' where id_ill = :id", "Err_napr_date", "3"},
    {"update stacion set vnov_d = 1500, vnov_m = 1200 where id_ill = :id", "ERR_VNOV_D_AND_M", "1"},
    {"update mtl set stac_diag = 'F20.0' where id_ill = :id", "ERR_PSYCHO_MAIN_MKB", "1"},
    {"update mtl set stac_diag = 'Y98' where id_ill = :id", "ERR_WRONG_MAIN_MKB", "1"},
    {"update mtl set stac_diag = 'Y99' where id_ill = :id", "ERR_WRONG_MAIN_MKB", "0"},
    {"insert into parents (id_ill, family, name, father, dr, number, obl) values (:id, 'ИВАНОВА', '', 'П', '01.01.1990', "
     "'1', '37')",
     "OSH_PAR2", "1"},
    {"insert into parents (id_ill, family, name, father, dr, number, obl) values (:id, 'ИВАНОВА', 'А', 'П', '01.01.1990', "
     "'1', '37')",
     "OSH_PAR7", "1", true},
    {"insert into operat (id, id_ill, nom_mtl, uslug) values (:id, :id, 1, 'A25.09.001')", "ERR_USL_AND_COVID", "0"},
    // A representative without a patronymic (a newborn's mother may have
    // none, and the XML format makes it optional).
    {"insert into parents (id_ill, family, name, father, dr, number, obl) values (:id, 'ИВАНОВА', 'А', '', '01.01.1990', "
     "'1', '37')",
     "OSH_PAR3", "0"},
    {"insert into parents (id_ill, family, name, father, dr, number, obl) values (:id, 'ИВАНОВА', 'А', ' ', '01.01.1990', "
     "'1', '37')",
     "OSH_PAR3", "1", true},
    // COVID-19 on any diagnosis of the stay.
    {"update mtl set stac_diag = 'U07.1' where id_ill = :id", "IS_COVID_MTL", "1"},
    {"insert into diags (mtl_id, diag, status) select m.id, 'U07.2', 23 from mtl m where m.id_ill = :id",
     "IS_COVID_MTL", "1"},
    {"update mtl set stac_diag = 'I20.0' where id_ill = :id", "IS_COVID_MTL", "0"},
};

// Each case of the table is a case of its own, in the XML registry 1 or
// the DBF registry 2.
TEST(CheckingProcedure, EachRuleAtItsBoundary)
{
    CheckDb db;
    db.exec("insert into mes_it (kod, datefrom, srok) values ('100', '01.01.2020', 3)");
    db.exec("insert into mes_it (kod, datefrom, srok) values ('', '01.01.2020', 0)");
    db.addRegistry(1);
    db.addRegistry(2, "0", 1, true);
    int id = 0;
    for (const auto& rule : kRules) {
        ++id;
        db.addCase({.idIll = id, .repn = rule.fromDbf ? 2 : 1, .nomib = std::to_string(id)});
        db.exec(rule.change, {{"id", id}});
    }
    std::map<std::int64_t, db::Row> byCase;
    for (auto& row : db.proverki(1, 2))
        byCase.emplace(row["ID_ILL"].toInt(), std::move(row));
    ASSERT_EQ(byCase.size(), std::size(kRules));
    id = 0;
    for (const auto& rule : kRules) {
        SCOPED_TRACE(std::string(rule.change) + " → " + rule.column);
        EXPECT_EQ(byCase.at(++id)[rule.column].textOr(""), rule.expected);
    }
}

// The findings this body leaves to an installation's own never fire, even
// on a stay that breaks every rule it does compute.
TEST(CheckingProcedure, SilentFindingsStayQuiet)
{
    CheckDb db;
    db.addRegistry(1, "0", 1, true);
    db.addCase({.idIll = 1, .nomib = "1"});
    db.exec("update mtl set stan_obsl = 0, stan_lecen = 0, kash_mes = 0, res_lechen = 0, ishod_lece = 0, kuracia = 0, "
            "extren = 5, interrupt = 5, profile = 0, stac_diag = 'C50', intensiv = 9, append = 1, vr_spec = null");
    db.exec("update stacion set dokument = 99, pol = 0, dr = null, polis = '', sres_lechen = 0, smo = '', "
            "vnov_d = 1, vnov_m = 1, napr_date = '01.01.2022'");
    const auto row = db.proverki(1).at(0);
    EXPECT_EQ(row["OSH2"].toText(), "1"); // a positive control
    for (const char* column :
         {"OSH9", "OSH13", "OSH14", "OSH20", "OSH21_1", "OSH21_2", "OSH21_3", "OSH21_4", "OSH23", "OSH24", "OSH25",
          "OSH26", "OSH28", "OSH29", "OSH30", "OSH31", "OSH32", "OSH34", "OSH35", "OSH42", "OSH44", "OSH45", "OSH46",
          "osh47", "OSH49", "OSH_VOV", "plan_err", "eco_err", "CNT_USL_ERR", "BED_SPEC_ERR", "MTRERR4", "MTRERR10",
          "Err_napravlen", "ERR_P_PER", "ERR_VB_P", "ERR_FOR_POM", "ERR_REAB", "ERR_NOVOR", "ERR_PROFILE_V002",
          "ERR_PROFILE_V020", "ERR_VPOLIS", "ERR_VNOV_D", "ERR_VNOV_M", "ERR_RSLT", "ERR_ISHOD", "ERR_INV", "ERR_MSE",
          "ERR_MTL_IDDOKT", "ERR_OPERAT_IDDOKT", "ERR_DIAG_USL", "ERR_VID_VME", "ERR_NPL", "ERR_PAC_DOST",
          "ERR_PAR_DOST", "ERR_CRITERIES", "ERR_PROF_POL", "ERR_PROF_VOZR", "ERR_KSG_ID_REAB", "ERR_COVID_LPU"})
        EXPECT_EQ(row[column].toText(), "0") << column;
    for (const char* column : {"OSH_PAR0", "osh_povtor", "prvs_err", "prof_err", "DIAGGRP_ERR"})
        EXPECT_EQ(row[column].toInt(), 0) << column;
    for (const char* column : {"OSH22_1", "Lekar_err", "COMP_NAME", "profile_name_bed", "profile_name_main"})
        EXPECT_EQ(row[column].toText(), "") << column;
    for (const char* column : {"CANT_CURE_COVID_AFTER_DATE", "REPN_PREV_MEK", "ID_ILL_PREV_MEK", "DATE_END_PREV_MEK"})
        EXPECT_TRUE(row[column].isNull()) << column;
}

// The rows of two registries in the order of discharge, case and stay, with
// what the procedure tells of each.
TEST(CheckingProcedure, RowsOfTheRegistries)
{
    CheckDb db;
    db.addRegistry(1);
    db.addRegistry(2);
    db.addRegistry(3);
    db.addCase({.idIll = 1, .nomib = "A", .stays = 2, .costSf = 700});
    db.addCase({.idIll = 2, .repn = 2, .nomib = "B", .sumMek = 0.0});
    db.addCase({.idIll = 3, .repn = 3, .nomib = "C"});
    db.exec("insert into diags (id, mtl_id, diag, status, num) values (1, 11, 'E11', 23, 2)");
    db.exec("insert into diags (id, mtl_id, diag, status, num) values (2, 11, 'I10', 22, 1)");
    db.exec("update stacion set sum_mek = 250 where id_ill = 1");
    db.exec("update stacion set smo = null, smo_ok = null where id_ill = 2"); // as a DBF package leaves it
    db.exec("update mtl set stac_diag = 'C50.1' where id = 12");
    db.exec("delete from mes"); // the fixture's own standard of the code
    db.exec("insert into mes (kod, datefrom, nozolog, voz, ur_g, ur_r, ur_k) values ('3000001', '01.01.2021', "
            "'I20', '1', 'Г', '-', 'К')");
    db.overlay(2, 1, "OSH5", "1");
    db.overlay(2, 1, "OSH9", "1"); // a finding the procedure never computes

    const auto rows = db.proverki(1, 2);
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        int idIll, nomMtl, mtlCnt;
        double sumMek, caseCost;
        const char* diagList;
        int oncoStatus;
        const char* overlaid;
    } expected[] = {{2, 1, 1, 0, 500, "I20.0", 0, "1"},
                    {1, 1, 2, 250, 1400, "I20.0,I10(23),E11(22)", 0, "0"},
                    {1, 2, 2, 250, 1400, "C50.1", 1, "0"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        EXPECT_EQ(row["ID_ILL"].toInt(), expected[i].idIll);
        EXPECT_EQ(row["NOMMTL"].toInt(), expected[i].nomMtl);
        EXPECT_EQ(row["MTLCNT"].toInt(), expected[i].mtlCnt);
        EXPECT_EQ(row["SUM_MEK"].toDouble(), expected[i].sumMek);
        EXPECT_EQ(row["CASE_COST_IN"].toDouble(), expected[i].caseCost);
        EXPECT_EQ(row["DIAG_LIST"].toText(), expected[i].diagList);
        EXPECT_EQ(row["MTL_ONCO_STATUS"].toInt(), expected[i].oncoStatus);
        EXPECT_EQ(row["OSH5"].toText(), expected[i].overlaid);
        EXPECT_EQ(row["OSH9"].toText(), expected[i].overlaid);
        EXPECT_EQ(row["VERSION_BASE"].toText(), "VERSION1");
        // By the policy code where the case has none: the fund's identification
        // compares them with its answer.
        EXPECT_EQ(row["h_smocod"].toText(), "45001");
        EXPECT_EQ(row["SMO"].toText(), "45001");
        EXPECT_EQ(row["SMO_OK"].toText(), "37000");
        EXPECT_EQ(row["usl_ok"].toInt(), 1);
        EXPECT_EQ(row["lpu_mcod"].toText(), "450005");
        EXPECT_EQ(row["NOZOLOG"].toText(), "I20");
        EXPECT_EQ(row["UR_K"].toText(), "К");
    }
    // A case without a MEK sum is the one to check.
    EXPECT_EQ(db.proverki(3).at(0)["SUM_MEK"].toDouble(), -1);
    EXPECT_TRUE(db.proverki(4).empty());
}

// The figures of a case (its stays, its submitted cost, its first and last
// day, the numbering of its stays) count every stay of the case, also one of
// another registry, and are the same on each of its rows. Stays of a case
// under one number come by their ID.
TEST(CheckingProcedure, TheFiguresOfACaseCountEveryStayOfIt)
{
    CheckDb db;
    db.addRegistry(1);
    db.addRegistry(2);
    db.addCase({.idIll = 1, .nomib = "1", .stays = 3});
    db.addCase({.idIll = 2, .nomib = "2", .stays = 2});
    db.exec("update mtl set nom_mtl = 3 where id = 22"); // 1 and 3
    db.addCase({.idIll = 3, .nomib = "3", .stays = 2});
    db.exec("update mtl set nom_mtl = 1 where id = 32"); // three stays 1, the one of the lowest ID added last
    db.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, startd, finish, cost_sf) "
            "values (30, 3, 1, 1, 1, '01.02.2021', '06.02.2021', 500)");
    db.addCase({.idIll = 4, .nomib = "4", .stays = 2});
    db.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, startd, finish, cost_sf) "
            "values (43, 4, 2, 3, 1, '07.02.2021', '12.02.2021', 100)"); // after the discharge, in registry 2
    db.addCase({.idIll = 5, .nomib = "5", .stays = 2});
    db.exec("update mtl set startd = '05.02.2021' where id = 52"); // a day after the first stay ends
    db.exec("update mtl set cost_sf = null where id = 51");
    db.addCase({.idIll = 6, .nomib = "6"});
    db.exec("update mtl set nom_mtl = null, cost_sf = null where id = 61");

    const struct {
        int idIll;
        std::optional<int> nomMtl;
        int mtlCnt;
        double caseCost;
        const char *osh36, *osh37, *osh38;
        int finishDay;
    } expected[] = {
        {6, std::nullopt, 1, 0, "0", "1", "0", 4},                                              // out_stac 04.02
        {2, 1, 2, 1000, "0", "1", "0", 4},        {2, 3, 2, 1000, "0", "1", "0", 7},           // out_stac 07.02
        {3, 1, 3, 1500, "0", "1", "0", 6},        {3, 1, 3, 1500, "0", "1", "0", 4},
        {3, 1, 3, 1500, "0", "1", "0", 7},        {4, 1, 3, 1100, "1", "0", "0", 4},
        {4, 2, 3, 1100, "1", "0", "0", 7},        {5, 1, 2, 500, "0", "0", "0", 4},
        {5, 2, 2, 500, "0", "0", "1", 7},         {1, 1, 3, 1500, "0", "0", "0", 4},           // out_stac 10.02
        {1, 2, 3, 1500, "0", "0", "0", 7},        {1, 3, 3, 1500, "0", "0", "0", 10},
    };
    const auto rows = db.proverki(1);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        const auto& e = expected[i];
        EXPECT_EQ(row["ID_ILL"].toInt(), e.idIll);
        EXPECT_EQ(row["NOMMTL"].optInt(), e.nomMtl);
        EXPECT_EQ(row["MTLCNT"].toInt(), e.mtlCnt);
        EXPECT_EQ(row["CASE_COST_IN"].toDouble(), e.caseCost);
        EXPECT_EQ(row["OSH36"].toText(), e.osh36);
        EXPECT_EQ(row["OSH37"].toText(), e.osh37);
        EXPECT_EQ(row["OSH38"].toText(), e.osh38);
        EXPECT_EQ(row["FINISH"].toDate().toDateText(), CheckDb::day(e.finishDay).toDateText());
    }
}

// The reads of a case's stays for the rows of a case of `stays` stays.
std::int64_t staysRead(int stays)
{
    CheckDb db;
    db.addRegistry(1);
    db.addCase({.idIll = 1, .nomib = "1", .stays = stays});
    const auto before = test::recordReads(*db.connection);
    EXPECT_EQ(db.proverki(1).size(), static_cast<std::size_t>(stays));
    return test::recordReads(*db.connection)["MTL"] - before.at("MTL");
}

// A case's figures are read once for the case rather than again for each of
// its stays: a case of twice the stays reads them at most four times as
// often (each stay still looks for the stay numbered before it).
TEST(CheckingProcedure, ACaseIsReadOnceForItsFigures)
{
    const auto three = staysRead(3);
    const auto six = staysRead(6);
    EXPECT_LE(six, 4 * three) << three << " reads for a case of 3 stays, " << six << " of 6";
}

// Only a stay numbered after the case's first looks for the stay numbered
// before it. A case of two stays reads them in the loop, for the case's
// figures and for its numbering, each for its own row, and the second for
// the stay before it: ten reads.
TEST(CheckingProcedure, TheFirstStayOfACaseLooksForNoStayBeforeIt)
{
    EXPECT_EQ(staysRead(2), 10);
}

// The reads of each table for the rows of a case of `stays` stays, each stay
// with two diagnoses, the case with a representative and its insurer named
// by the policy code alone, as a DBF package leaves it.
std::map<std::string, std::int64_t> readsForACase(int stays)
{
    CheckDb db;
    db.addRegistry(1, "0", 1, true);
    db.addCase({.idIll = 1, .nomib = "1", .stays = stays});
    db.exec("update stacion set smo = null, smo_ok = null");
    db.exec("insert into parents (id_ill, family, name, father, dr, number, obl) "
            "values (1, 'ИВАНОВА', 'А', 'П', '01.01.1990', '1', '37')");
    db.exec("insert into diags (mtl_id, diag, status, num) select m.id, 'I10', 22, 1 from mtl m");
    db.exec("insert into diags (mtl_id, diag, status, num) select m.id, 'E11', 23, 2 from mtl m");
    const auto before = test::recordReads(*db.connection);
    const auto rows = db.proverki(1);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(stays));
    for (const auto& row : rows)
        EXPECT_EQ(row["DIAG_LIST"].toText(), "I20.0,I10(23),E11(22)");
    auto reads = test::recordReads(*db.connection);
    for (auto& [table, count] : reads)
        if (const auto found = before.find(table); found != before.end())
            count -= found->second;
    return reads;
}

// The rows of a case (the patient, the registry and its hospital, the
// representative, the insurer of the policy code) are read once for the
// case, not for each of its stays: the loop over the stays reads the case
// of each, and nothing more grows with them. A stay's diagnoses are read
// once, for the list and the COVID findings alike.
TEST(CheckingProcedure, ACasesRowsAreReadOnceForTheCaseAndAStaysDiagnosesOnce)
{
    auto one = readsForACase(1);
    auto three = readsForACase(3);
    for (const char* table : {"PARENTS", "SMO", "LPU", "REPORTS"})
        EXPECT_EQ(three[table], one[table]) << table;
    EXPECT_EQ(three["STACION"] - one["STACION"], 2);
    EXPECT_EQ(three["DIAGS"], 6);
}

// The reads of each table for the rows of `cases` cases of one stay in one
// registry.
std::map<std::string, std::int64_t> readsForCases(int cases)
{
    CheckDb db;
    db.addRegistry(1);
    for (int id = 1; id <= cases; ++id)
        db.addCase({.idIll = id, .nomib = std::to_string(id)});
    return test::readsDuring(*db.connection,
                             [&] { EXPECT_EQ(db.proverki(1).size(), static_cast<std::size_t>(cases)); });
}

// The registry's row and its hospital's are read once for the registry, not
// for each of its cases or stays.
TEST(CheckingProcedure, ARegistrysRowsAreReadOnceForItsCases)
{
    auto one = readsForCases(1);
    auto three = readsForCases(3);
    EXPECT_EQ(three["LPU"], one["LPU"]);
    EXPECT_EQ(three["REPORTS"], one["REPORTS"]);
}

// A stay's standard is the first of its code that fits the case's discharge,
// in the order the engine keeps them, and is read once for the stay: a join
// of the stay's row on the standard's key read it again.
TEST(CheckingProcedure, AStaysStandardIsTheFirstThatFitsReadOnce)
{
    CheckDb db;
    db.addRegistry(1);
    db.addCase({.idIll = 1, .nomib = "1", .stays = 2}); // discharged 07.02.2021
    db.exec("delete from mes");
    const char* const standards[] = {"'01.01.2000', '31.01.2021', 'A'", "'08.02.2021', null, 'B'",
                                     "'07.02.2021', '07.02.2021', 'C'", "'01.01.2000', null, 'D'"};
    for (const char* standard : standards)
        db.exec(std::string("insert into mes (kod, datefrom, dateto, nozolog) values ('3000001', ") + standard + ")");
    auto reads = test::readsDuring(*db.connection, [&] {
        const auto rows = db.proverki(1);
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& row : rows)
            EXPECT_EQ(row["NOZOLOG"].toText(), "C");
    });
    EXPECT_EQ(reads["MES"], 2 * 3);
}

// The reads of the insurers for the rows of `cases` cases of a DBF package,
// each naming its insurer by the policy code 2778 alone.
std::int64_t insurersReadForCases(int cases)
{
    CheckDb db;
    db.addRegistry(1, "0", 1, true);
    for (int id = 1; id <= cases; ++id)
        db.addCase({.idIll = id, .nomib = std::to_string(id)});
    db.exec("update stacion set smo = null, smo_ok = null");
    return test::readsDuring(*db.connection, [&] { db.proverki(1); })["SMO"];
}

// A case that names its insurer by the policy code alone takes the insurer
// of its code, whatever the case before it named; the insurer's row is read
// once for the cases of one code that come one after the other.
TEST(CheckingProcedure, AnInsurerIsReadOnceForTheCasesOfItsCode)
{
    EXPECT_EQ(insurersReadForCases(3), insurersReadForCases(1));

    CheckDb db;
    db.addRegistry(1, "0", 1, true);
    db.exec("insert into smo (o_cod, o_terr, smocod, terr_okato) values ('2779', '1137', '45002', '37001')");
    for (int id = 1; id <= 6; ++id)
        db.addCase({.idIll = id, .nomib = std::to_string(id)});
    db.exec("update stacion set smo = null, smo_ok = null where id_ill <> 6");
    db.exec("update stacion set smo = '45009' where id_ill = 3");
    db.exec("update stacion set polis = '2779' where id_ill = 4");
    db.exec("update stacion set polis = '0000' where id_ill = 5"); // no insurer of this code
    const auto rows = db.proverki(1);
    ASSERT_EQ(rows.size(), 6u);
    const struct {
        const char *hSmocod, *smo, *smoOk;
    } expected[] = {{"45001", "45001", "37000"}, {"45001", "45001", "37000"}, {"45009", "45009", "37000"},
                    {"45002", "45002", "37001"}, {"", nullptr, nullptr},      {"45001", "45001", "37000"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["H_SMOCOD"].toText(), expected[i].hSmocod);
        for (const auto& [column, value] : {std::pair{"SMO", expected[i].smo}, std::pair{"SMO_OK", expected[i].smoOk}})
            if (value)
                EXPECT_EQ(rows[i][column].toText(), value) << column;
            else
                EXPECT_TRUE(rows[i][column].isNull()) << column;
    }
}

// A stay without its case, or whose case names a registry without its row,
// is left out; the stays after it take their registry's values again.
TEST(CheckingProcedure, AStayWithoutItsCaseOrRegistryIsLeftOut)
{
    CheckDb db;
    db.addRegistry(1);
    db.addRegistry(2, "1");
    for (int id = 1; id <= 5; ++id)
        db.addCase({.idIll = id, .repn = id == 3 ? 2 : 1, .nomib = std::to_string(id)});
    db.exec("update stacion set repn = 9 where id_ill = 2");
    db.exec("delete from stacion where id_ill = 4");
    db.exec("update stacion set out_stac = out_stac + id_ill");
    const auto rows = db.proverki(1, 2);
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        int idIll, repn, inog;
    } expected[] = {{1, 1, 0}, {3, 2, 1}, {5, 1, 0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["ID_ILL"].toInt(), expected[i].idIll);
        EXPECT_EQ(rows[i]["REPN"].toInt(), expected[i].repn);
        EXPECT_EQ(rows[i]["INOG"].toInt(), expected[i].inog);
    }
}

// A stay's services are looked through for the COVID service only when the
// stay has a COVID diagnosis: most stays have services and few that
// diagnosis.
TEST(CheckingProcedure, ServicesAreReadForACovidStayAlone)
{
    CheckDb db;
    db.addRegistry(1);
    db.addCase({.idIll = 1, .nomib = "1", .stays = 2});
    db.addCase({.idIll = 2, .nomib = "2"});
    for (const int id : {1, 2}) {
        db.exec("insert into operat (id, id_ill, nom_mtl, uslug) values (:id, :id, 1, 'A25.09.001')", {{"id", id}});
        db.exec("insert into mtlusl (id, id_ill, nom_mtl, uslug) values (:id, :id, 1, 'A25.09.001')", {{"id", id}});
    }
    db.exec("insert into diags (mtl_id, diag, status) select m.id, 'U07.1', 22 from mtl m where m.id_ill = 2");
    auto before = test::recordReads(*db.connection);
    const auto rows = db.proverki(1);
    auto reads = test::recordReads(*db.connection);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows)
        EXPECT_EQ(row["ERR_USL_AND_COVID"].toText(), row["ID_ILL"].toInt() == 2 ? "1" : "0");
    // The COVID stay's own service row, none of the other case's.
    EXPECT_EQ(reads["OPERAT"] - before["OPERAT"] + reads["MTLUSL"] - before["MTLUSL"], 1);
}

// The memory of the connection while the procedure's rows of `cases` cases
// are being read.
std::int64_t memoryWhileReading(int cases)
{
    CheckDb db;
    db.addRegistry(1);
    for (int id = 1; id <= cases; ++id)
        db.addCase({.idIll = id, .nomib = std::to_string(id)});
    db::Statement rows(*db.tr, "select * from sp_proverki(1, 0, 0, 0)", "test");
    rows.open();
    EXPECT_TRUE(rows.next());
    db::Transaction monitor(*db.connection);
    return test::querySql(monitor, "select m.mon$memory_used used from mon$attachments a\n"
                                   "join mon$memory_usage m on m.mon$stat_id = a.mon$stat_id\n"
                                   "where a.mon$attachment_id = current_connection")
        .at(0)["USED"]
        .toInt();
}

// The procedure sorts its stays by their keys and reads each row after the
// sort: the memory it holds does not grow with the registry by what a row
// of its columns takes (some 12 kB a stay).
TEST(CheckingProcedure, ItsSortHoldsKeysNotRows)
{
    const auto few = memoryWhileReading(50);
    const auto many = memoryWhileReading(400);
    EXPECT_LT(many - few, 350 * 1024) << few << " bytes with 50 stays, " << many << " with 400";
}

} // namespace
} // namespace quorin
