#pragma once

#include "platform/core/DateTime.h"
#include "platform/db/Row.h"
#include "shell/HospitalList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Connection;
}

namespace quorin::shell {

// The hospital list of the main window: every hospital with its registry code
// and, for the registries of the month `dbeg` that were accepted, the number
// of registries and the sum of their upload marks per population half.
inline constexpr std::string_view ibqLPU =
    "select lpu.*, lm.mcod, t.r_cnt_mest, t.r_cnt_inog, t.upl_cnt_mest, t.upl_cnt_inog, t.date_beg from LPU\n"
    "left join lpu_mcod lm on lm.lpu_id=id\n"
    "left join (select r.lpu, r.date_beg,\n"
    "CAST(count(distinct iif(inogor = 0, r.repn, null)) AS INTEGER) r_cnt_mest,\n"
    "CAST(count(distinct iif(inogor = 1, r.repn, null)) AS INTEGER) r_cnt_inog,\n"
    "sum(iif(inogor = 0, coalesce(r.uploaded,0), 0)) upl_cnt_mest,\n"
    "sum(iif(inogor = 1, coalesce(r.uploaded,0), 0)) upl_cnt_inog from reports r\n"
    "where r.see1=1 and r.see2=1 and r.date_beg=:dbeg\n"
    "group by r.lpu, r.date_beg) t on t.lpu=lpu.id\n"
    "order by lpu.ID";

// The calculated fields of a row, added after the query's own columns.
inline constexpr std::string_view flagMestField = "flag_mest";
inline constexpr std::string_view flagInogField = "flag_inog";

// The first day of the chosen month (1-12) of the year field's text; a text
// that is not an integer fails with std::invalid_argument.
DateTime hospitalListDbeg(int month, std::string_view yearText);

// Runs ibqLPU for the month on the expertise database; every row carries its
// calculated fields. The list is read in a transaction of its own that ends
// at once, so what other workstations commit shows when it is opened again.
std::vector<db::Row> openHospitalList(db::Connection& ibdb, DateTime dbeg, common::Role role);

// The rows as the marking menu walks them (ID and the two marks).
std::vector<HospitalRow> markingRows(const std::vector<db::Row>& rows);

// Position of the row whose ID is `id`; -1 when there is none.
int findHospitalRow(const std::vector<db::Row>& rows, std::int64_t id);

// The hospital's registry folder for the hospital type, trimmed; empty when
// the column is empty. No type fails with std::invalid_argument.
std::string hospitalFolder(const db::Row& row, common::StacType stacType);

} // namespace quorin::shell
