#pragma once

#include "platform/db/Statement.h"

namespace quorin::db {
class Transaction;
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

// The councils (CONS), referrals (NAPR) and oncology data (the first ONK_SL,
// when it carries text) of one SL, under the case and the ward-stay number
// the stay will get. Nothing is committed; a value that does not convert
// (XmlValueError) or a failing procedure leaves as it is.
void loadStayOncology(const StayOncologyArgs& args);

} // namespace quorin::exchange
