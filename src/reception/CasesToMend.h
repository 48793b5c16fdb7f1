#pragma once

#include "platform/db/Row.h"
#include "reception/ActFile.h"

#include <functional>
#include <string>
#include <vector>

namespace quorin::reception {

// A section of a hospital's act naming the cases to mend before its registry
// is sent: `title`, then the error table with a row per case (history number,
// surname, what the case and its stays lack). `rows` are a row per stay in
// case order (ID_ILL), each with its case's NOMIB and FAMILY; `caseText` says
// what the case itself lacks, from its first row, and `stayText` what each
// stay lacks, both as sentences that end with ". ". Nothing is written
// without rows.
void writeCasesToMend(ActFile& act, const std::string& title, const std::vector<db::Row>& rows,
                      const std::function<std::string(const db::Row&)>& caseText,
                      const std::function<std::string(const db::Row&)>& stayText);

} // namespace quorin::reception
