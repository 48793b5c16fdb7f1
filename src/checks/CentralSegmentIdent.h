#pragma once

#include "checks/CheckCatalogue.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace quorin::db {
class Connection;
}

// Identification of out-of-territory patients against the register of
// insured persons in the central segment database (table PACIENT).
namespace quorin::checks {

class CentralSegmentIdent {
public:
    // `csBase` is the data module's connected CS_base; it must outlive this
    // object. The look-up is prepared once; each case's read ends at once.
    explicit CentralSegmentIdent(db::Connection& csBase);

    // Looks the row's case up at its last ward stay and registers (code 210)
    // why the answers do not identify it; nothing when one does. Errors of
    // the central segment pass to the caller and end the run.
    void identify(RowCheck& check);

private:
    db::Transaction tr_;
    db::Statement qCheckIdent_;
};

// The rule for the catalogue: acts when the row carries a connected central
// segment, with one CentralSegmentIdent per connection.
RowRule centralIdentificationRule();

// The line the out-of-territory half's first section opens with when the
// central segment is configured but could not be connected.
inline constexpr const char* kCentralSegmentUnreachable =
    "Идентификация иногородних по базе центрального сегмента не проводилась: нет подключения к базе.";

} // namespace quorin::checks
