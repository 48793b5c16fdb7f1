#pragma once

#include "CheckFixture.h"
#include "ReceptionFixture.h"
#include "checks/CheckCatalogue.h"
#include "checks/Findings.h"
#include "platform/ui/ScriptedUi.h"
#include "reception/CheckStage.h"

#include <string>
#include <vector>

namespace quorin::test {

// The checks of the fund accepting a February 2021 XML package over a fresh
// expertise database: one row's first-section checks with chosen rules, or
// the whole check stage of a half.
struct RowRuleRun : CheckDb {
    common::RunRequest request;
    common::RunState run;
    ui::ScriptedUi ui;
    reception::ActFile act;

    RowRuleRun()
    {
        request.role = common::Role::Fund;
        request.mode = common::Mode::Accept;
        request.yearText = "2021";
        request.month = 2;
        run.exchange.xmlExchange = true;
        run.exchange.sourceFormat = common::SourceFormat::Xml;
    }

    // A registry of the half, known to the run.
    void registry(int repn, reception::Half half)
    {
        addRegistry(repn, half == reception::Half::Local ? "0" : "1");
        common::rRepn entry;
        entry.repn = repn;
        (half == reception::Half::Local ? run.exchange.repnsLocal : run.exchange.repnsInog).push_back(entry);
    }

    // The first-section checks of each row of the registry, with only the
    // rules given and no case detail.
    void firstSection(int repn, checks::CheckHalf half, const checks::RowRules& rules, db::Connection* csBase = nullptr)
    {
        for (const auto& row : proverki(repn)) {
            run.checks.caseMessage.clear();
            run.checks.curCaseId = static_cast<std::int32_t>(row["ID_ILL"].toInt());
            checks::Findings findings(run.checks, request);
            checks::RowCheck check{.row = row,
                                   .detail = nullptr,
                                   .half = half,
                                   .findings = findings,
                                   .state = run.checks,
                                   .exchange = run.exchange,
                                   .request = request,
                                   .expertise = *tr,
                                   .halfRegistries = {repn},
                                   .hasVidmtl1 = [](std::int32_t) { return false; },
                                   .actLines = {},
                                   .csBase = csBase};
            checks::runFirstSectionChecks(check, rules);
        }
    }

    // The check stage of the half, with the central segment as given (and why
    // it could not be connected); the act.
    std::vector<std::string> checkStage(reception::Half half, bool csBaseConfigured = false,
                                        db::Connection* csBase = nullptr, const std::string& csBaseFailure = {})
    {
        act.create(dir.path() / "act.txt");
        reception::CheckStage stage{.request = request,
                                    .run = run,
                                    .expertise = *tr,
                                    .ui = ui,
                                    .act = act,
                                    .programVersion = "1.0.0"};
        stage.csBaseConfigured = csBaseConfigured;
        stage.csBase = csBase;
        stage.csBaseFailure = csBaseFailure;
        reception::checkHalf(stage, half);
        act.close();
        return readActLines(act.path());
    }

    // The texts registered with the code, in their order.
    std::vector<std::string> registered(checks::CheckErrorCode code) const
    {
        std::vector<std::string> texts;
        for (const auto& e : run.checks.checkErrors)
            if (e.errorCode == static_cast<std::int16_t>(code))
                texts.push_back(e.errorText);
        return texts;
    }

    std::int64_t count(const std::string& sql) { return rows(sql).at(0).at(0).toInt(); }
};

} // namespace quorin::test
