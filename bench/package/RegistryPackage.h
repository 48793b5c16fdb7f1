#pragma once

// A month's XML registry package of one hospital, made up for measuring the
// reception: the two insurers' packages and the fund's out-of-territory one,
// zipped as the hospital sends them, and the reference data that prices
// every stay they hold. The same number of cases gives the same bytes.

#include <cstddef>
#include <filesystem>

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

// Writes the three packages of `cases` cases (March 2021, hospital MCOD
// 370001) into `folder`, named as the fund's masks find them.
PackageSize writeRegistryPackage(const std::filesystem::path& folder, std::size_t cases);

// Writes into a new expertise database what the reception of such a package
// reads: the hospital, the insurers, the plan and level of care, the KSG
// rules and tariffs of every diagnosis the generator uses, and the holidays.
// Commits.
void addReferenceData(db::Connection& expertise);

// The hospital's LPU.ID and registry code, and the package's month.
inline constexpr long long packageLpuId = 7;
inline constexpr const char* packageMcod = "370001";
inline constexpr int packageYear = 2021;
inline constexpr int packageMonth = 3;

} // namespace quorin::bench
