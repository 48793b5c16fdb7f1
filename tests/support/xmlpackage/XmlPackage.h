#pragma once

// Received XML registry packages for tests, written by the registry writer
// itself: a test builds the cases it needs, may touch the written documents
// for what the writer never writes, and unpacks the package into a work
// folder as the exchange set-up leaves it.

#include "common/ExchangeState.h"
#include "exchange/RegistryRecords.h"
#include "platform/xml/Document.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorin::db {
class Transaction;
}

namespace quorin::test {

// The hospital that sends the packages: its registry code and LPU.ID.
inline constexpr std::int32_t packageMcod = 370001;
inline constexpr std::int64_t packageLpuId = 7;

// A ward stay of round-the-clock care from 3 to 12 March 2021.
exchange::WardStay packageStay(std::int64_t nomMtl);

// A case of one such stay in a registry of March 2021, insured by the first
// regional insurer (SMO 45001, ST_OKATO 37000), with its own ID_PAC.
exchange::RegistryCase packageCase(const std::string& idPac, const std::string& family);

// One file pair, written by exchange::RegistryPairWriter.
struct PackagePair {
    std::string persFileName; // without ".xml"
    std::string caseFileName;
    exchange::RegistryContext context; // the writer's: a hospital forming, March 2021
    int year = 2021;                   // of the invoice; it is dated the 2nd of the month after
    int month = 3;
    std::vector<exchange::RegistryCase> cases;
    // Runs on the written documents (their roots) before they are saved.
    std::function<void(const xml::Node& persRoot, const xml::Node& casesRoot)> edit;

    void save(const std::filesystem::path& folder) const;
};

// A recipient's package: its main pair and, unless a high-tech care package,
// an oncology pair (empty unless the test adds cases to it).
struct PackageRecipient {
    std::string partyCode; // "S45001", "S45002", "T45"
    common::PartyKind partyKind = common::PartyKind::Insurer;
    std::int32_t partyNo = 1;
    std::string zipName;   // also the unpacked folder's name
    std::string schetNumber = "7";
    std::int32_t schetCode = 12;
    DateTime schetDate = DateTime::fromDate(2021, 4, 2);
    PackagePair main;
    std::optional<PackagePair> onco;
};

// The package of the first (1) or second (2) regional insurer, or of the fund
// (the out-of-territory half), with its pairs named as the set-up names them,
// from the hospital of that registry code, for a month of March 2021 unless
// another is given.
PackageRecipient insurerRecipient(int insurer, std::int32_t mcod = packageMcod, int year = 2021, int month = 3);
PackageRecipient fundRecipient(std::int32_t mcod = packageMcod, int year = 2021, int month = 3);

// A received package from the hospital packageMcod.
struct ReceivedPackage {
    std::vector<PackageRecipient> recipients;
    // The registries the file-choice dialog left for each half.
    std::vector<common::StacType> localTypes{common::StacType::RoundTheClock};
    std::vector<common::StacType> inogTypes{common::StacType::RoundTheClock};

    // Writes every pair into <workDir>/temp/<zipName>/ and sets the sender,
    // recipients, file sets, registries and work folder of `exchange` as the
    // exchange set-up would.
    void unpack(const std::filesystem::path& workDir, common::ExchangeState& exchange) const;
};

// The rows of the expertise database that the import of such a package reads:
// the hospital (LPU 7, MCOD 370001), the insurers 45001 (policy code 2778)
// and 45002 (2779) of the home territory 37000 and 45005 of the territory
// 45000 (no policy code, region 1145), and the outcome 101 (old code 1) and
// result 101 (old code 3 to 2020, 4 from 2021). Not committed.
void addPackageReferences(db::Transaction& expertise);

// The child of `parent` named so, made when missing; its text set.
xml::Node setChild(const xml::Node& parent, std::string_view name, std::string_view text);

// The ZAP elements of a case file's root.
std::vector<xml::Node> records(const xml::Node& casesRoot);

} // namespace quorin::test
