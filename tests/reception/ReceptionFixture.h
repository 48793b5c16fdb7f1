#pragma once

#include "FirebirdDb.h"
#include "TestSupport.h"
#include "common/DataModule.h"
#include "platform/db/Db.h"
#include "platform/os/IniFile.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"
#include "reception/CheckStage.h"
#include "common/RunRecord.h"
#include "reception/MainButton.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::test {

// The line that a stage a test stands aside leaves in the act, so that a run
// still goes from its header to its end.
inline std::string standInLine(const std::string& stage)
{
    return "[" + stage + ": в этой версии программы не выполняется]";
}

// Writes it, into the act as it stands (the distribution comes after the act
// was closed and shown).
inline void writeStandInLine(reception::ReceptionContext& ctx, const std::string& stage)
{
    const bool wasClosed = !ctx.act.isOpen();
    if (wasClosed)
        ctx.act.reopen();
    ctx.act.writeLine(standInLine(stage));
    if (wasClosed)
        ctx.act.close();
}

// A request at a hospital's installation with one hospital row and a
// registry folder of its own, and a run context over it.
struct ReceptionFixture {
    TempDir dir;
    common::RunRequest request;
    common::TDM dm;
    common::RunState run;
    ui::ScriptedUi ui;
    std::unique_ptr<os::IniFile> iniFile;

    ReceptionFixture()
    {
        request.folder = (dir.path() / "registry").string();
        std::filesystem::create_directories(request.folder);
        request.yearText = "2021";
        request.month = 3;
        request.receptionDate = DateTime::fromDate(2021, 3, 5);
        request.mainButtonOffered = true;
        auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME", "NAME", "MCOD"});
        request.hospital =
            db::Row(columns, std::vector<db::Value>{7, "  ГБУЗ Городская больница №1 ", "ГБ1", "450001"});
        dm.programVersion = "1.0.0";
        iniFile = std::make_unique<os::IniFile>(dir.path() / "quorin.ini");
    }

    // A run context whose package stages stand aside (one act line each, no
    // database, no files), for the tests of the run's frame.
    std::unique_ptr<reception::ReceptionContext> context()
    {
        auto ctx = packageContext();
        using reception::ReceptionContext;
        ctx->stages.licences = [](ReceptionContext&) {};
        ctx->stages.packageChecks = [](ReceptionContext& c) {
            test::writeStandInLine(c, "Проверка пакета");
            return reception::StageResult::Continue;
        };
        ctx->stages.loadDbfLocalHalf = [](ReceptionContext& c) {
            test::writeStandInLine(c, "Загрузка данных (мест.)");
            return reception::StageResult::Continue;
        };
        ctx->stages.prepareDbfRegistry = [](ReceptionContext& c) {
            test::writeStandInLine(c, "Подготовка реестра к выгрузке в XML");
            return reception::StageResult::Continue;
        };
        ctx->stages.finalSummary = [](ReceptionContext& c) {
            c.ui.closeProgress();
            c.ui.restoreMainWindow();
            test::writeStandInLine(c, "Итоги акта");
            c.act.close();
        };
        return ctx;
    }

    // A run context with the program's own stages.
    std::unique_ptr<reception::ReceptionContext> packageContext()
    {
        auto ctx = std::make_unique<reception::ReceptionContext>(request, run, dm, ui);
        ctx->iniFile = iniFile.get();
        ctx->now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 5, 7); };
        // No identity database here: the fund's insurance identification and
        // COVID-19 register look-ups are left out of the checks.
        ctx->stages.checks = [](reception::ReceptionContext& c, reception::Half half) {
            auto stage = reception::checkStageOf(c);
            stage.rules.covidAndIdentification = nullptr;
            reception::checkHalf(stage, half);
        };
        return ctx;
    }
};

// FILE_OSH of the registries of an expertise database in number order, as a
// connection of its own sees them.
inline std::vector<std::string> storedActPaths(const std::filesystem::path& database)
{
    auto connection = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
    connection->connect();
    db::Transaction tr(*connection);
    std::vector<std::string> paths;
    for (const auto& row : db::Statement(tr, "select file_osh from reports order by repn", "t").all())
        paths.push_back(row["FILE_OSH"].toText());
    return paths;
}

// A run that exchanges XML registries on a fresh expertise database, whose
// import makes one registry per half (1 local, 2 out-of-territory) that
// stores the act's path and is noted as the run's, as the XML import does.
struct ExchangeRun : ReceptionFixture {
    std::filesystem::path database = dir / "e.fdb";

    ExchangeRun()
    {
        createExpertiseDb(database);
        dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
        dm.ibdb()->connect();
        run.exchange.xmlExchange = true;
        run.exchange.sourceFormat = common::SourceFormat::Xml;
        run.exchange.workDir = request.folder + "/";
        run.exchange.payKindFolder = "ОМС";
        std::filesystem::create_directories(std::filesystem::path(request.folder) / "temp");
    }
    void go()
    {
        auto ctx = context();
        ctx->stages.loadXmlRegistry = [](reception::ReceptionContext& c, reception::Half half) {
            const int repn = half == reception::Half::Local ? 1 : 2;
            db::Statement(c.expertise(), "insert into reports (repn, inogor, file_osh) values (:repn, :half, :act)", "t")
                .set("repn", repn)
                .set("half", half == reception::Half::Local ? "0" : "1")
                .set("act", c.run.act.actFilePath)
                .execute();
            if (c.runRecord)
                c.runRecord->note(c.expertise(), repn);
            return repn;
        };
        reception::receiveReport(*ctx);
    }
    std::vector<std::string> actPaths() const { return storedActPaths(database); }
};

// A file with its folders made as needed.
inline void putFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, bytes);
}

// The lines of a Windows-1251 CR LF text file, as UTF-8.
inline std::vector<std::string> readActLines(const std::filesystem::path& path)
{
    const std::string text = text::fromCp1251(readFile(path));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace quorin::test
