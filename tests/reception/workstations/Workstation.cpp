// reception_workstation DATABASE FOLDER LPU_ID: one workstation of the fund
// accepting in "Принять" the packages of FOLDER from the hospital LPU_ID, as a
// person at the main button who confirms the file-choice dialog (without the
// identity database's look-ups), into the
// expertise database DATABASE (a file, or "host/port:file" on a server) with
// the login of ISC_USER and ISC_PASSWORD. Every run starts at the same moment
// (28 March 2021, 10:15), so that two workstations started together name
// their acts alike. Prints the act's path; ends with status 1, saying why,
// when the run showed a box or wrote no act.

#include "ConfirmingUi.h"

#include "common/DataModule.h"
#include "common/RunState.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "reception/CheckStage.h"
#include "reception/MainButton.h"
#include "reception/Reception.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace quorin;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

db::Row hospitalRow(db::Connection& expertise, long long id)
{
    db::Transaction tr(expertise, {db::Isolation::Default, true});
    db::Statement query(tr, "select * from lpu where id = :id", "workstation: hospital");
    return query.set("id", static_cast<std::int64_t>(id)).one();
}

int receive(const std::string& database, const std::string& folder, long long lpuId)
{
    common::TDM dm;
    dm.programVersion = "1.0.0";
    dm.setExpertiseDatabase(database, environment("ISC_USER"), environment("ISC_PASSWORD"));
    dm.connectIbdb();
    common::RunRequest request;
    request.role = common::Role::Fund;
    request.mode = common::Mode::Accept;
    request.yearText = "2021";
    request.month = 3;
    request.folder = folder;
    request.receptionDate = DateTime::fromDate(2021, 3, 28);
    request.hospital = hospitalRow(*dm.ibdb(), lpuId);
    request.mainButtonOffered = false;
    common::RunState run;
    ui::ScriptedUi script;
    bench::ConfirmingUi ui(script);
    os::IniFile ini("quorin.ini");

    reception::ReceptionContext ctx(request, run, dm, ui);
    ctx.iniFile = &ini;
    // No identity database here: the fund's look-ups of the insurance and
    // the COVID-19 register are left out of the checks.
    ctx.stages.checks = [](reception::ReceptionContext& c, reception::Half half) {
        auto stage = reception::checkStageOf(c);
        stage.rules.covidAndIdentification = nullptr;
        reception::checkHalf(stage, half);
    };
    ctx.now = [] { return DateTime::fromDateTime(2021, 3, 28, 10, 15, 7); };
    auto hooks = reception::MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    reception::bbQuorinClick(ctx, hooks);
    dm.disconnectAll();

    int status = 0;
    try {
        script.verify();
    } catch (const std::exception& e) {
        std::printf("the run talked to the user: %s\n", e.what());
        status = 1;
    }
    if (run.act.actFilePath.empty() || !fs::exists(run.act.actFilePath)) {
        std::printf("no act was written\n");
        status = 1;
    }
    std::printf("act %s\n", run.act.actFilePath.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: reception_workstation DATABASE FOLDER LPU_ID\n");
        return 2;
    }
    try {
        return receive(argv[1], argv[2], std::stoll(argv[3]));
    } catch (const std::exception& e) {
        std::printf("reception_workstation: %s\n", e.what());
        return 1;
    }
}
