#pragma once

#include <string>
#include <vector>

// The reference files a package carries beside its registry (EMP_LIST_,
// DEP_LIST_, HOLDING), written element by element as a hospital's program
// writes them.
namespace quorin::test {

// A UTF-8 XML document whose root `root` holds `body`.
std::string referenceDocument(const std::string& root, const std::string& body);

// One EMPLOYEE with every field filled; END_DATE only when given.
std::string doctor(const std::string& empId, const std::string& endDate = {}, const std::string& surname = "Сидоров",
                   bool withPatrName = true);

// One DEPARTMENT with its PROFILE_LIST in the given order.
std::string department(const std::string& code, const std::vector<int>& profiles, const std::string& name = "Хирургия",
                       const std::string& fromDate = "2020-01-01");

// One HOLDING; LATIN_NAME only when given.
std::string holding(const std::string& id, const std::string& name, const std::string& latin = {});

} // namespace quorin::test
