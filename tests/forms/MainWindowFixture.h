#pragma once

#include "FirebirdDb.h"
#include "TestSupport.h"
#include "common/DataModule.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "platform/ui/ScriptedUi.h"
#include "shell/forms/TfmQuorin.h"

#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorin::test {

// The main window started in a folder of its own: the settings file there,
// the machine-wide store in the folder too, and an expertise database with
// three hospitals and a few registries of March 2024.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::current_path(dir.path());
        if (const char* old = std::getenv("QUORIN_REGISTRY"))
            savedRegistry = old;
        setenv("QUORIN_REGISTRY", (dir / "registry.ini").c_str(), 1);
    }
    void TearDown() override
    {
        window.reset();
        std::filesystem::current_path(savedCwd);
        if (savedRegistry)
            setenv("QUORIN_REGISTRY", savedRegistry->c_str(), 1);
        else
            unsetenv("QUORIN_REGISTRY");
    }

    void setting(const std::string& key, const std::string& value)
    {
        os::IniFile(dir / "quorin.ini").writeText("Options", key, value);
    }

    // The database, named in the settings file; the list opens on March 2024.
    void createDatabase()
    {
        dbPath = dir / "expertise.fdb";
        createExpertiseDb(dbPath);
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        const char* const names[] = {"ГБ №1", "ГБ №2", "ЦРБ"};
        for (int id : {1, 2, 3})
            db::Statement(tr, "insert into lpu (id, name, mcod, dir) values (:id, :name, :mcod, :dir)", "ЛПУ")
                .set("id", id).set("name", names[id - 1]).set("mcod", "27000" + std::to_string(id))
                .set("dir", "GB" + std::to_string(id)).execute();
        // Hospital 1: one accepted local registry not uploaded; 2: uploaded.
        int repn = 0;
        for (auto [lpu, uploaded] : {std::pair{1, 0}, std::pair{2, 1}})
            db::Statement(tr,
                          "insert into reports (repn, lpu, inogor, see1, see2, uploaded, date_beg) "
                          "values (:repn, :lpu, '0', 1, 1, :uploaded, :dbeg)",
                          "реестр")
                .set("repn", ++repn).set("lpu", lpu).set("uploaded", uploaded)
                .set("dbeg", DateTime::fromDate(2024, 3, 1)).execute();
        tr.commit();
        connection->disconnect();
        setting("IBDBase", dbPath.string());
        setting("PrevMonth", "3");
    }

    // Creates the window and runs its creation handler; the year is set to
    // 2024 afterwards, as a user would.
    shell::TfmQuorin& createWindow(bool year2024 = true)
    {
        window = std::make_unique<shell::TfmQuorin>(dm, ui);
        window->FormCreate();
        if (year2024)
            window->seYear->setValue(2024);
        return *window;
    }

    // Counted through a connection of its own, as another workstation sees it.
    std::int64_t count(const std::string& sql)
    {
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        return db::Statement(tr, sql, "count").scalar().toInt();
    }

    TempDir dir;
    std::filesystem::path savedCwd = std::filesystem::current_path();
    std::optional<std::string> savedRegistry;
    std::filesystem::path dbPath;
    common::TDM dm;
    ui::ScriptedUi ui;
    std::unique_ptr<shell::TfmQuorin> window;
};

} // namespace quorin::test
