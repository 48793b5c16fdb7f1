#pragma once

#include "common/LoadedCases.h"
#include "common/RunRequest.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"
#include "reception/ActFile.h"
#include "reception/Reception.h"

#include <optional>
#include <string>
#include <vector>

// The cases of a package that a load leaves out although they are of the
// run's hospital type, payment kind and population: the act names them after
// the load's lines, since the hospital's invoice may count them.
namespace quorin::reception {

// The table of the cases left out of the half's load; nothing when there are
// none.
void writeCasesLeftOut(ActFile& act, Half half, const std::vector<common::rCaseLeftOut>& cases);

// Why the DBF selection left out a case of stacion.dbf (a row of local SQL):
// "не загружен: " and the fields of the selection it lacks. Nullopt for a case
// of another period, which its own month's reception takes.
std::optional<std::string> dbfLeftOutReason(const db::Row& stacion, DateTime dPS, DateTime dPP);

// The cases of stacion.dbf of the run's hospital type with a ward stay of its
// payment kind, local or without a population, that the selection (its rows,
// `selected`) did not take, with their reasons.
std::vector<common::rCaseLeftOut> dbfCasesLeftOut(dbf::LocalSql& package, const common::RunRequest& request,
                                                  const std::vector<db::Row>& selected);

} // namespace quorin::reception
