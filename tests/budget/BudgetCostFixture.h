#pragma once

// A budget registry written straight into a fresh expertise database, as the
// load and the checks leave it, for the cost run and the reconciliation; and
// a budget run's context over that database.

#include "../reception/ReceptionFixture.h"
#include "FirebirdDb.h"
#include "SqlHelpers.h"
#include "budget/BudgetRun.h"
#include "platform/db/Firebird.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorin::test {

inline DateTime day(int d, int m = 3, int y = 2021)
{
    return DateTime::fromDate(y, m, d);
}

// The budget tariff columns of MES, one per level and hospital kind.
inline const char* const kTariffColumns[] = {"COSTTOWNGB", "COSTTOWNSB", "COSTTOWNHB", "COSTRAYONGB", "COSTRAYONSB",
                                              "COSTRAYONHB", "COSTOBLGB",  "COSTOBLSB",  "COSTOBLHB"};

// One ward stay of a budget case; the defaults make an ordinary stay of bed
// profile 10 (OMS code 20) with standard "m1".
struct StaySpec {
    int id = 0;
    int nomMtl = 1;
    DateTime startd = day(1);
    DateTime finish = day(5);
    int profile = 10;
    int prOms = 20;
    std::string kodMes = "m1";
    int intensiv = 0;
    std::string kodMesIt = "";
    int ishod = 1;
    int resLechen = 1;
    int vidmtl = 0;
    int oplat = 2;
};

struct BudgetCostDb : ReceptionFixture {
    std::filesystem::path dbPath = dir / "e.fdb";
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
    int holidayCount = 0;

    BudgetCostDb()
    {
        createExpertiseDb(dbPath);
        connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        request.payKind = common::PaymentKind::Budget;
        request.curLpuId = 7;
        setPeriod(3, 2021);
        hospital(7, "Г", "");
        exec("insert into lst_koiki (tip, oms, datebeg) values (10, 20, :d)", {{"d", day(1, 1, 2000)}});
    }

    void exec(const std::string& sql, Params params = {}) { execSql(*tr, sql, params); }
    std::vector<db::Row> rows(const std::string& sql, Params params = {}) { return querySql(*tr, sql, params); }

    void setPeriod(int month, int year)
    {
        request.month = month;
        request.yearText = std::to_string(year);
        request.dPS = day(1, month, year);
        request.dPP = DateTime(DateTime::fromDate(month == 12 ? year + 1 : year, month % 12 + 1, 1).days() - 1);
    }

    // The hospital row of LPU and of the run's hospital list.
    void hospital(int id, const std::string& urov, const std::string& gs)
    {
        exec("insert into lpu (id, name, urov, gs) values (:id, :name, :urov, :gs)",
             {{"id", id}, {"name", "ГБ" + std::to_string(id)}, {"urov", urov}, {"gs", gs}});
        auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME", "NAME", "UROV", "GS"});
        request.hospital = db::Row(columns, std::vector<db::Value>{id, "ГБУЗ ГБ", "ГБ" + std::to_string(id), urov, gs});
        request.curLpuId = id;
    }

    // The registry of the run: hospital, type and period of the request.
    void registry(int repn, std::optional<double> sumSf = std::nullopt)
    {
        exec("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_end, sum_sf, see1, see2) "
             "values (:repn, :lpu, 2, :ts, '0', :b, :e, :sum_sf, 0, 0)",
             {{"repn", repn},
              {"lpu", request.curLpuId},
              {"ts", static_cast<int>(request.stacType)},
              {"b", request.dPS},
              {"e", request.dPP},
              {"sum_sf", sumSf}});
        run.exchange.curRepn = repn;
    }

    // A case of the run's registry with its stays.
    void addCase(int idIll, DateTime inStac, DateTime outStac, const std::vector<StaySpec>& stays, int kdf = 0)
    {
        exec("insert into stacion (id_ill, repn, family, name, father, dr, nomib, in_stac, out_stac, kdf) "
             "values (:id, :repn, 'ИВАНОВ', 'ИВАН', 'ИВАНОВИЧ', :dr, :nomib, :in_stac, :out_stac, :kdf)",
             {{"id", idIll},
              {"repn", run.exchange.curRepn},
              {"dr", day(1, 1, 1980)},
              {"nomib", std::to_string(idIll)},
              {"in_stac", inStac},
              {"out_stac", outStac},
              {"kdf", kdf}});
        for (const StaySpec& s : stays)
            exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, profile, pr_oms, kod_mes, intensiv, kod_mes_it, "
                 "ishod_lece, res_lechen, vidmtl, startd, finish) values (:id, :id_ill, :repn, :nom, :oplat, :profile, "
                 ":pr_oms, :kod_mes, :intensiv, :kod_mes_it, :ishod, :res, :vidmtl, :startd, :finish)",
                 {{"id", s.id},
                  {"id_ill", idIll},
                  {"repn", run.exchange.curRepn},
                  {"nom", s.nomMtl},
                  {"oplat", s.oplat},
                  {"profile", s.profile},
                  {"pr_oms", s.prOms},
                  {"kod_mes", s.kodMes},
                  {"intensiv", s.intensiv},
                  {"kod_mes_it", s.kodMesIt},
                  {"ishod", s.ishod},
                  {"res", s.resLechen},
                  {"vidmtl", s.vidmtl},
                  {"startd", s.startd},
                  {"finish", s.finish}});
    }

    // A standard with its norm and one tariff in every budget column.
    void mes(const std::string& kod, std::optional<int> srok, double tariff, DateTime from = day(1, 1, 2000),
             std::optional<DateTime> to = std::nullopt)
    {
        std::string columns, values;
        for (const char* column : kTariffColumns) {
            columns += std::string(", ") + column;
            values += ", :tariff";
        }
        exec("insert into mes (kod, datefrom, dateto, srok" + columns + ") values (:kod, :from, :to, :srok" + values +
                 ")",
             {{"kod", kod}, {"from", from}, {"to", to}, {"srok", srok}, {"tariff", tariff}});
    }

    // A licence of the hospital for day care at a polyclinic and a profile.
    void licence(int profile, DateTime from, DateTime to = day(31, 12, 2099))
    {
        exec("insert into pass_lpu (lpu_code, prof_code, tip_stac, mz, date_beg, date_end) "
             "values (:lpu, :prf, :ts, 2, :b, :e)",
             {{"lpu", request.curLpuId}, {"prf", profile}, {"ts", static_cast<int>(common::StacType::DayPolyclinic)},
              {"b", from}, {"e", to}});
    }

    void holidays(std::initializer_list<DateTime> days)
    {
        for (const DateTime d : days)
            exec("insert into holiday (id, holiday) values (:id, :d)", {{"id", ++holidayCount}, {"d", d}});
    }

    // A run's context over the database, its act in the test's folder.
    std::unique_ptr<reception::ReceptionContext> budgetContext()
    {
        auto ctx = packageContext();
        ctx->ibtr = tr.get();
        ctx->act.create(dir / "act.txt");
        return ctx;
    }
};

} // namespace quorin::test
