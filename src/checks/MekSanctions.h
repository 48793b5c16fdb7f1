#pragma once

#include "checks/CheckErrors.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"
#include "platform/db/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorin::db {
class Connection;
class Transaction;
}
namespace quorin::os {
class IniFile;
}
namespace quorin::ui {
class Ui;
}

namespace quorin::checks {

// Where the sanctions go: the run's expertise database transaction and, when
// the acts database is in use, its connection.
struct SanctionTarget {
    db::Transaction& expertise;
    db::Connection* acts = nullptr; // null or unused unless actsDbOn
    bool actsDbOn = false;
};

// The registry values of one call.
struct MekCall {
    std::string smo;          // insurer code as text
    std::int32_t repn = 0;    // registry number
    std::int32_t mcod = 0;    // hospital registry code
    DateTime reportDate;      // the registry's report date
    common::StacType stacType{}; // hospital type of the registry
    Money amount;             // the amount presented for the case
    std::int32_t errorType = 0; // MTL_ONCO_STATUS of the checked row; 0 from the cost run
};

// One sanction as the acts database's procedure sp_set_sank takes it.
struct SankRow {
    int uslOk = 0;               // the care-condition code of the case's registry
    std::int32_t idReport = 0;   // REPORTS.REPN
    DateTime dateReport;
    std::int32_t idCase = 0;     // STACION.ID_ILL
    std::int32_t mcod = 0;       // the hospital's registry code
    int smo = 0;                 // the insurer's recipient code (45001, 45002, 45)
    Money sSum;
    db::Value sumv;              // the amount presented
    Money sPenalty;
    int sTip = 1;
    int sOsn = 0;                // the reason code
    std::string sCom;            // cut to 250 characters
    int sIst = 1;
    int idAkt = -1;              // -1: no expert act
    int paramGroup = 0;
    int prNov = 1;
};

// Stores one sanction in a transaction of the acts database; its commit is
// the caller's.
void setSank(db::Transaction& acts, const SankRow& row);

// Turns the register's unwritten entries into MEK sanctions: the stays'
// costs reset to the invoiced ones (unless the entry keeps them, or a stay has
// no invoiced cost), the case's MEK sum, a MEK_CASES row and,
// with the acts database, one sp_set_sank call per entry. Only the fund
// accepting and a hospital forming write. A case's amount goes into S_SUM of
// the first sanction written for it, 0 into the rest. Database errors pass to
// the caller.
void saveMekSanctions(common::CheckState& state, const common::RunRequest& request, SanctionTarget target,
                      const MekCall& call);

// The second acts connection, built from AKTConStr of the settings file.
std::unique_ptr<db::Connection> setupActsConnection(const os::IniFile& settings);

// Whether the case, refused last month, was refused for exceeded volumes
// (a stored sanction with reason 62, 212 or 213). False unless the acts
// database is in use. A failure is shown and ends the run (common::RunAborted).
bool hasPlanRefusal(std::int32_t caseId, std::int32_t repn, int uslOk, DateTime reportDate, bool actsDbOn,
                    const os::IniFile& settings, ui::Ui& ui);

} // namespace quorin::checks
