#pragma once

// Registries of other months of a hospital in a test's database, as a fund's
// database holds them: a statement meant to read one registry's rows reads
// about as many rows with them as without them, where one that reads a whole
// table reads many more. And what tells the two apart: the rows a connection
// reads, and the plans of the statements it keeps prepared.

#include "SqlHelpers.h"
#include "platform/core/DateTime.h"

#include <functional>
#include <initializer_list>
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

    int stays() const { return registries * casesEach; }
};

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

// The prepared statements whose plan reads one of `tables` in a full scan,
// or walks the whole of one of its indexes in order, each with its text and
// plan.
inline std::vector<std::string> wholeTableReads(db::Connection& connection, std::initializer_list<const char*> tables)
{
    std::vector<std::string> found;
    for (const auto& [sql, plan] : preparedPlans(connection)) {
        std::istringstream lines(plan);
        std::string table; // of the last table line: an index line below it is its
        bool whole = false;
        for (std::string line; std::getline(lines, line);) {
            if (const auto at = line.find("Table \""); at != std::string::npos)
                table = line.substr(at + 7, line.find('"', at + 7) - at - 7);
            if (line.find("Full Scan") == std::string::npos)
                continue;
            for (const char* t : tables)
                whole = whole || table == t;
        }
        if (whole)
            found.push_back(sql + "\n" + plan);
    }
    return found;
}

} // namespace quorin::test
