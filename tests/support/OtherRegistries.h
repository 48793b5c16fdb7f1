#pragma once

// Registries of other months of a hospital in a test's database, as a fund's
// database holds them: a statement meant to read one registry's rows reads
// about as many rows with them as without them, where one that reads a whole
// table reads many more. And what tells the two apart: the rows a connection
// reads, and the plans of the statements it keeps prepared.

#include "SqlHelpers.h"
#include "platform/core/DateTime.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::test {

// Each registry is accepted (SEE1 and SEE2 1), of the month after the one
// before it, and has `casesEach` cases of one ward stay with one operation;
// case i of every registry has IDCASE i, as the cases of an XML registry are
// numbered.
struct OtherRegistries {
    int lpu = 5;
    int oplat = 1;
    int tipStac = 1;
    const char* inogor = "0";
    int firstRepn = 1000;
    int registries = 12;
    int casesEach = 30;
    int firstIdIll = 100000; // a stay's key is its case's
    int firstYear = 2020;
    int firstMonth = 1;
    // Each case also with what the forming writes of it: a diagnosis of the
    // case and of the stay, a drug, a coefficient, a council, a referral, and
    // an oncology record with a diagnostic, a refusal and a service with its
    // drug.
    bool detail = false;

    int stays() const { return registries * casesEach; }
};

// The twelve months of hospital `lpu` before March 2021, 60 cases each, with
// the rows that hang off them: the year before the tests' registries.
inline OtherRegistries yearBeforeMarch2021(int lpu)
{
    OtherRegistries others;
    others.lpu = lpu;
    others.firstYear = 2020;
    others.firstMonth = 3;
    others.casesEach = 60;
    others.detail = true;
    return others;
}

// The tables that hold a registry's rows: a statement of a run reads them
// through its registry's or its case's keys, never whole.
inline constexpr std::initializer_list<const char*> kRegistryTables = {
    "STACION",       "MTL",          "OPERAT",          "DIAGS",        "PARENTS",      "MTLUSL",
    "MEK_CASES",     "LEKAR",        "MTL_KSLP",        "CONSILIUM",    "ONCOLOGY",     "ONCO_DIAGNOSTIC",
    "ONCO_DECLINE",  "ONCO_USLUG",   "ONCO_MEDICALS",   "ONCO_DIRECTION", "MTL_CALC_HISTORY"};

// What the forming writes of the case `id` of registry `repn` (its stay has
// the same key), with keys of its own made from `id`.
inline void addCaseDetail(db::Transaction& tr, int id, int repn, const DateTime& day)
{
    for (const char* sql :
         {"insert into diags (id, mtl_id, diag, status, num) values (2 * :id, :id, 'I20.0', 12, 1)",
          "insert into diags (id, mtl_id, diag, status, num) values (2 * :id + 1, :id, 'I20.0', 22, 1)",
          "insert into mtl_kslp (mtl_id, koef_id, koef_value) values (:id, 1, 1.1)"})
        execSql(tr, sql, {{"id", id}});
    execSql(tr, "insert into oncology (id_onco, id_ill, nom_mtl, repn, id_cause) values (:id, :id, 1, :repn, 1)",
            {{"id", id}, {"repn", repn}});
    execSql(tr, "insert into onco_uslug (id_onc_usl, id_onco, id_u_type) values (:id, :id, 1)", {{"id", id}});
    for (const char* sql :
         {"insert into lekar (mtl_id, mnn, kol_val, dbeg) values (:id, 1, 1, :d)",
          "insert into consilium (id_cons, id_ill, nom_mtl, pr_cons, dt_cons) values (:id, :id, 1, 1, :d)",
          "insert into onco_direction (id_ill, nom_mtl, napr_mo, dir_type, date_dir) values (:id, 1, 1, 1, :d)",
          "insert into onco_diagnostic (id, id_onco, diag_date, diag_type) values (:id, :id, :d, 1)",
          "insert into onco_decline (id, id_onco, id_dec, date_dec) values (:id, :id, 1, :d)",
          "insert into onco_medicals (id_onc_usl, code_drug, date_inj) values (:id, '1', :d)"})
        execSql(tr, sql, {{"id", id}, {"d", day}});
}

inline void addOtherRegistries(db::Transaction& tr, const OtherRegistries& o)
{
    db::Statement report(tr,
                         "insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_end, pr_nov, see1, "
                         "see2) values (:repn, :lpu, :oplat, :tip_stac, :inogor, :b, :e, 1, 1, 1)",
                         "test");
    db::Statement stacion(tr,
                          "insert into stacion (id_ill, repn, idcase, family, name, father, dr, nomib, in_stac, "
                          "out_stac, oplat, polis, smo) values (:id, :repn, :idcase, 'ДРУГОЙ', 'ИВАН', 'ИВАНОВИЧ', "
                          ":dr, :nomib, :b, :out, :oplat, '2778', '45001')",
                          "test");
    db::Statement mtl(tr,
                      "insert into mtl (id, id_ill, repn, nom_mtl, oplat, profile, stac_diag, startd, finish, "
                      "ocncost, cost_sf, kdoms, kd, ksg_id) values (:id, :id, :repn, 1, :oplat, 1, 'I20.0', :b, "
                      ":out, 100, 100, 4, 4, 'st1')",
                      "test");
    db::Statement operat(tr,
                         "insert into operat (id_ill, repn, nom_mtl, uslug, cost, date_oper) "
                         "values (:id, :repn, 1, 'A16.12.004', 10, :b)",
                         "test");
    int id = o.firstIdIll;
    for (int k = 0; k < o.registries; ++k) {
        const int months = o.firstYear * 12 + o.firstMonth - 1 + k;
        const DateTime first = DateTime::fromDate(months / 12, months % 12 + 1, 1);
        const DateTime last = DateTime::fromDate((months + 1) / 12, (months + 1) % 12 + 1, 1).addDays(-1);
        const int repn = o.firstRepn + k;
        report.set("repn", repn)
            .set("lpu", o.lpu)
            .set("oplat", o.oplat)
            .set("tip_stac", o.tipStac)
            .set("inogor", o.inogor)
            .set("b", first)
            .set("e", last)
            .execute();
        for (int c = 1; c <= o.casesEach; ++c, ++id) {
            stacion.set("id", id)
                .set("repn", repn)
                .set("idcase", c)
                .set("dr", DateTime::fromDate(1950, 1, 1).addDays(id % 10000))
                .set("nomib", std::to_string(id))
                .set("b", first.addDays(1))
                .set("out", first.addDays(9))
                .set("oplat", o.oplat)
                .execute();
            mtl.set("id", id).set("repn", repn).set("oplat", o.oplat).set("b", first.addDays(1))
                .set("out", first.addDays(9)).execute();
            operat.set("id", id).set("repn", repn).set("b", first.addDays(2)).execute();
            if (o.detail)
                addCaseDetail(tr, id, repn, first.addDays(2));
        }
    }
}

// What a Firebird connection reads of each table while `work` runs.
inline std::map<std::string, std::int64_t> readsDuring(db::Connection& connection, const std::function<void()>& work)
{
    auto reads = recordReads(connection);
    work();
    for (auto& [table, count] : recordReads(connection))
        reads[table] = count - reads[table];
    return reads;
}

// Recomputes the selectivity of every index of the database, which a
// database made from sql/ leaves at 0; commits. The connection prepares its
// statements anew after it.
inline void recomputeIndexStatistics(db::Transaction& tr)
{
    std::vector<std::string> indexes;
    for (const auto& row : querySql(tr, "select trim(rdb$index_name) name from rdb$indices "
                                        "where coalesce(rdb$system_flag, 0) = 0"))
        indexes.push_back(row["NAME"].toText());
    for (const auto& index : indexes)
        execSql(tr, "set statistics index " + index);
    tr.commit();
}

// The text and plan of each statement the connection keeps prepared (the
// layer keeps each one after it ran).
struct PreparedPlan {
    std::string sql;
    std::string plan;
};
inline std::vector<PreparedPlan> preparedPlans(db::Connection& connection)
{
    db::Transaction tr(connection);
    std::vector<PreparedPlan> plans;
    for (const auto& row : querySql(tr, "select s.mon$sql_text sql_text, s.mon$explained_plan explained\n"
                                        "from mon$statements s\n"
                                        "where s.mon$attachment_id = current_connection and\n"
                                        " s.mon$sql_text not containing 'mon$'"))
        plans.push_back({row["SQL_TEXT"].textOr(""), row["EXPLAINED"].textOr("")});
    tr.commit();
    return plans;
}

// The tables a plan reads in a full scan.
inline std::set<std::string> fullScans(const std::string& plan)
{
    std::set<std::string> tables;
    std::istringstream lines(plan);
    std::string table; // of the last table line: a line below it is its
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find("Table \""); at != std::string::npos)
            table = line.substr(at + 7, line.find('"', at + 7) - at - 7);
        if (line.find("Full Scan") != std::string::npos)
            tables.insert(table);
    }
    return tables;
}

// The prepared statements whose plan reads one of `tables` in a full scan,
// or walks the whole of one of its indexes in order, each with its text and
// plan.
inline std::vector<std::string> wholeTableReads(db::Connection& connection, std::initializer_list<const char*> tables)
{
    std::vector<std::string> found;
    for (const auto& [sql, plan] : preparedPlans(connection)) {
        const auto scanned = fullScans(plan);
        if (std::any_of(tables.begin(), tables.end(), [&](const char* t) { return scanned.count(t) != 0; }))
            found.push_back(sql + "\n" + plan);
    }
    return found;
}

// The statements of `after` that read a table in a full scan which the same
// statement of `before` reached through an index: a look-up that the index
// statistics of `after` turned into reading the table whole.
inline std::vector<std::string> turnedToFullScans(const std::vector<PreparedPlan>& before,
                                                  const std::vector<PreparedPlan>& after)
{
    std::map<std::string, std::set<std::string>> scannedBefore;
    for (const auto& [sql, plan] : before)
        scannedBefore[sql] = fullScans(plan);
    std::vector<std::string> found;
    for (const auto& [sql, plan] : after) {
        const auto was = scannedBefore.find(sql);
        if (was == scannedBefore.end())
            continue;
        for (const auto& table : fullScans(plan))
            if (!was->second.count(table)) {
                found.push_back(sql + "\n" + plan);
                break;
            }
    }
    return found;
}

} // namespace quorin::test
