#pragma once

#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "reception/CostRun.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorin::test {

// A ward stay of February 2021 with its case, as the XML import leaves them:
// what the hospital submitted is COST_SF and the case's entry of `patients`.
struct CaseSpec {
    int idIll = 0;
    int repn = 1;
    std::string nomib{};
    std::string family = "ИВАНОВ";
    std::string name = "ИВАН";
    std::string father = "ИВАНОВИЧ";
    double submitted = 10000; // SUM_M
    double ocncost = 10000;   // the cost as loaded
    int kdIn = 10;
    int profilBed = 40;       // 41 has no plan
    std::optional<double> sumMek{};
    std::string smo = "45001";
    std::optional<int> idcase{};
};

// A fresh expertise database in which one rule prices a ten-day stay of
// diagnosis I20.0 at hospital 5 (profile 40, 2021) at 10000 roubles, the
// run's state at the fund accepting an XML package of February 2021, and
// the act the stage writes.
struct CostRunDb {
    CostRunDb()
    {
        createExpertiseDb(dir.path() / "expertise.fdb");
        connection = db::firebirdConnection({(dir.path() / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        exec("alter table spr_ksg_cost add UR2 double precision");
        tr->commit();
        exec("insert into lpu (id, name, mcod, fed_lpu) values (5, 'ЛПУ 5', '450005', 0)");
        exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (1, 5, 1, 1, 40, 2021, 10)");
        exec("insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', :d)", {{"d", day(1, 1, 2020)}});
        exec("insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
             "values ('st1', 1, 5, 0, 1, 0, 0, 0, :d)", {{"d", day(1, 1, 2019)}});
        exec("insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (1, 'st1', 1, :d, 10000)", {{"d", day(1, 1, 2019)}});
        exec("insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (2, 'st1', 1, 'I20.0', :d)",
             {{"d", day(1, 1, 2019)}});

        request.role = common::Role::Fund;
        request.mode = common::Mode::Accept;
        request.payKind = common::PaymentKind::Oms;
        request.curLpuId = 5;
        request.yearText = "2021";
        request.month = 2;
        request.dPS = day(1, 2, 2021);
        request.dPP = day(28, 2, 2021);
        run.exchange.xmlExchange = true;
        run.exchange.sourceFormat = common::SourceFormat::Xml;
        run.act.fileVersions = "2.1/15";
        run.act.calcVersions = "1.0.0/7";
        act.create(dir.path() / "act.txt");
    }

    static DateTime day(int d, int m, int y) { return DateTime::fromDate(y, m, d); }

    void exec(const std::string& sql, Params params = {}) { execSql(*tr, sql, params); }
    std::vector<db::Row> rows(const std::string& sql, Params params = {}) { return querySql(*tr, sql, params); }

    // A registry of hospital 5, round-the-clock care paid by ОМС, February
    // 2021, of the half ("0" local, "1" out-of-territory), added to the
    // half's list of the run with the invoice the import counted.
    void addRegistry(int repn, const char* inogor, double sumSf, double sumvOne = 0, int prNov = 1)
    {
        exec("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_end, pr_nov, sum_sf, see1, see2) "
             "values (:repn, 5, 1, 1, :inogor, :b, :e, :pr_nov, :sum_sf, 0, 0)",
             {{"repn", repn}, {"inogor", inogor}, {"b", day(1, 2, 2021)}, {"e", day(28, 2, 2021)},
              {"pr_nov", prNov}, {"sum_sf", sumSf}});
        common::rRepn entry;
        entry.repn = repn;
        entry.registryStacType = common::StacType::RoundTheClock;
        entry.invoiceSum = Money::fromDouble(sumSf);
        entry.sumvOneSum = Money::fromDouble(sumvOne);
        (std::string(inogor) == "0" ? run.exchange.repnsLocal : run.exchange.repnsInog).push_back(entry);
        run.exchange.curRepn = repn;
    }

    // The case with one ward stay (id idIll * 10 + 1), and its entry of
    // the loaded cases.
    void addCase(const CaseSpec& c)
    {
        exec("insert into stacion (id_ill, repn, idcase, family, name, father, nomib, out_stac, sum_mek, oplat, dr, "
             "vozrast, pol, smo) values (:id, :repn, :idcase, :family, :name, :father, :nomib, :out, :sum_mek, 1, :dr, "
             "41, 1, :smo)",
             {{"id", c.idIll}, {"repn", c.repn}, {"idcase", c.idcase}, {"family", c.family}, {"name", c.name},
              {"father", c.father}, {"nomib", c.nomib}, {"out", day(10, 2, 2021)}, {"sum_mek", c.sumMek},
              {"dr", day(1, 1, 1980)}, {"smo", c.smo}});
        exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, profile, profil_bed, stac_diag, startd, finish, "
             "pr_oms, cost_sf, ocncost, kd_in) values (:id, :id_ill, :repn, 1, 1, 1, :bed, 'I20.0', :startd, :finish, "
             "1, :cost_sf, :ocncost, :kd_in)",
             {{"id", c.idIll * 10 + 1}, {"id_ill", c.idIll}, {"repn", c.repn}, {"bed", c.profilBed},
              {"startd", day(31, 1, 2021)}, {"finish", day(10, 2, 2021)}, {"cost_sf", c.submitted},
              {"ocncost", c.ocncost}, {"kd_in", c.kdIn}});
        common::oPacient patient;
        patient.idIll = c.idIll;
        patient.nhistory = c.nomib;
        patient.wardStays.push_back({1, Money::fromDouble(c.submitted), 0.0});
        run.exchange.patients.push_back(patient);
    }

    // Five cases of local registry 1: one priced as submitted, one submitted
    // above its price with a bed day less, one with MEK sums already, and two
    // whose bed profile has no plan and which were loaded at zero cost.
    void addLocalRegistry()
    {
        addRegistry(1, "0", 36000.5, 500);
        addCase({.idIll = 1, .nomib = "101"});
        addCase({.idIll = 2, .nomib = "102", .family = "ПЕТРОВ", .name = "ПЁТР", .father = "ПЕТРОВИЧ",
                 .submitted = 12000.5, .ocncost = 12000.5, .kdIn = 9});
        addCase({.idIll = 3, .nomib = "103", .submitted = 9000, .ocncost = 9000, .sumMek = 500});
        addCase({.idIll = 4, .nomib = "104", .family = "СИДОРОВА", .name = "АННА", .father = "СЕРГЕЕВНА",
                 .submitted = 5000, .ocncost = 0, .profilBed = 41, .smo = "45002"});
        // Submitted at zero and without a plan: never compared.
        addCase({.idIll = 7, .nomib = "107", .family = "КУЗНЕЦОВ", .name = "ОЛЕГ", .father = "ИГОРЕВИЧ",
                 .submitted = 0, .ocncost = 0, .profilBed = 41});
        exec("update mtl set calc_comment = 'нет КСГ' where id in (41, 71)");
    }

    reception::CostStage stage()
    {
        return {.request = request, .run = run, .expertise = *tr, .ui = ui, .act = act, .reopenHospitalList = {}};
    }
    // The lines the stage wrote.
    std::vector<std::string> actLines()
    {
        act.close();
        return readActLines(dir.path() / "act.txt");
    }
    double mtlCost(int id)
    {
        return rows("select ocncost from mtl where id = :id", {{"id", id}}).at(0)["OCNCOST"].doubleOr(-1);
    }

    TempDir dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
    common::RunRequest request;
    common::RunState run;
    ui::ScriptedUi ui;
    reception::ActFile act;
};

} // namespace quorin::test
