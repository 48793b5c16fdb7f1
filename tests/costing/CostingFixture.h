/*
 * Gives each costing test a fresh Firebird database in a temporary directory, with hospitals, one
 * registry and an open transaction. A test fills it with stays and services, makes a driver over
 * the same transaction, runs the code under test and reads the rows back. Since inserts, run and
 * reads all go through tr, nothing has to be committed for one to see the other. The costing state
 * lives beside the database as long as the test object, so drivers made one after another in a
 * test meet the same state.
 */
#pragma once

#include "FirebirdDb.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "common/ActState.h"
#include "costing/CostDriver.h"
#include "costing/CostLoop.h"
#include "platform/db/Firebird.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorin::test {

// Day comes first here and year first in fromDate: date(1, 2, 2021) is 1 February 2021.
inline DateTime date(int day, int month, int year)
{
    return DateTime::fromDate(year, month, day);
}

// A row as the cost cursor gives it, made in memory.
inline db::Row makeRow(std::initializer_list<std::pair<std::string, db::Value>> fields)
{
    std::vector<std::string> names;
    std::vector<db::Value> values;
    for (const auto& [name, value] : fields) {
        names.push_back(name);
        values.push_back(value);
    }
    return db::Row(std::make_shared<db::Columns>(std::move(names)), std::move(values));
}

// One ward stay of a test registry with its case.
struct Stay {
    int idIll = 0;
    int nom = 1;
    DateTime outStac{};
    DateTime startd{};
    DateTime finish{};
    int profile = 1;
    int profilBed = 40;
    std::string kodMes{};
    std::optional<double> sumMek{}; // the case's recorded MEK sum
    std::optional<int> vmpMet{};
    std::string vmpGroup{};
    std::string stacDiag = "I20.0";
    int prOms = 1;
    std::optional<DateTime> dr{}; // birth date
    int vozrast = 40;             // age in years
    std::optional<int> pol = 1;
    std::string criteries{};
    std::optional<double> costSf{};
};

// A fresh expertise database with hospitals 5, 7 (federal), 12, 17, 24 and
// 25, one registry (1) of hospital 5, the run's transaction and the costing
// state of a run.
class CostingDb : public ::testing::Test {
protected:
    CostingDb()
    {
        // The order matters: the database must exist before the connection opens it, and the
        // transaction needs the open connection for the inserts that follow.
        createExpertiseDb(dir.path() / "expertise.fdb");
        connection = db::firebirdConnection({(dir.path() / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        for (int id : {5, 7, 12, 17, 24, 25})
            exec("insert into lpu (id, name, fed_lpu) values (:id, :name, :fed)",
                 {{"id", id}, {"name", "ЛПУ " + std::to_string(id)}, {"fed", id == 7 ? 1 : 0}});
        exec("insert into reports (repn, lpu, oplat, tip_stac, date_beg) values (1, 5, 1, 1, :d)",
             {{"d", date(1, 1, 2020)}});
    }

    void exec(const std::string& sql, Params params = {}) { execSql(*tr, sql, params); }
    std::vector<db::Row> rows(const std::string& sql, Params params = {}) { return querySql(*tr, sql, params); }
    // at(0) throws std::out_of_range when the stay is not there, so a missing row fails the test
    // instead of reading past the end.
    db::Row mtl(int id) { return rows("select * from mtl where id = :id", {{"id", id}}).at(0); }
    db::Row stacion(int idIll) { return rows("select * from stacion where id_ill = :id", {{"id", idIll}}).at(0); }

    // Adds the stay (and its case, once) to registry 1; returns the stay's id.
    int addStay(const Stay& s, int oplat = 1)
    {
        // The case row comes from the first stay added to it. A later stay with the same idIll
        // brings only its mtl row, and its outStac, sumMek, dr, vozrast and pol are ignored.
        if (rows("select id_ill from stacion where id_ill = :id", {{"id", s.idIll}}).empty())
            exec("insert into stacion (id_ill, repn, family, name, father, out_stac, sum_mek, oplat, dr, vozrast, pol) "
                 "values (:id, 1, 'ПЕТРОВ', 'ИВАН', 'ИВАНОВИЧ', :out_stac, :sum_mek, :oplat, :dr, :vozrast, :pol)",
                 {{"id", s.idIll}, {"out_stac", s.outStac}, {"sum_mek", s.sumMek}, {"oplat", oplat}, {"dr", s.dr},
                  {"vozrast", s.vozrast}, {"pol", s.pol}});
        // Stay 2 of case 1 gets id 12. With nom above 9 the ids of two cases meet: stay 11 of case
        // 1 and stay 1 of case 2 would both be 21.
        const int id = s.idIll * 10 + s.nom;
        // The cost columns start with leftovers, such as 99 days and a cost of 1234.5, so a test
        // can tell a column the run wrote from one it left alone.
        exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, profile, profil_bed, kod_mes, stac_diag, startd, "
             "finish, vmp_met, vmp_group, pr_oms, kd, ocncost, kf_cost, ur_cost, calc_comment, calc_kf, "
             "ksg_base_cost, tarif, criteries, cost_sf) "
             "values (:id, :id_ill, 1, :nom, :oplat, :profile, :bed, :kod_mes, :diag, :startd, :finish, :met, "
             ":grp, :pr_oms, 99, 1234.5, 9, 'x', 'старый', 't=1,k=1;', 8, 7, :criteries, :cost_sf)",
             {{"id", id}, {"id_ill", s.idIll}, {"nom", s.nom}, {"oplat", oplat}, {"profile", s.profile},
              {"bed", s.profilBed}, {"kod_mes", s.kodMes}, {"diag", s.stacDiag}, {"startd", s.startd},
              {"finish", s.finish}, {"met", s.vmpMet}, {"grp", s.vmpGroup}, {"pr_oms", s.prOms},
              {"criteries", s.criteries}, {"cost_sf", s.costSf}});
        return id;
    }
    void addService(int idIll, int nom, const std::string& code, int anaesthes = 0, double multi = 1,
                    std::optional<DateTime> dateOper = std::nullopt)
    {
        // The service is tied to its stay by id_ill and nom_mtl, not by the mtl id: for stay 11
        // nom is 1.
        exec("insert into operat (id_ill, repn, nom_mtl, uslug, anaesthes, multi, date_oper) "
             "values (:id_ill, 1, :nom, :code, :an, :multi, :date_oper)",
             {{"id_ill", idIll}, {"nom", nom}, {"code", code}, {"an", anaesthes}, {"multi", multi},
              {"date_oper", dateOper}});
    }

    // The cost cursor over registry 1, read whole as the cost run reads it.
    db::PackedRows costCursor(common::PaymentKind kind)
    {
        return costing::openCostCursor(*tr, {1, 1, 1, 1}, kind);
    }

    std::unique_ptr<costing::CostDriver> driver(costing::CostRunInputs inputs,
                                                costing::KsgSeams seams = costing::KsgSeams::standard())
    {
        // The driver works on the fixture's own state, so a test can fill state after making the
        // driver and look at it after the run.
        return std::make_unique<costing::CostDriver>(*tr, ui, state, totals, std::move(inputs), std::move(seams));
    }

    // The cost loop of a run, its errors passed on.
    static void costLoop(costing::CostDriver& d, const db::PackedRows& cursor)
    {
        costing::costLoop(d, cursor, costing::CostLoopErrors::Pass);
    }

    // Members are destroyed from the last to the first: the transaction goes before its
    // connection, and the directory object outlives both. Keep this order.
    TempDir dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
    ui::ScriptedUi ui;
    costing::CostingState state;
    common::ActTotals totals;
};

} // namespace quorin::test
