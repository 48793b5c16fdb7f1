#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <vector>

// Who exchanges registries with whom, and the registries of a run, as the
// exchange set-up finds them and the import, the output and the reception
// complete them.
namespace quorin::common {

// The kind of a party of an exchange.
enum class PartyKind : std::uint8_t {
    Unknown = 0,
    Hospital = 1,
    Insurer = 2,
    Fund = 3,
};

// The recipient codes of the file names and the numbering: the two regional
// insurers and the fund.
inline constexpr std::int32_t firstInsurerCode = 45001;
inline constexpr std::int32_t secondInsurerCode = 45002;
inline constexpr std::int32_t fundCode = 45;

// One package (file set): its name and its invoice header, and the names of
// the files it holds, without extension (empty: the package has no such file).
struct rFile {
    std::string zipName; // received: the package's file name; formed: its name without extension
    std::string schetNumber; // SCHET/NSCHET, "0" when empty
    std::int32_t schetCode = 0;
    DateTime schetDate;
    std::string persFileName;
    std::string caseFileName;
    std::string oncoPersFileName;
    std::string oncoCaseFileName;
};

// One recipient of a source's packages.
struct rAdresat {
    std::string partyCode; // as in the package name; empty in the fund's forming
    PartyKind partyKind = PartyKind::Unknown;
    std::int32_t partyNo = 0; // hospital: MCOD; insurer: 1 or 2; fund: 1 received, 3 formed
    std::string partyName;
    std::vector<rFile> fileSets;
};

// One source of packages.
struct rSender {
    std::string partyCode; // "M" + MCOD, "S45001", "S45002" or "T45"
    PartyKind partyKind = PartyKind::Unknown;
    std::int32_t partyNo = 0; // hospital: MCOD (also n of EMP_LIST_n.XML); insurer: 1 or 2; fund: 1
    std::int64_t lpuId = 0;   // the chosen hospital, for a source found in package names
    std::string partyName;
    std::vector<rAdresat> recipients;
};

// One recipient's numbering of a registry's files (a row of XML_FILES).
struct rSMOf {
    std::int32_t smoRecipientCode = 0; // 45001, 45002 or 45
    std::int32_t fileNum = 0;
    std::string schetNumber;
    std::int32_t schetCode = 0;
    DateTime schetDate;
};

// One registry of the run.
struct rRepn {
    std::int32_t repn = 0;                  // REPORTS.REPN; 0 until the import creates the row
    StacType registryStacType = StacType{0}; // no type: unticked in the file-choice dialog
    std::vector<rSMOf> smoFiles;
    Money invoiceSum;
    Money sumvOneSum;
};

} // namespace quorin::common
