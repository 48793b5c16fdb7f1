#pragma once

#include "checks/CheckErrors.h"
#include "common/CheckState.h"
#include "common/Choices.h"
#include "common/ReportPeriod.h"
#include "common/RunRequest.h"
#include "platform/core/DateTime.h"
#include "platform/db/PackedRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::db {
class Row;
class Transaction;
}
namespace quorin::dbf {
class LocalSql;
}

// Checks that compare a case with the other cases of the same person: in the
// received stacion.dbf (the package checks) and in the expertise database (the
// check stage).
namespace quorin::checks {

// Cases entered twice in stacion.dbf (same person, admission and discharge)
// among those discharged in the period, or, with outcome 6, dated in it:
// returns the act's section about them.
std::vector<std::string> checkDbfDoubles(dbf::LocalSql& package, const common::ReportPeriod& period);

// One stay of stacion.dbf, as the overlap check collects it.
struct TRec {
    std::string nomib;
    std::string family;
    std::string name;
    std::string father;
    std::string dr;      // dd.mm.yyyy
    std::int32_t tipStac = 0;
    std::string inStac;  // dd.mm.yyyy
    std::string outStac; // dd.mm.yyyy
    bool marked = false; // to be reported
};

// Stays of one person in stacion.dbf whose periods overlap (a discharge on the
// day of the next admission is none), among the stays of the period; only
// neighbours in the order of person and dates are compared. A person's stays
// are reported when one of them is of the run's hospital type. Returns the
// act's section.
std::vector<std::string> checkDbfOverlaps(dbf::LocalSql& package, const common::ReportPeriod& period,
                                          common::StacType stacType);

// The act's table of overlapping stays, which the budget run prints too with
// a wider history column (the history and the card number): overlapTableHead
// gives its opening line, a ruler and the column names; a ruler goes before
// each row and after the last.
struct OverlapTableRow {
    std::string_view history;
    std::string_view family;
    std::string_view name;
    std::string_view father;
    std::string_view birth;
    std::string_view tipStac;
    std::string_view admission;
    std::string_view discharge;
};
std::vector<std::string> overlapTableHead(std::size_t historyWidth);
std::string overlapTableRow(std::size_t historyWidth, const OverlapTableRow& row);
std::string overlapTableRuler(std::size_t historyWidth);

// The ward stay of a case that the check stage is checking (a row of the
// checking procedure).
struct CheckedStay {
    std::int32_t idIll = 0;
    std::int32_t nomMtl = 0;
    std::string family;
    std::string name;
    std::string father;
    std::string stacDiag; // main diagnosis of the stay
    std::optional<DateTime> dr;
    std::optional<DateTime> inStac;  // admission, date and time
    std::optional<DateTime> outStac; // discharge, date and time

    // From the columns ID_ILL, NOMMTL, FAMILY, NAME, FATHER, STAC_DIAG, DR,
    // DIN_STAC and DOUT_STAC.
    static CheckedStay fromCheckRow(const db::Row& row);
};

// The half's cases whose person had no other case without a MEK sum when
// the half's checks first asked, read for the whole half in one statement.
// The checks only give cases a MEK sum or delete them, so such a person has
// none later in the half either: the look-ups below need not ask for them.
class OtherCases {
public:
    OtherCases(db::Transaction& expertise, std::vector<std::int32_t> halfRegistries);

    // Whether the stay's person may have another case without a MEK sum:
    // false only for a case the half's read gave whose person, as the stay
    // gives it, had none.
    bool mayHave(const CheckedStay& stay);

private:
    void read();

    db::Transaction& expertise_;
    std::vector<std::int32_t> halfRegistries_;
    bool read_ = false;
    db::PackedRows alone_; // the case and its person
    std::vector<std::pair<std::int32_t, std::uint32_t>> positions_; // by case
    std::optional<db::PackedRows::Walk> walk_;
};

// Stays of the same person without a MEK sum in other registries that overlap
// the case: in accepted registries of the same period start of another
// hospital or hospital type, or in the registries of the run's half
// (halfRegistries). Each found ward stay adds "Пересечение сроков с №..." to
// caseMessage and makes the case blocking; the registry is named by the short
// words of its payment kind and hospital type (common/Choices.h). Asks
// otherCases first, where given.
void checkCrossRegistryOverlaps(db::Transaction& expertise, const std::vector<std::int32_t>& halfRegistries,
                                const CheckedStay& stay, common::CheckState& state, OtherCases* otherCases = nullptr);

// The same case (person, admission and discharge) presented again in the
// registries of the run's half, without a MEK sum: registered with code 222
// for each registry of a twin unless a priced service of the twin or of the
// stay excuses it; dialysis (N18.5) on either side excludes the pair. Returns
// the act's lines: a ruler when a twin was found. Asks otherCases first,
// where given.
std::vector<std::string> checkPaidEarlier(db::Transaction& expertise, const std::vector<std::int32_t>& halfRegistries,
                                          const CheckedStay& stay, common::CheckState& state,
                                          const common::RunRequest& request, OtherCases* otherCases = nullptr);

} // namespace quorin::checks
