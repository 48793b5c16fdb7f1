#include "common/RunRecord.h"

#include "common/RegistryRemoval.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

#include <stdexcept>

namespace quorin::common {

namespace {

constexpr const char* kStep = "Учёт приёма";
constexpr const char* kHasRecord =
    "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'RUN_REGISTRIES'";
constexpr const char* kNewRun = "select cast(gen_id(GEN_RUN_REGISTRIES, 1) as integer) from RDB$DATABASE";
constexpr const char* kInsertRun = "insert into RUN_REGISTRIES (RUN_ID, REPN) values (:run, 0)";
// Firebird writes a new version of the row, and so locks it, even when no
// value changes.
constexpr const char* kHoldRun = "update RUN_REGISTRIES set REPN = REPN where RUN_ID = :run and REPN = 0";
constexpr const char* kDeleteRun = "delete from RUN_REGISTRIES where RUN_ID = :run and REPN = 0";
constexpr const char* kNote = "insert into RUN_REGISTRIES (RUN_ID, REPN) values (:run, :repn)";
constexpr const char* kNotes = "select REPN from RUN_REGISTRIES where RUN_ID = :run and REPN <> 0 order by REPN";
constexpr const char* kDeleteNotes = "delete from RUN_REGISTRIES where RUN_ID = :run and REPN <> 0";
constexpr const char* kGetRepn = "execute procedure GETREPN";
// A registry is written once it has its registry row or a case.
constexpr const char* kWritten =
    "select count(*) from RDB$DATABASE where exists (select 1 from REPORTS where REPN = :repn) "
    "or exists (select 1 from STACION where REPN = :repn)";

constexpr const char* kNoted = "select count(*) from RUN_REGISTRIES where REPN = :repn";
constexpr const char* kRecordedRuns = "select distinct RUN_ID from RUN_REGISTRIES order by RUN_ID";
// Takes every row of the run; a run that lives holds its own row, and this
// fails at once.
constexpr const char* kTakeRun = "update RUN_REGISTRIES set REPN = REPN where RUN_ID = :run";
constexpr const char* kDeleteRunRows = "delete from RUN_REGISTRIES where RUN_ID = :run";
constexpr const char* kOrphans = "select REPN from RUN_ORPHAN_REPNS";

// Nobody waits for a lock: a row that another run holds means that run lives.
constexpr db::TransactionOptions kNoWait{db::Isolation::ReadCommitted, false, true};

void requireRecordTable(db::Connection& expertise)
{
    db::Transaction t(expertise, {db::Isolation::ReadCommitted, true});
    if (db::Statement(t, kHasRecord, kStep).scalar().toInt() == 0)
        throw std::runtime_error("В базе экспертизы нет таблицы RUN_REGISTRIES, в которой приём отмечает свои "
                                 "реестры. Её создаёт сценарий sql/expertise/run_registries.sql программы.");
}

std::vector<std::int32_t> notedRegistries(db::Transaction& t, std::int32_t run)
{
    std::vector<std::int32_t> repns;
    for (const db::Row& row : db::Statement(t, kNotes, kStep).set("run", run).all())
        repns.push_back(static_cast<std::int32_t>(row["REPN"].toInt()));
    return repns;
}

// The registries of `repns` that were written.
std::vector<std::int32_t> writtenOf(db::Transaction& t, const std::vector<std::int32_t>& repns)
{
    std::vector<std::int32_t> written;
    db::Statement has(t, kWritten, kStep);
    for (const std::int32_t repn : repns)
        if (has.set("repn", repn).scalar().toInt() > 0)
            written.push_back(repn);
    return written;
}

// Removes the registries with their rows; the numbers of those that had any.
std::vector<std::int32_t> removeWithRows(db::Transaction& t, const std::vector<std::int32_t>& repns)
{
    std::vector<std::int32_t> removed;
    for (const std::int32_t repn : repns)
        if (deleteRegistryRows(t, repn) > 0)
            removed.push_back(repn);
    return removed;
}

// The registries of one run that died; none when it lives or cannot be
// cleared now.
std::vector<std::int32_t> removeDeadRun(db::Connection& expertise, std::int32_t run)
{
    db::Transaction t(expertise, kNoWait);
    try {
        db::Statement(t, kTakeRun, kStep).set("run", run).execute();
    } catch (const db::DbError&) {
        return {}; // it goes on
    }
    try {
        const auto removed = removeWithRows(t, notedRegistries(t, run));
        db::Statement(t, kDeleteRunRows, kStep).set("run", run).execute();
        t.commit();
        return removed;
    } catch (const db::DbError&) {
        return {}; // left for a later run
    }
}

} // namespace

RunRecord::RunRecord(db::Connection& expertise) : connection_(expertise), holder_(expertise, kNoWait)
{
    requireRecordTable(expertise);
    // Between the commit of the row and its lock another run's start may take
    // the run for dead and remove its row (it has no registries yet): then
    // the run is recorded anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            db::Transaction t(expertise);
            id_ = static_cast<std::int32_t>(db::Statement(t, kNewRun, kStep).scalar().toInt());
            db::Statement(t, kInsertRun, kStep).set("run", id_).execute();
            t.commit();
        }
        try {
            if (db::Statement(holder_, kHoldRun, kStep).set("run", id_).execute() == 1)
                return;
        } catch (const db::DbError&) {
            // another run's start holds the row for a moment
        }
        holder_.rollback();
    }
    throw std::runtime_error("Не удалось отметить приём в таблице RUN_REGISTRIES базы экспертизы.");
}

RunRecord::~RunRecord()
{
    try {
        db::Statement(holder_, kDeleteRun, kStep).set("run", id_).execute();
        holder_.commit();
    } catch (const std::exception&) {
        // The row, no longer held, tells the next run's start what is left.
    }
}

void RunRecord::note(db::Transaction& t, std::int32_t repn) const
{
    db::Statement(t, kNote, kStep).set("run", id_).set("repn", repn).execute();
    noted_.push_back(repn);
}

std::vector<std::int32_t> RunRecord::registries(db::Transaction& t) const
{
    return notedRegistries(t, id_);
}

void RunRecord::keepRegistries(db::Transaction& t) const
{
    db::Statement(t, kDeleteNotes, kStep).set("run", id_).execute();
}

std::vector<std::int32_t> RunRecord::removeRegistries(db::Transaction& t) const
{
    t.rollback();
    // A number noted with another registry's rows (the XML import takes the
    // numbers of a half at once) may never have been written: should the
    // removal fail, the line that names what stays names none of those.
    noted_ = writtenOf(t, notedRegistries(t, id_));
    const auto removed = removeWithRows(t, noted_);
    db::Statement(t, kDeleteNotes, kStep).set("run", id_).execute();
    t.commit();
    return removed;
}

std::int32_t takeRegistryNumber(db::Transaction& t, const RunRecord* record)
{
    const auto repn = static_cast<std::int32_t>(db::Statement(t, kGetRepn, "Номер реестра").one()["RREPN"].toInt());
    if (record)
        record->note(t, repn);
    return repn;
}

std::vector<std::int32_t> removeDeadRuns(db::Connection& expertise)
{
    std::vector<std::int32_t> runs;
    {
        db::Transaction t(expertise, {db::Isolation::ReadCommitted, true});
        for (const db::Row& row : db::Statement(t, kRecordedRuns, kStep).all())
            runs.push_back(static_cast<std::int32_t>(row["RUN_ID"].toInt()));
    }
    std::vector<std::int32_t> removed;
    for (const std::int32_t run : runs)
        for (const std::int32_t repn : removeDeadRun(expertise, run))
            removed.push_back(repn);
    return removed;
}

RegistryFate registryFate(db::Connection& expertise, std::int32_t repn)
{
    db::Transaction t(expertise, {db::Isolation::ReadCommitted, true});
    if (db::Statement(t, kNoted, kStep).set("repn", repn).scalar().toInt() > 0)
        return RegistryFate::Noted;
    if (db::Statement(t, kWritten, kStep).set("repn", repn).scalar().toInt() > 0)
        return RegistryFate::Kept;
    return RegistryFate::Gone;
}

std::vector<std::int32_t> removeCaseRowsOfNoRegistry(db::Connection& expertise)
{
    // One snapshot: a run that commits its cases commits their note with them.
    db::Transaction t(expertise, {db::Isolation::Snapshot, false, true});
    try {
        std::vector<std::int32_t> orphans;
        for (const db::Row& row : db::Statement(t, kOrphans, kStep).all())
            orphans.push_back(static_cast<std::int32_t>(row["REPN"].toInt()));
        for (const std::int32_t repn : orphans)
            deleteRegistryRows(t, repn);
        t.commit();
        return orphans;
    } catch (const db::DbError&) {
        return {}; // left for a later run
    }
}

} // namespace quorin::common
