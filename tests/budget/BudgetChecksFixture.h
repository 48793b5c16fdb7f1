#pragma once

// The checks of a budget run over cases the test stores itself, as the load
// leaves them: registry 1 of hospital 7 (round-the-clock, March 2021), clean
// cases whose every procedure flag is "0", the reference rows their codes
// need (MES 3001000 and 6000000, MES_IT "IT1", the licence of profile 5).

#include "BudgetFixture.h"
#include "SqlHelpers.h"
#include "platform/db/Db.h"
#include "reception/Reception.h"
#include "platform/text/Utf8.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorin::test {

inline void storeSql(db::Transaction& tr, const std::string& sql, int id)
{
    db::Statement st(tr, sql, "test");
    if (!st.paramNames().empty())
        st.set("id", id);
    st.execute();
}

inline void storeReferenceRows(db::Transaction& tr)
{
    execSql(tr, "update lpu set urov = 'Г' where id = 7");
    execSql(tr, "insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_end) "
                "values (1, 7, 2, 1, '0', '2021-03-01', '2021-03-31')");
    execSql(tr, "insert into mes (kod, datefrom, dateto, srok, nozolog, voz, ur_g, ur_r, ur_k) "
                "values ('3001000', '2021-01-01', '2021-12-31', 10, 'I10-I15', '1', '+', '+', '+')");
    execSql(tr, "insert into mes (kod, datefrom, dateto, srok, nozolog, voz, ur_g, ur_r, ur_k) "
                "values ('6000000', '2021-01-01', null, 10, 'I10', '0', '+', '+', '+')");
    execSql(tr, "insert into mes_it (kod, datefrom, dateto, srok) values ('IT1', '2021-01-01', null, 3)");
    execSql(tr, "insert into pass_lpu (lpu_code, prof_code, tip_stac, mz, date_beg) values (7, 5, 1, 2, '2020-01-01')");
}

// A clean case of registry 1 (history number 1000 + id, ИВАНОВ ИВАН
// ИВАНОВИЧ) with `stays` budget ward stays of four days each, chained from
// 01.03.2021.
inline void storeCase(db::Transaction& tr, int id, int stays = 1)
{
    const DateTime in = DateTime::fromDate(2021, 3, 1);
    db::Statement c(tr,
                    "insert into stacion (id_ill, repn, family, name, father, pol, dr, dokument, number, polis, "
                    "raion, nomib, num_karta, in_stac, out_stac, sres_lechen, sishod_lece) values (:id, 1, "
                    "'ИВАНОВ', 'ИВАН', 'ИВАНОВИЧ', 1, '1980-05-01', 14, '123456', '2778', 'ЦЕНТР', :nomib, 1, "
                    ":in_stac, :out_stac, 1, 1)",
                    "test");
    c.set("id", id).set("nomib", std::to_string(1000 + id)).set("in_stac", in).set("out_stac", in.addDays(4 * stays));
    c.execute();
    db::Statement m(tr,
                    "insert into mtl (id_ill, repn, nom_mtl, oplat, profile, pr_oms, stac_diag, kod_mes, mes_acc1, "
                    "mes_acc2, mes_acc3, stan_obsl, stan_lecen, kash_mes, res_lechen, ishod_lece, kuracia, extren, "
                    "interrupt, intensiv, reanim, kod_mes_it, startd, finish, vidmtl) values (:id, 1, :nom, 2, 5, 5, "
                    "'I10', '3001000', '0', '0', '0', 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, '0', :startd, :finish, 0)",
                    "test");
    for (int nom = 1; nom <= stays; ++nom)
        m.set("id", id)
            .set("nom", nom)
            .set("startd", in.addDays(4 * (nom - 1)))
            .set("finish", in.addDays(4 * nom))
            .execute();
}

// A leave of the stay; an empty date is NULL.
inline void storeLeave(db::Transaction& tr, int id, int nom, std::optional<DateTime> nach, std::optional<DateTime> kon)
{
    db::Statement st(tr, "insert into otpusk (id_ill, repn, nom_mtl, nach, kon) values (:id, 1, :nom, :nach, :kon)",
                     "test");
    st.set("id", id).set("nom", nom).set("nach", nach).set("kon", kon);
    st.execute();
}

// The text right-aligned in `width` characters.
inline std::string right(const std::string& text, std::size_t width)
{
    const std::size_t n = text::characterCount(text);
    return std::string(n < width ? width - n : 0, ' ') + text;
}
// The text left-aligned in `width` characters.
inline std::string left(const std::string& text, std::size_t width)
{
    const std::size_t n = text::characterCount(text);
    return text + std::string(n < width ? width - n : 0, ' ');
}

// Lines of the act's error tables, written out independently.
inline std::vector<std::string> tableHead(const std::string& heading)
{
    const std::string rule(115, '-');
    return {heading, rule,
            "|       Ист.бол.|             Фамилия|     Сумма|Ошибка:                                                          |",
            rule};
}
inline std::string tableRow(const std::string& nomib, const std::string& family, const std::string& sum,
                            const std::string& slice)
{
    return "|" + right(nomib, 15) + "|" + right(family, 20) + "|" + right(sum, 10) + "|" + left(slice, 65) + "|";
}
inline std::string continuation(const std::string& slice)
{
    return tableRow("", "", "", slice);
}
inline std::vector<std::string> tableTotal(const std::string& sum)
{
    return {std::string(115, '-'), "|" + right("ИТОГО СУММА ", 36) + "|" + right(sum, 10) + "|", std::string(49, '-')};
}

inline const std::string kBlockingHeading =
    "Обнаружены ошибки, по которым прием реестра пролеченных больных не возможен:";
inline const std::string kNoBlocking = "Ошибки, по которым прием реестра пролеченных больных не возможен не обнаружены.";
inline const std::string kAdmissibleHeading =
    "Обнаружены ошибки, которые не повлияют на прием реестра пролеченных больных:";
inline const std::string kNoAdmissible = "Ошибки, которые не влияют на прием реестра пролеченных больных не обнаружены.";
inline const std::string kEntryHeading = "Обнаружены ошибки, допущенные при формировании базы пролеченных больных по "
                                         "программе \"Ветрокас\":";
inline const std::string kNoEntry = "Ошибки, допущенные при формировании базы пролеченных больных по программе "
                                    "\"Ветрокас\" не обнаружены.";

// The case's row and the continuation rows of its message, sliced by
// characters.
inline std::vector<std::string> caseRows(const std::string& nomib, const std::string& family, const std::string& sum,
                                         std::string_view message)
{
    std::vector<std::string> rows;
    do {
        const auto slice = text::firstCharacters(message, 65);
        rows.push_back(rows.empty() ? tableRow(nomib, family, sum, std::string(slice)) : continuation(std::string(slice)));
        message.remove_prefix(slice.size());
    } while (!message.empty());
    return rows;
}

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> lines;
    for (const auto& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

struct BudgetChecksFixture : BudgetFixture {
    bool actClean = true; // budgetActClean as the act summary found it

    // "Принять" with a register workbook of these cells (rows from 7: B the
    // history number, C the patient, N the sum).
    void acceptWithRegister(const std::vector<WorkbookCell>& cells)
    {
        acceptWithWorkbooks();
        std::filesystem::remove(folder() / "sreestr1.xls");
        writeWorkbook(folder() / "sreestr1.xls", cells);
    }

    // The run with a load that stores what `arrange` writes and commits it,
    // as the load does. The checks are the real ones between two marks: the
    // DBF tables' and the cost run's lines; the other stages stand aside.
    void receiveStored(const std::function<void(db::Transaction&)>& arrange)
    {
        addCase(1);
        stages.load = [arrange](budget::BudgetRun& run) {
            auto& tr = run.ctx.expertise();
            storeReferenceRows(tr);
            arrange(tr);
            tr.commit();
            auto& exchange = run.ctx.run.exchange;
            exchange.curRepn = exchange.repnLocal = run.state.repnPlanLocal = 1;
        };
        stages.expiringLicences = [](budget::BudgetRun&) {};
        stages.dbfCheckTables = [](budget::BudgetRun& run) {
            test::writeStandInLine(run.ctx, "Двойные записи и пересечения сроков госпитализации");
        };
        stages.costRun = [](budget::BudgetRun& run) { test::writeStandInLine(run.ctx, "Расчет стоимости лечения"); };
        stages.reconciliation = [](budget::BudgetRun&) {};
        stages.registers = [](budget::BudgetRun&) { return reception::StageResult::Continue; };
        stages.actSummary = [this](budget::BudgetRun& run) { actClean = run.state.budgetActClean; };
        receive();
    }

    // The act between the checks' start and the cost run's seam line.
    std::vector<std::string> checkSections() const
    {
        const auto body = actBody();
        const auto from = std::find(body.begin(), body.end(), standInLine("Двойные записи и пересечения сроков госпитализации"));
        const auto to = std::find(body.begin(), body.end(), standInLine("Расчет стоимости лечения"));
        return from == body.end() ? body : std::vector<std::string>(from + 1, to);
    }

    std::vector<std::int64_t> storedCases()
    {
        std::vector<std::int64_t> ids;
        for (const auto& row : rows("select id_ill from stacion union select id_ill from mtl order by 1"))
            ids.push_back(row.at(0).toInt());
        return ids;
    }
};

} // namespace quorin::test
