/*
 * Supplies tests of prepareExchange() with a filled request, an exchange state, a scripted user
 * interface and a registry folder on disk. The constructor fills the request and creates the
 * folder; prepare() hands everything to the code under test, and unpacked() lists what is then in
 * the work folder. The database is optional and comes into being at the first call of database(),
 * so a test that needs one calls it before prepare(). choiceStates() turns a file choice request
 * into a short text that can be compared in one go.
 */
#pragma once

#include "ExchangePackages.h"
#include "FirebirdDb.h"
#include "TestSupport.h"
#include "exchange/ExchangeSetUp.h"
#include "platform/db/Db.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace quorin::test {

// The exchange set-up at an installation, in a registry folder of its own,
// for March 2021, the hospital 7 (MCOD 450001) chosen.
struct SetUpFixture {
    // Declared first and so destroyed last: the connection in ibdb goes before the folder that
    // holds its database file.
    TempDir dir;
    common::RunRequest request;
    common::ExchangeState exchange;
    ui::ScriptedUi ui;
    std::unique_ptr<db::Connection> ibdb;

    explicit SetUpFixture(common::Role role = common::Role::Fund, common::Mode mode = common::Mode::Accept)
    {
        request.role = role;
        request.mode = mode;
        request.month = 3;
        request.yearText = "2021";
        request.folder = (dir.path() / "registry").string();
        request.curLpuId = 7;
        auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "NAME", "MCOD"});
        request.hospital = db::Row(columns, std::vector<db::Value>{7, " ГБ1 ", "450001"});
        std::filesystem::create_directories(request.folder);
    }

    // An expertise database with the hospitals 7 (450001) and 8 (450002).
    db::Connection& database()
    {
        // Created once and then reused. The rows are committed before the reference is returned,
        // so that later transactions can see them.
        if (!ibdb) {
            createExpertiseDb(dir / "e.fdb");
            ibdb = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
            ibdb->connect();
            db::Transaction tr(*ibdb);
            for (const auto& [id, name, mcod] : std::vector<std::tuple<int, std::string, std::string>>{
                     {7, "ГБ1 ", "450001"}, {8, "ГБ2", "450002"}}) {
                db::Statement(tr, "insert into lpu (id, name, mcod) values (:id, :name, :mcod)", "t")
                    .set("id", id).set("name", name).set("mcod", mcod).execute();
                db::Statement(tr, "insert into lpu_mcod (lpu_id, mcod) values (:id, :mcod)", "t")
                    .set("id", id).set("mcod", mcod).execute();
            }
            tr.commit();
        }
        return *ibdb;
    }

    std::filesystem::path folder() const { return request.folder; }
    std::filesystem::path temp() const { return folder() / "temp"; }

    void prepare(exchange::ExchangeSetUp mode = exchange::ExchangeSetUp::Reception)
    {
        // The pointer is null unless database() was called before; the set-up then gets no
        // connection.
        exchange::prepareExchange(mode, request, exchange, ibdb.get(), ui);
    }

    // What the work folder holds, as "package/file" lines.
    std::vector<std::string> unpacked() const
    {
        std::vector<std::string> files;
        // The work folder must exist by now, or the iterator throws.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp()))
            if (!entry.is_directory())
                files.push_back(std::filesystem::relative(entry.path(), temp()).string());
        // Directory order is unspecified, so the list is sorted to be comparable.
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The ticks and enabled states of a request as one text: payment kinds,
// then types; "x" ticked, "o" enabled, "-" disabled ("!" ticked but disabled).
inline std::string choiceStates(const ui::FileChoiceRequest& request)
{
    // Payment kinds that are ticked and disabled, then types that are enabled, ticked but
    // disabled, and ticked, give "x- o!x". The blank is added even when a list is empty, so the
    // two groups stay apart.
    std::string states;
    const auto state = [](const ui::FileChoiceOption& o) {
        return o.checked ? (o.enabled ? 'x' : '!') : o.enabled ? 'o' : '-';
    };
    for (const auto& o : request.payKinds)
        states += state(o);
    states += ' ';
    for (const auto& o : request.stacTypes)
        states += state(o);
    return states;
}

} // namespace quorin::test
