#pragma once

#include "platform/core/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::xml {
class Document;
}

// The reference files a hospital's package carries beside its registry:
// doctors (EMP_LIST_<n>.XML), departments (DEP_LIST_<n>.XML) and drug names
// (HOLDING.XML). The readers only read; the import writes what they give.
namespace quorin::exchange {

struct ReferenceFilesArgs;

// An element of a reference file that cannot be read: its 0-based position
// among its like, its key as the file gives it ("" when missing) and why.
struct ReferenceElementError {
    std::size_t position = 0;
    std::string key;
    std::string text;
};

// The elements read, in file order, up to the first one that cannot be read
// (`error`); `elementCount` counts all of them, for the progress gauge.
template <class Row>
struct ReferenceList {
    std::vector<Row> rows;
    std::optional<ReferenceElementError> error;
    std::size_t elementCount = 0;
};

// One EMPLOYEE. The texts are trimmed, nullopt when the element is missing
// or empty; the numbers are what the comparison with a stored doctor reads
// (0 when missing).
struct rEmployee {
    std::string empId;
    std::optional<std::string> mdCode, surname, name, patrName, mcod;
    std::optional<std::int64_t> specCode, categoryCode;
    std::int64_t mcodNumber = 0, specNumber = 0, categoryNumber = 0;
    std::optional<DateTime> birthDate, startDate, endDate;
};

// One DEPARTMENT with the profiles of its PROFILE_LIST, in file order.
struct rDepartment {
    std::int64_t depCode = 0;
    std::optional<DateTime> fromDate, toDate;
    std::int64_t mcod = 0, type = 0;
    std::string name, address;
    std::vector<std::int64_t> profiles;
};

// One HOLDING: the drug's trade names.
struct rHolding {
    std::int64_t id = 0;
    std::string nameRus;
    std::optional<std::string> nameLatin;
    std::optional<std::int64_t> innId;
};

// The readers of a parsed document; an element without its key (EMP_ID,
// DEP_CODE, ID) or with a value that does not convert ends the list there.
ReferenceList<rEmployee> readEmployees(const xml::Document& document);
ReferenceList<rDepartment> readDepartments(const xml::Document& document);
ReferenceList<rHolding> readHoldings(const xml::Document& document);

// The same from a file's bytes; a document that does not parse throws
// xml::XmlError naming `sourceName` and the parser's line.
ReferenceList<rEmployee> parseEmployees(std::string_view bytes, const std::string& sourceName);
ReferenceList<rDepartment> parseDepartments(std::string_view bytes, const std::string& sourceName);
ReferenceList<rHolding> parseHoldings(std::string_view bytes, const std::string& sourceName);

// Loads the doctors, departments and drugs files of one recipient's package
// (each part only when its file is there, names compared without regard to
// case) and commits them: reference rows are shared and stay when the import
// ends early afterwards. Each list is written in a transaction of its own, so
// that another workstation writing the same rows at the same time is no error
// (the element waits for it and is tried again). After a part, the file is
// copied into the work folder unless a copy is there already, and the
// package's file deleted. A failure is shown in a message box and ends its
// part.
void loadReferenceFiles(const ReferenceFilesArgs& args);

} // namespace quorin::exchange
