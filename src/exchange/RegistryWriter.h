#pragma once

#include "exchange/RegistryRecords.h"
#include "platform/xml/Document.h"

#include <filesystem>
#include <string>

namespace quorin::exchange {

// Writes one file pair of a registry: the personal-data file (PERS_LIST) and
// the case file (ZL_LIST). The constructor makes both documents with their
// declaration, root, ZGLV and SCHET up to KOL_KD; addCase appends one PERS and
// one ZAP; finish completes ZGLV/SD_Z, SCHET/PLAT and SCHET/SANK_MEK; save
// writes both files. Every element is written in the format's order with its
// presence rule. A date column that is no date throws XmlValueError.
class RegistryPairWriter {
public:
    RegistryPairWriter(RegistryContext context, PairHeader header);

    void addCase(const RegistryCase& registryCase);

    // `mekSum` is the MEK sum of the pair's cases (of the oncology cases for
    // the oncology pair), written at any installation but a hospital's when
    // it is above 0.
    void finish(Money mekSum);

    // Writes <folder>/<persFileName>.xml and <folder>/<caseFileName>.xml,
    // each whole or not at all. Throws xml::XmlError.
    void save(const std::filesystem::path& folder) const;

    const xml::Document& persDocument() const { return pers_; }
    const xml::Document& caseDocument() const { return cases_; }
    int recordCount() const { return records_; }

private:
    void appendPers(const RegistryCase& registryCase);
    void appendZap(const RegistryCase& registryCase);

    RegistryContext context_;
    PairHeader header_;
    xml::Document pers_;
    xml::Document cases_;
    xml::Node casesZglv_;
    xml::Node schet_;
    int records_ = 0;
    std::string lastInsurerCode_;
};

} // namespace quorin::exchange
