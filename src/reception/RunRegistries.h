#pragma once

#include "common/RunRecord.h"

#include <functional>
#include <optional>
#include <string>

namespace quorin::reception {

struct ReceptionContext;

// A reception run's registries in the record of the runs that are going,
// made once the act has its header (nothing without a connected database):
// a run that loads is refused first on a database without the person indexes
// (requirePersonIndexes); it is recorded next; then what runs that died left
// is removed, and case rows of no registry where the run loads, and the act
// says so; the stages note every registry number they take. Every end
// of the run but the one its stages mean removes the registries it has
// committed: nothing a user can take for a received registry is left by a run
// that failed, was stopped or was killed.
class RunRegistries {
public:
    explicit RunRegistries(ReceptionContext& ctx);
    // An end that keep() or abandon() has not dealt with is abandoned.
    ~RunRegistries();
    RunRegistries(const RunRegistries&) = delete;
    RunRegistries& operator=(const RunRegistries&) = delete;

    // The normal end: the registries stay. Their notes go in the run's
    // transaction, which the caller commits with the run's last changes.
    void keep();
    // An early end: what the run has not committed is rolled back and the
    // registries it has committed are removed, and what alsoOnAbandon() gave
    // is undone. The act gets a line that says which; the line is returned
    // for the run's box (empty when there was nothing to say).
    std::string abandon();
    // What else an early end undoes, with its words for the removal line
    // (empty: nothing to say); it runs once, when the run is abandoned, and
    // must not throw.
    void alsoOnAbandon(std::function<std::string()> undo) { undo_ = std::move(undo); }
    // An early end by the exception being handled (call it in a catch block):
    // abandon(), then `tidy` (what the run does on every early end; it must
    // not throw), and the exception goes on. A stop (common::RunAborted),
    // whose step has told the user why, goes on as it is after a box that
    // says which registries went; any other error goes on with that line
    // after its own text.
    [[noreturn]] void endByException(const std::function<void()>& tidy);

private:
    ReceptionContext& ctx_;
    // The registries' part of abandon(): its line, empty when none was noted.
    std::string removeRegistries();

    std::optional<common::RunRecord> record_;
    std::function<std::string()> undo_;
    bool ended_ = false;
};

} // namespace quorin::reception
