#pragma once

#include "checks/Findings.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <string>
#include <string_view>

namespace quorin::db {
class Connection;
class Row;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::checks {

// OKATO code of the home insurance territory.
inline constexpr std::string_view homeOkato = "37000";

// The look-ups of the check stage in the identity database: the insurance
// identification answers and the COVID-19 register. One object serves a whole
// run, so its statements are prepared once; each look-up is a read-only,
// read-committed read that ends at once, so that no transaction stays open on
// the shared server between cases.
class Identification {
public:
    // `identity` is the data module's conPgIdentity; it is connected on first
    // use and must outlive this object.
    Identification(db::Connection& identity, ui::Ui& ui);
    Identification(const Identification&) = delete;
    Identification& operator=(const Identification&) = delete;

    // Compares a row of SP_PROVERKI with the latest identification answer for
    // exactly its admission and discharge dates, and registers what disagrees
    // for the case being checked. Acts only at the fund's installation and on
    // the row of the case's first ward stay. Errors of the identity database
    // pass to the caller and end the run.
    void checkInsurance(const db::Row& row, Findings& findings);

    // Whether the unified policy number is in the COVID-19 register. An error
    // is shown and ends the run (common::RunAborted): a failed look-up must not
    // count as "not found".
    bool isInCovidRegister(const std::string& enp);

private:
    // Connects the identity database when it is not; a server that cannot be
    // reached fails with a text that names the setting of the server.
    void connect();

    db::Connection& identity_;
    ui::Ui& ui_;
    db::Transaction tr_;
    db::Statement checkPolis_;
    db::Statement covid_;
};

} // namespace quorin::checks
