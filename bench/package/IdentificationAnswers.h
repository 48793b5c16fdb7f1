#pragma once

// What the region's identification answers for the persons of a generated
// month, as SQL scripts for the example installation and its test: the
// identity database's answer (`ident`) for every case, and the central
// segment's (`PACIENT`) for every out-of-territory case. An answer is the
// person's as the registers know them: a case sent without its attachment
// code or with a malformed policy number meets the answer of its person all
// the same, and the checks find the registry's fault.

#include "RegistryPackage.h"

#include <cstdint>
#include <filesystem>

namespace quorin::bench {

// PostgreSQL; `mcod` is the hospital the persons are attached to.
void writeIdentityAnswers(const std::filesystem::path& file, const Month& month, std::int32_t mcod);

// Firebird, SQL dialect 3.
void writeCentralAnswers(const std::filesystem::path& file, const Month& month);

} // namespace quorin::bench
