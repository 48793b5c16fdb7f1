#pragma once

#include "FirebirdDb.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorin::test {

// A case of February 2021 at hospital 5 whose ward stays give no finding of
// their own: each stay starts on the day the one before it ends, its
// standard covers its diagnosis, its doctor and policy are given. Each case
// is a person of its own (born on 1 January of 1940 + its id).
struct CheckCase {
    int idIll = 0;
    int repn = 1;
    std::string nomib{};
    std::string family = "ИВАНОВ";
    int stays = 1;
    std::optional<double> sumMek{};
    double costSf = 500; // each stay's
    int oplat = 1;
};

// A fresh expertise database with hospital 5 (level "Г") and its insurers.
struct CheckDb {
    CheckDb()
    {
        createExpertiseDb(dir.path() / "expertise.fdb");
        connection = db::firebirdConnection({(dir.path() / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        exec("insert into lpu (id, name, mcod, urov) values (5, 'ЛПУ 5', '450005', 'Г')");
        exec("insert into smo (o_cod, o_terr, smocod, terr_okato) values ('2778', '1137', '45001', '37000')");
        // The standard of the cases' stays, for adults, licensed at every level.
        exec("insert into mes (kod, datefrom, nozolog, voz, ur_g, ur_r, ur_k) "
             "values ('3000001', '01.01.2000', 'I20.0', '0', '+', '+', '+')");
    }

    // The database goes with the test: committing is much quicker than
    // undoing what the test wrote.
    ~CheckDb()
    {
        try {
            tr->commit();
        } catch (...) {
        }
    }
    CheckDb(const CheckDb&) = delete;
    CheckDb& operator=(const CheckDb&) = delete;

    static DateTime day(int d, int m = 2, int y = 2021) { return DateTime::fromDate(y, m, d); }

    void exec(const std::string& sql, Params params = {}) { execSql(*tr, sql, params); }
    std::vector<db::Row> rows(const std::string& sql, Params params = {}) { return querySql(*tr, sql, params); }

    // A registry of February 2021 of hospital 5; XMLREP 1 unless it comes
    // from a DBF package.
    void addRegistry(int repn, const char* inogor = "0", int tipStac = 1, bool fromDbf = false)
    {
        std::optional<int> xmlrep;
        if (!fromDbf)
            xmlrep = 1;
        exec("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_end, pr_nov, xmlrep) "
             "values (:repn, 5, 1, :tip, :inogor, :b, :e, 1, :xmlrep)",
             {{"repn", repn}, {"tip", tipStac}, {"inogor", inogor}, {"b", day(1)}, {"e", day(28)}, {"xmlrep", xmlrep}});
    }

    void addCase(const CheckCase& c)
    {
        exec("insert into stacion (id_ill, repn, family, name, father, nomib, dr, pol, dokument, number, enp, vpolis, "
             "polis, smo, smo_ok, mcod, vozrast, vozrastm, in_stac, out_stac, sres_lechen, sishod_lece, sum_mek) "
             "values (:id, :repn, :family, 'ИВАН', 'ИВАНОВИЧ', :nomib, :dr, 1, 14, '3755310829000123', "
             "'3755310829000123', 3, '2778', '45001', '37000', '370001', 41, 500, :in_stac, :out_stac, 1, 1, :sum_mek)",
             {{"id", c.idIll}, {"repn", c.repn}, {"family", c.family}, {"nomib", c.nomib}, {"dr", day(1, 1, 1940 + c.idIll)},
              {"in_stac", day(1)}, {"out_stac", day(1 + 3 * c.stays)}, {"sum_mek", c.sumMek}});
        for (int i = 1; i <= c.stays; ++i)
            exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, profile, stac_diag, kod_mes, startd, finish, "
                 "stan_obsl, stan_lecen, kash_mes, res_lechen, ishod_lece, kuracia, extren, interrupt, vidmtl, "
                 "cost_sf, pr_fed, prvs, iddokt) values (:id, :id_ill, :repn, :nom, :oplat, 1, 'I20.0', '3000001', "
                 ":startd, :finish, 1, 1, 1, 1, 1, 1, 0, 0, 0, :cost_sf, 3, 76, '1')",
                 {{"id", c.idIll * 10 + i}, {"id_ill", c.idIll}, {"repn", c.repn}, {"nom", i}, {"oplat", c.oplat},
                  {"startd", day(1 + 3 * (i - 1))}, {"finish", day(1 + 3 * i)}, {"cost_sf", c.costSf}});
    }

    // Makes the checking procedure give the value in the column of the stay.
    void overlay(int idIll, int nomMtl, const std::string& column, db::Value value)
    {
        exec("update or insert into proverki_overlay (id_ill, nom_mtl, " + column +
                 ") values (:id, :nom, :value) matching (id_ill, nom_mtl)",
             {{"id", idIll}, {"nom", nomMtl}, {"value", std::move(value)}});
    }

    std::vector<db::Row> proverki(int repn1, int repn2 = 0)
    {
        return rows("select * from sp_proverki(:r1, :r2, 0, 0)", {{"r1", repn1}, {"r2", repn2}});
    }

    TempDir dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
};

} // namespace quorin::test
