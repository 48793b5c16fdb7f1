/*
 * Sets up, in a temporary folder, a Firebird expertise database with committed reference rows, and
 * the request, exchange and act state an import runs on. A test fills `package`, calls unpack()
 * and then load() for each half, or loadBoth() for all of it. Each load builds a new import over
 * the same members and commits, so seen() and count(), which read over a second connection, find
 * its rows.
 */
#pragma once

// An expertise database with the insurers and reference rows the import
// reads, a received package to unpack into it, and the import's run around
// them.

#include "FirebirdDb.h"
#include "TestSupport.h"
#include "XmlPackage.h"
#include "exchange/XmlImport.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/ScriptedUi.h"

#include <memory>
#include <string>
#include <vector>

namespace quorin::test {

// Members are destroyed in reverse order, so the transaction ends before its connection goes, and
// the connection goes before the folder holding the database file.
struct ImportFixture {
    TempDir dir;
    std::unique_ptr<db::Connection> ibdb;
    std::unique_ptr<db::Transaction> tr;
    common::RunRequest request;
    common::ExchangeState exchange;
    common::ActState act;
    ui::ScriptedUi ui;
    std::vector<std::string> actLines;
    ReceivedPackage package;
    // While this is null, import() switches the acts database off.
    db::Connection* acts = nullptr;
    std::vector<int> repeatCalls; // the halves createRepeatReports was called for

    ImportFixture()
    {
        const auto path = dir.path() / "expertise.fdb";
        createExpertiseDb(path);
        ibdb = db::firebirdConnection({path.string(), "SYSDBA", "", 1});
        ibdb->connect();
        tr = std::make_unique<db::Transaction>(*ibdb);
        addPackageReferences(*tr);
        tr->commit();
        request.mode = common::Mode::Accept;
        request.role = common::Role::Fund;
        request.payKind = common::PaymentKind::Oms;
        request.month = 3;
        request.yearText = "2021";
        request.dPS = DateTime::fromDate(2021, 3, 1);
        request.dPP = DateTime::fromDate(2021, 3, 31);
        request.curLpuId = packageLpuId;
        act.actFilePath = (dir.path() / "act.txt").string();
        package.recipients = {insurerRecipient(1), fundRecipient()};
    }

    void run(const std::string& sql) { db::Statement(*tr, sql, "test").execute(); }

    exchange::XmlImport import()
    {
        // The callbacks capture `this`, so an import must not outlive the fixture it came from.
        exchange::XmlImport im{request, exchange, act, *tr, ui, [this](const std::vector<std::string>& lines) {
                                   actLines.insert(actLines.end(), lines.begin(), lines.end());
                               }};
        im.computerName = "workstation-number-one";
        im.acts = acts;
        im.actsDbOn = acts != nullptr;
        // Stands in for the real step: it notes the half and answers true, so no repeat reports
        // are made here.
        im.steps.createRepeatReports = [this](exchange::XmlImport&, exchange::PopulationHalf half) {
            repeatCalls.push_back(static_cast<int>(half));
            return true;
        };
        return im;
    }

    void unpack() { package.unpack(dir.path() / "work", exchange); }

    // Loads a half and commits as the reception does after it.
    std::int32_t load(exchange::PopulationHalf half)
    {
        auto im = import();
        std::int32_t repn = 0;
        exchange::loadXmlRegistry(im, half, repn);
        tr->commit();
        return repn;
    }

    // Unpacks the package, loads both halves.
    void loadBoth()
    {
        unpack();
        load(exchange::PopulationHalf::Local);
        load(exchange::PopulationHalf::Inog);
    }

    // Rows as another workstation sees them.
    std::vector<db::Row> seen(const std::string& sql)
    {
        // A separate connection sees committed rows only, which shows that the import's work was
        // really committed.
        auto other = db::firebirdConnection({(dir.path() / "expertise.fdb").string(), "SYSDBA", "", 1});
        other->connect();
        db::Transaction read(*other, {db::Isolation::ReadCommitted, true});
        return db::Statement(read, sql, "read").all();
    }
    std::int64_t count(const std::string& table) { return seen("select count(*) from " + table)[0].at(0).toInt(); }

    // Reads in the fixture's own transaction, so changes not yet committed are included.
    std::vector<db::Row> rows(const std::string& sql) { return db::Statement(*tr, sql, "read").all(); }
};

} // namespace quorin::test
