#pragma once

#include "checks/CheckCatalogue.h"
#include "platform/db/Statement.h"

namespace quorin::db {
class Transaction;
}

// The verdicts on one ward stay that the expertise database gives beside
// SP_PROVERKI: the oncology checks (SP_PROVERKI_ONCO) and the services of a
// stay (CHECK_MTLUSL).
namespace quorin::checks {

class OncologyChecks {
public:
    // Both statements are prepared on first use and kept for the object's
    // life, which must not outlast the transaction.
    explicit OncologyChecks(db::Transaction& expertise);

    // Asks SP_PROVERKI_ONCO about the row's stay and registers each verdict
    // (code 207) with its message, in the order of the verdicts and under
    // their date gates. Never marks the case blocking or soft.
    void checkOncology(RowCheck& check);

    // The first service row of CHECK_MTLUSL for the row's stay: a missing
    // code or number of services refuses the case; nothing is registered.
    void checkServices(RowCheck& check);

private:
    db::Statement proverkiOnco_;
    db::Statement checkMtlusl_;
};

// The rules for the catalogue; each makes its OncologyChecks on the first row
// it sees and keeps it for the stage's transaction.
RowRule oncologyChecksRule();
RowRule serviceCheckRule();

} // namespace quorin::checks
