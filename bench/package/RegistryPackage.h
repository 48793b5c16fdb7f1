#pragma once

// A month of one hospital, made up for measuring the reception: as the XML
// registry packages of the two insurers and the fund's out-of-territory one,
// zipped as the hospital sends them, or as the DBF package of its
// round-the-clock care with the report's workbooks; and the reference data
// that prices every stay they hold. The same number of cases gives the same
// cases (and the same bytes of the XML packages).
//
// The month passes the checks as a real one does: every field a check asks
// for is filled. One case in kDefectEvery carries one deliberate defect, the
// kinds of Defect in turn, so that the act has a few findings of each.

#include "exchange/RegistryRecords.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::db {
class Connection;
}

namespace quorin::bench {

// What a case of the month carries on purpose.
enum class Defect {
    None,
    NoAttachmentCode,  // PACIENT/MCOD (stacion.dbf MCOD) empty: registered, code 210
    MalformedEnp,      // a single policy number of 15 digits: registered, code 207
    PresentedTwice,    // the case before it of the same recipient, again: both registered, code 222
    NoCuration,        // a stay without its curation category: registered, code 206 (refused out of territory)
};
inline constexpr std::size_t kDefectEvery = 50;

// What each defect is called in the benchmark's output.
std::string_view defectName(Defect defect);

// Where a case goes: the two regional insurers and the out-of-territory half.
enum class Recipient { First, Second, Fund };

struct MonthCase {
    exchange::RegistryCase c;
    Recipient to = Recipient::First;
    Defect defect = Defect::None;
};

struct PackageSize {
    std::size_t cases = 0;
    std::size_t stays = 0;
    std::size_t services = 0;
    std::size_t representatives = 0;
    std::size_t pricedWithEarlierStay = 0; // stays that continue the KSG of the stay before them
    std::size_t defects = 0;
};

// Who sends the packages (its patients are attached to it), and the
// reference files (name and bytes) each package carries beside its registry
// files. The month's cases are numbered from `firstCase`: the months of two
// hospitals numbered apart hold other persons.
struct PackageSender {
    std::int32_t mcod = 370001;
    std::vector<std::pair<std::string, std::string>> referenceFiles;
    std::size_t firstCase = 1;
};

// The hospital's LPU.ID and registry code, and the package's month.
inline constexpr long long packageLpuId = 7;
inline constexpr const char* packageMcod = "370001";
inline constexpr int packageYear = 2021;
inline constexpr int packageMonth = 3;

// The month a package is of. Every month has the same cases on the same days
// (a case that would end after a short month's last day is moved earlier),
// but other persons: the months of one database do not share their patients
// as a rule.
struct PackageMonth {
    int year = packageYear;
    int month = packageMonth;
};

struct Month {
    std::vector<MonthCase> cases;
    PackageSize size;
};

// The month of `cases` cases of the sender's hospital: round-the-clock care
// and day care, or round-the-clock care alone.
Month makeMonth(std::size_t cases, bool roundTheClockOnly = false, const PackageSender& sender = {},
                PackageMonth period = {});

// Writes the month's three XML packages into `folder`, named as the fund's
// masks find them.
PackageSize writeRegistryPackage(const std::filesystem::path& folder, std::size_t cases,
                                 const PackageSender& sender = {}, PackageMonth period = {});

// The unified policy number of the person of a case number, as the month
// gives it (before a defect changes it).
std::string enpOf(std::size_t number);

// Writes into a new expertise database what the reception of such a package
// reads: the hospital, the insurers, the plan and level of care of the
// package's year and of the two before and after it, the KSG rules and
// tariffs of every diagnosis the generator uses, and the holidays. Commits.
void addReferenceData(db::Connection& expertise);

// The budget standard (MES) of a round-the-clock diagnosis of the month: a
// code of round-the-clock care whose fourth digit is its age group (VOZ).
std::string budgetMesOf(std::string_view mkb);

// What the budget run of such a month reads besides addReferenceData: the
// hospital's budget licence for the stays' bed profile and round-the-clock
// care, and the budget standard of every round-the-clock diagnosis, covering
// it, with its norm and a tariff (which day care alone reads). Commits.
void addBudgetReferenceData(db::Connection& expertise);

// Another hospital with the plan of the first, for the packages it sends
// (PackageSender::mcod). Commits.
void addHospital(db::Connection& expertise, long long lpuId, std::int32_t mcod);

} // namespace quorin::bench
