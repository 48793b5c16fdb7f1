#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Row;
}

// What the out-of-territory check finds in one case of a DBF package: the
// rows are those of stacion.dbf, mtl.dbf and parents.dbf as local SQL reads
// them. Numbers are read as integers (an empty field counts 0); a text is
// blank when it is empty after trimming. Each finding is its message, which
// the protocol puts after the patient label.
namespace quorin::checks {

// "ИВАНОВ П.С. (№ ист.бол. 123)": the upper-cased family name and initials
// of the case's FAMILY, NAME and FATHER, and its NOMIB.
std::string ingPatientLabel(const db::Row& caseRow);

// The findings of one ward stay, in the protocol's order; a stay whose VIDMTL
// is not 0 is not checked. caseStacType is the case's TIP_STAC, hospitalLevel
// the chosen hospital's UROV.
std::vector<std::string> ingStayFindings(const db::Row& stay, int caseStacType, std::string_view hospitalLevel);

// The findings of the case itself, in the protocol's order. lastStay is the
// last of its ward stays (none when it has none), representative its first
// row of parents.dbf (none when it has none).
std::vector<std::string> ingCaseFindings(const db::Row& caseRow, const db::Row* lastStay,
                                         const db::Row* representative);

} // namespace quorin::checks
