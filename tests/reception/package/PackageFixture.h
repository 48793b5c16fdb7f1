#pragma once

// A reception of a DBF package: a fresh expertise database with the
// hospital, the registry folder of the fixture, the office shared by the test
// binary for the accept mode's workbooks.

#include "../ReceptionFixture.h"
#include "DbfPackage.h"
#include "FirebirdDb.h"
#include "OfficeTestSupport.h"
#include "platform/db/Db.h"
#include "platform/xml/Document.h"
#include "platform/zip/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace quorin::test {

inline DateTime march(int day)
{
    return DateTime::fromDate(2021, 3, day);
}

struct PackageFixture : ReceptionFixture {
    std::filesystem::path dbPath = dir / "e.fdb";
    DbfPackage package = dbfPackage();
    std::unique_ptr<db::Connection> other; // a second workstation
    bool runChecks = true;                 // false: the checks leave the stored cases alone

    PackageFixture()
    {
        createExpertiseDb(dbPath);
        dm.setExpertiseDatabase(dbPath.string(), "SYSDBA", "");
        dm.ibdb()->connect();
        exec("insert into lpu (id, name, mcod, attach) values (7, 'ГБ1', '450001', 0)");
        request.curLpuId = 7;
        request.dPS = march(1);
        request.dPP = march(31);
        request.mode = common::Mode::Form;
    }

    std::filesystem::path folder() const { return request.folder; }

    void exec(const std::string& sql)
    {
        auto c = connect();
        db::Transaction tr(*c);
        db::Statement(tr, sql, "подготовка").execute();
        tr.commit();
    }

    // Rows as another connection sees them (what the run committed).
    std::vector<db::Row> rows(const std::string& sql)
    {
        if (!other)
            other = connect();
        db::Transaction tr(*other);
        return db::Statement(tr, sql, "проверка").all();
    }
    std::int64_t count(const std::string& sql) { return rows(sql).at(0).at(0).toInt(); }

    // Writes the package and runs the reception with the program's stages.
    void receive()
    {
        package.write(folder());
        receiveFolder();
    }
    // Runs the reception on the folder as it is.
    void receiveFolder()
    {
        auto ctx = packageContext();
        ctx->startOffice = [](reception::ReceptionContext& c) { c.office = &sharedOffice(); };
        if (!runChecks)
            ctx->stages.checks = [](reception::ReceptionContext&, reception::Half) {};
        reception::receiveReport(*ctx);
    }

    // The act's lines after its header.
    std::vector<std::string> actBody() const
    {
        const auto lines = readActLines(run.act.actFilePath);
        auto it = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.starts_with("База данных:"); });
        if (it == lines.end() || ++it == lines.end())
            return {};
        return {it + 1, lines.end()};
    }
    // The act's lines from `title` on, as many as `count`; none without it.
    std::vector<std::string> actSection(std::string_view title, std::size_t count) const
    {
        const auto act = readActLines(run.act.actFilePath);
        const auto from = std::find(act.begin(), act.end(), title);
        if (from == act.end())
            return {};
        return {from, from + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count), act.end() - from)};
    }
    bool actHasBanner() const
    {
        const auto lines = readActLines(run.act.actFilePath);
        return std::find(lines.begin(), lines.end(), "Текущие рассчёты осуществлялись на версиях: ") != lines.end();
    }

    // The first insurer's registry that a hospital's forming sent, unpacked.
    xml::Document formedRegistry() const
    {
        const auto zip = folder() / "ОМС_март2021" / "2778" / "HM450001S45001_2103101.zip";
        const zip::Archive archive = zip::Archive::open(zip);
        std::vector<std::size_t> all;
        for (const auto& entry : archive.entries())
            all.push_back(entry.index);
        const auto unpacked = dir.path() / "unpacked";
        std::filesystem::create_directories(unpacked);
        archive.extract(all, unpacked);
        return xml::Document::load(unpacked / "HM450001S45001_2103101.xml");
    }

private:
    std::unique_ptr<db::Connection> connect() const
    {
        auto c = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        c->connect();
        return c;
    }
};

// Cases 1001 to 1003 of a hospital discharged on 20 March, 1002 of Петров
// and 1003 of Сидоров with two stays, and the reference that converts them
// whole: the federal result and outcome of code 1, the stays' doctor, the
// federal profile 29 of bed profile 3. A test breaks what it lists.
inline void addThreeCases(PackageFixture& f)
{
    auto& cases = f.package["stacion.dbf"].rows;
    for (int id = 1; id <= 3; ++id)
        cases.push_back(localCase(id, march(20)));
    cases[1]["FAMILY"] = "Петров";
    cases[2]["FAMILY"] = "Сидоров";
    f.package["mtl.dbf"].rows = {wardStay(1, 1, march(10), march(20)), wardStay(2, 1, march(10), march(20)),
                                 wardStay(3, 1, march(10), march(15)), wardStay(3, 2, march(15), march(20))};
    for (const char* sql : {
             "insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')",
             "insert into result_fed (idrmp, old_result, datebeg) values (101, 1, '01.01.2011')",
             "insert into vrachi (emp_id, surname, name, patr_name) values ('E1', 'ПЕТРОВ', 'ПЕТР', 'ПЕТРОВИЧ')",
             "insert into lst_koiki (tip, oms, new_bed, datebeg) values (3, 1, 40, '01.01.2020')",
             "insert into fed_to_vidir (kod_old, kod_new) values (1, 29)",
             "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (40, 29, 3, '01.01.2020')",
         })
        f.exec(sql);
}

// A workbook of cells (row, column, text) saved as .xls through the office.
struct WorkbookCell {
    int row;
    int column;
    std::string text;
};
inline void writeWorkbook(const std::filesystem::path& path, const std::vector<WorkbookCell>& cells)
{
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    for (const auto& cell : cells)
        sheet.setValue(cell.row, cell.column, cell.text);
    book.saveAs(path);
}

} // namespace quorin::test
