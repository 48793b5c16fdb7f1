#include "CheckFixture.h"
#include "reception/CaseDetails.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorin {
namespace {

std::string shown(const std::optional<db::Row>& row)
{
    if (!row)
        return "none";
    std::string text;
    for (std::size_t i = 0; i < row->size(); ++i)
        text += row->at(i).name() + "=" + (row->at(i).isNull() ? "null" : row->at(i).toText()) + "; ";
    return text;
}

// The detail a half's read gives each stay is the first row the statement
// for that stay alone gives, where a case has two representatives, two stays
// under one number, and two profiles and specialties that fit its stays,
// each written so that the first in the engine's order is not the first by
// value; the case's figures over all its stays are the statement's, with
// stays of payment kind 6 or none, oncology statuses or none, a stay without
// a number and a registry of kind 6; a stay the half's read did not give
// (another registry's case) and a deleted case are as the statement for the
// stay gives them.
TEST(CaseDetails, TheHalfsReadGivesEachStayItsOwnFirstRow)
{
    test::CheckDb db;
    db.addRegistry(1);
    db.addRegistry(2);
    db.addCase({.idIll = 1, .nomib = "1", .stays = 2});
    db.addCase({.idIll = 2, .nomib = "2"});
    db.addCase({.idIll = 3, .nomib = "3"});
    db.addCase({.idIll = 4, .repn = 2, .nomib = "4"});
    db.exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, prvs, pr_fed, profile, profil_bed, intensiv) "
            "values (19, 1, 1, 2, 1, 77, 3, 1, 5, 3)");
    db.exec("update mtl set profil_bed = 5 where id_ill = 1");
    for (const char* family : {"ЯКОВЛЕВА", "АНДРЕЕВА"})
        db.exec("insert into parents (id_ill, repn, family, name) values (1, 1, :f, 'АННА')", {{"f", family}});
    for (const char* name : {"койка Б", "койка А"})
        db.exec("insert into profil_bed (bed_id, id_mp, old_bed, bed_name, datebeg) values (5, 3, 1, :n, '01.01.2020')",
                {{"n", name}});
    for (const int code : {77, 76, 76})
        db.exec("insert into spr_speciality (code_spec, specname, datebeg) values (:c, :n, '01.01.2020')",
                {{"c", code}, {"n", "специальность " + std::to_string(code) + (code == 76 ? " Я" : "")}});
    db.exec("insert into spr_speciality (code_spec, specname, datebeg) values (76, 'специальность 76 А', '01.01.2019')");

    db.exec("update mtl set oplat = 6, mtl_onco_status = 1 where id = 11");
    db.exec("insert into mtl (id, id_ill, repn, oplat, vidmtl, mtl_onco_status) values (29, 2, 1, 1, 1, 1)");
    db.exec("update mtl set oplat = null, mtl_onco_status = null where id_ill = 3");
    db.addRegistry(3);
    db.exec("update reports set oplat = 6 where repn = 3");
    db.addCase({.idIll = 5, .repn = 3, .nomib = "5", .stays = 2, .oplat = 6});
    db.exec("update mtl set oplat = 1, mtl_onco_status = 1 where id = 51");

    reception::CaseDetails half(*db.tr);
    half.read({1, 3});
    reception::CaseDetails perStay(*db.tr); // never read: each stay by its own statement
    const std::vector<std::pair<int, int>> stays = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {2, 2}, {9, 1}};
    for (const auto& [id, nom] : stays) {
        SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(nom));
        EXPECT_EQ(shown(half.of(id, nom)), shown(perStay.of(id, nom)));
    }
    EXPECT_EQ((*half.of(1, 1))["PR_FAM"].toText(), "ЯКОВЛЕВА");
    EXPECT_TRUE((*half.of(1, 2))["INTENSIV"].isNull()); // the stay written first
    EXPECT_EQ((*half.of(1, 2))["SPECNAME"].toText(), "специальность 76 Я");
    EXPECT_EQ((*half.of(1, 1))["BED_NAME"].toText(), "койка Б");
    EXPECT_EQ((*half.of(2, 1))["ISNEEDONCOFILE"].toInt(), 1);
    EXPECT_EQ((*half.of(2, 1))["CNT_SAME_OPLAT"].toInt(), 2);
    EXPECT_EQ((*half.of(5, 1))["CNT_SAME_OPLAT"].toInt(), 1);
    for (const int id : {1, 2, 3, 5})
        EXPECT_EQ(half.hasVidmtl1(id), id == 2) << id;

    db.exec("delete from stacion where id_ill = 2");
    db.exec("delete from mtl where id_ill = 2");
    half.deleted(2);
    EXPECT_EQ(shown(half.of(2, 1)), "none");
    EXPECT_EQ(shown(perStay.of(2, 1)), "none");
}

// The half's read reads each of its rows once: a registry and its hospital
// once for all their cases, each stay once, the case's figures over its
// stays counted from the stays read, not asked again for each stay.
TEST(CaseDetails, TheHalfsReadReadsEachRowOnce)
{
    test::CheckDb db;
    db.addRegistry(1);
    for (int id = 1; id <= 4; ++id)
        db.addCase({.idIll = id, .nomib = std::to_string(id), .stays = 3});
    reception::CaseDetails half(*db.tr);
    auto reads = test::recordReads(*db.connection);
    half.read({1});
    for (auto& [table, count] : test::recordReads(*db.connection))
        reads[table] = count - reads[table];
    EXPECT_EQ(reads["MTL"], 12);
    EXPECT_EQ(reads["REPORTS"], 1);
    EXPECT_EQ(reads["LPU"], 1);
    EXPECT_EQ((*half.of(2, 3))["CNT_SAME_OPLAT"].toInt(), 3);
}

} // namespace
} // namespace quorin
