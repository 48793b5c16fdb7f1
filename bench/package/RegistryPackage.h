#pragma once

// A month's XML registry package of one hospital, made up for measuring the
// reception: the two insurers' packages and the fund's out-of-territory one,
// zipped as the hospital sends them, and the reference data that prices
// every stay they hold. The same number of cases gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorin::db {
class Connection;
}

namespace quorin::bench {

struct PackageSize {
    std::size_t cases = 0;
    std::size_t stays = 0;
    std::size_t services = 0;
    std::size_t representatives = 0;
};

// The hospital's LPU.ID and registry code, and the package's month.
inline constexpr long long packageLpuId = 7;
inline constexpr const char* packageMcod = "370001";

// Who sends the packages, and the reference files (name and bytes) each
// package carries beside its registry files.
struct PackageSender {
    std::int32_t mcod = 370001;
    std::vector<std::pair<std::string, std::string>> referenceFiles;
};

// Writes the three packages of `cases` cases (March 2021) into `folder`,
// named as the fund's masks find them.
PackageSize writeRegistryPackage(const std::filesystem::path& folder, std::size_t cases,
                                 const PackageSender& sender = {});

// Writes into a new expertise database what the reception of such a package
// reads: the hospital, the insurers, the plan and level of care, the KSG
// rules and tariffs of every diagnosis the generator uses, and the holidays.
// Commits.
void addReferenceData(db::Connection& expertise);

// Another hospital with the plan of the first, for the packages it sends
// (PackageSender::mcod). Commits.
void addHospital(db::Connection& expertise, long long lpuId, std::int32_t mcod);
inline constexpr int packageYear = 2021;
inline constexpr int packageMonth = 3;

} // namespace quorin::bench
