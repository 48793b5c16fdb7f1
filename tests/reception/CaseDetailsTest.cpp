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
// value; a stay the half's read did not give (another registry's case) and a
// deleted case are as the statement for the stay gives them.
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

    reception::CaseDetails half(*db.tr);
    half.read({1});
    reception::CaseDetails perStay(*db.tr); // never read: each stay by its own statement
    const std::vector<std::pair<int, int>> stays = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 1}, {2, 2}, {9, 1}};
    for (const auto& [id, nom] : stays) {
        SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(nom));
        EXPECT_EQ(shown(half.of(id, nom)), shown(perStay.of(id, nom)));
    }
    EXPECT_EQ((*half.of(1, 1))["PR_FAM"].toText(), "ЯКОВЛЕВА");
    EXPECT_TRUE((*half.of(1, 2))["INTENSIV"].isNull()); // the stay written first
    EXPECT_EQ((*half.of(1, 2))["SPECNAME"].toText(), "специальность 76 Я");
    EXPECT_EQ((*half.of(1, 1))["BED_NAME"].toText(), "койка Б");

    db.exec("delete from stacion where id_ill = 2");
    db.exec("delete from mtl where id_ill = 2");
    half.deleted(2);
    EXPECT_EQ(shown(half.of(2, 1)), "none");
    EXPECT_EQ(shown(perStay.of(2, 1)), "none");
}

} // namespace
} // namespace quorin
