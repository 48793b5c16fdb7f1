#pragma once

#include "platform/db/Statement.h"

#include <optional>
#include <utility>
#include <vector>

namespace quorin::db {
class Transaction;
}

namespace quorin::xml {
class Node;
}

namespace quorin::exchange {

struct StayOncologyArgs;

// The procedures that store the referrals and oncology data of the ward
// stays, prepared once per import and bound per row.
struct OncologyStatements {
    explicit OncologyStatements(db::Transaction& expertise);

    db::Statement direction;
    db::Statement oncology;
    db::Statement diagnostic;
    db::Statement decline;
    db::Statement service;
    db::Statement drug;
};

// The parameters of one insert or procedure call, by name, as read from the
// file; the keys that tie it to its case or its parent row are added when it
// is stored.
using OncologyParams = std::vector<std::pair<const char*, db::Value>>;

struct OncologyTreatment {
    OncologyParams service;
    std::vector<OncologyParams> injections; // one call per DATE_INJ of each LEK_PR
};

// What one SL says of its councils (CONS), referrals (NAPR) and oncology data
// (the first ONK_SL, when it carries text).
struct StayOncologyData {
    std::vector<OncologyParams> councils;
    std::vector<OncologyParams> referrals;
    std::optional<OncologyParams> oncology;
    std::vector<OncologyParams> diagnostics;
    std::vector<OncologyParams> refusals;
    std::vector<OncologyTreatment> treatments;
};

// Reads them; a value that does not convert is an XmlValueError.
StayOncologyData readStayOncology(const xml::Node& sl);

// Reads and stores them under the case and the ward-stay number the stay will
// get. Nothing is committed; a value that does not convert (XmlValueError) or
// a failing procedure leaves as it is, before anything of the stay's is stored
// in the first case.
void loadStayOncology(const StayOncologyArgs& args);

} // namespace quorin::exchange
