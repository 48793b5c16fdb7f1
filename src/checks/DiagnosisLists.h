#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Diagnosis codes (ICD-10: I20, I20.1, I20.15) against the lists of the
// reference data, and the diagnosis lists of a ward stay.
namespace quorin::checks {

// Whether the code belongs to a comma list of codes and code ranges, as the
// reference data writes them ("I10-I15,I20.1,F10.0-F19.9"). Marks "*" and "+"
// of the code are ignored; items are compared exactly, neither trimmed nor
// folded, and an item of no known form matches nothing. A range whose group
// numbers are not digits is the standard conversion error
// (std::invalid_argument).
bool diagInCodeList(std::string_view code, std::string_view list);

// One diagnosis of a stay's list.
struct rDiag {
    std::string diagCode;
    std::uint8_t diagType = 0; // 0 main, 22 and 23 secondary
};

// Splits a stay's diagnosis list ("I20.1,I10(22),E11(23)") at commas and
// blanks: an item without "(" is a main diagnosis, otherwise the code is the
// text before "(" and the type the two characters after it (not a number:
// std::invalid_argument). Empty items are skipped.
std::vector<rDiag> parseDiagList(std::string_view list);

// "основной", "сопутствующий", "осложнение" for 0, 22, 23; empty for others.
void diagTypeName(std::uint8_t type, std::string& name);

// The first code the list holds twice, worded as "Дублирующиеся диагнозы:
// I10(сопутствующий) и I10(осложнение)"; empty when no code repeats.
void findDuplicateDiags(std::string_view list, std::string& result);

} // namespace quorin::checks
