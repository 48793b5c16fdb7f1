#pragma once

#include "common/ExchangeState.h"
#include "common/RunRequest.h"
#include "platform/core/DateTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quorin::db {
class Transaction;
}

namespace quorin::exchange {

// Gives a registry loaded from a DBF package (the local half) what the XML
// output needs, and commits it:
// - the work folder "<workDir>temp" (workDir from the request's folder when
//   the exchange has none yet), and one folder per recipient below it;
// - `repnsLocal` holds exactly the registry, with one numbering per recipient;
// - `senders[0]` is the hospital, with one recipient per regional insurer of
//   the registry's cases (policy 2778, 2779) and one file set named after
//   the next file number; cases of any other insurer get no recipient;
// - the XML_FILES rows of the new numbers: file number, invoice number and
//   code one above the largest of the hospital, month and recipient
//   (101, "1" and 1 for the first);
// - NOVOR 0 where the case has no newborn code, the ward stay of every
//   operation, SP_CONV_DBFTOXML, and ONCO_SLUCH 1 on the cases with a "C"
//   diagnosis or an oncology row unless the registry is of high-tech care.
// A failure throws before the commit; the exchange lists are then unchanged.
void prepareDbfRegistry(db::Transaction& expertise, const common::RunRequest& request,
                        common::ExchangeState& exchange, std::int32_t repn);

// One ward stay, and one operation, of a case, for operationStays().
struct StaySpan {
    std::int64_t idIll = 0;
    int nomMtl = 0;
    std::optional<DateTime> start;
    std::optional<DateTime> finish;
    std::optional<std::int64_t> oplat; // MTL.OPLAT
};
struct OperationDate {
    std::int64_t id = 0;
    std::int64_t idIll = 0;
    std::optional<DateTime> date;
};

// The ward stay (NOM_MTL) of each operation that falls within one, by
// operation id. `stays` in case and stay order, `operations` in case, date
// and id order. A stay takes the operations from its start to the day before
// its end; its last day too when it is the case's last stay or one of
// high-tech care. So an operation on the day one stay ends and the next
// begins belongs to the next, unless a high-tech stay took it. An operation
// outside every stay is not listed.
std::map<std::int64_t, int> operationStays(const std::vector<StaySpan>& stays,
                                           const std::vector<OperationDate>& operations);

} // namespace quorin::exchange
