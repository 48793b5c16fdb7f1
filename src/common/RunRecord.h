#pragma once

#include "platform/db/Transaction.h"

#include <cstdint>
#include <vector>

namespace quorin::db {
class Connection;
}

// The record of the reception runs that are going (RUN_REGISTRIES): what a
// run whose process died left behind can be told from what a run on another
// workstation is still writing, and removed at the start of the next run.
namespace quorin::common {

// One run in the record: its own row, held locked by a transaction of the
// record's own while the run lives (the engine lets go of the lock when the
// connection dies), and a note of every registry number the run takes.
class RunRecord {
public:
    // Records a run on the expertise database. A database without the
    // record's table is a std::runtime_error naming the script that makes it.
    explicit RunRecord(db::Connection& expertise);
    // The run's own row goes. Notes that are left (neither kept nor removed)
    // tell the next run's start that this run died half way.
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // Notes a registry number the run has taken, in the transaction that
    // writes the registry's rows, so that the note is committed with the
    // first of them.
    void note(db::Transaction& t, std::int32_t repn) const;

    // The registry numbers the run has noted, as `t` sees them.
    std::vector<std::int32_t> registries(db::Transaction& t) const;
    // The numbers it has noted as far as it knows without asking the
    // database (for a message when the database cannot be asked): every note,
    // or once removeRegistries() has read them, the committed ones that were
    // written (have a registry row or a case).
    const std::vector<std::int32_t>& noted() const { return noted_; }

    // The run ends as its stages meant: the notes go in `t`, to be committed
    // with the run's last changes; the registries stay.
    void keepRegistries(db::Transaction& t) const;

    // The run ends early: what `t` has not committed is rolled back, then the
    // noted registries that have rows in the database are removed with all
    // their rows, and the notes with them, committed. Returns the numbers of
    // those registries. A failure leaves the notes for the next run's start.
    std::vector<std::int32_t> removeRegistries(db::Transaction& t) const;

    std::int32_t id() const { return id_; }

private:
    db::Connection& connection_;
    db::Transaction holder_; // keeps the run's own row locked
    std::int32_t id_ = 0;
    mutable std::vector<std::int32_t> noted_;
};

// A new registry number (GETREPN), noted in the run's record when there is one.
std::int32_t takeRegistryNumber(db::Transaction& t, const RunRecord* record);

// Removes, each run in a transaction of its own, the registries of the runs
// in the record whose own row can be locked (their connection is gone), and
// returns the numbers of those that had rows. A run whose row is locked goes
// on, here or on another workstation: its rows are left alone, and so is a
// run that cannot be cleared now.
std::vector<std::int32_t> removeDeadRuns(db::Connection& expertise);

// What became of a registry a run took: a run notes it still (it goes on, or
// died and is not cleared yet), it was kept, or it is gone.
enum class RegistryFate { Noted, Kept, Gone };
RegistryFate registryFate(db::Connection& expertise, std::int32_t repn);

// Removes the case rows of registry numbers that neither REPORTS nor the
// record knows (left by loads before the runs were recorded), and returns
// those numbers; nothing when they cannot be removed now. It looks at every
// registry number of the database once: a run that loads calls it.
std::vector<std::int32_t> removeCaseRowsOfNoRegistry(db::Connection& expertise);

} // namespace quorin::common
