#pragma once

// The element builders behind RegistryPairWriter.

#include "exchange/RegistryRecords.h"
#include "exchange/XmlNodes.h"

#include <set>
#include <string>
#include <string_view>

namespace quorin::exchange::detail {

// An element written even when its text is empty.
inline xml::Node always(xml::Node parent, std::string_view name, std::string_view text = {})
{
    return addXmlElement(parent, name, text, {}, {}, true);
}

// An element left out when its text is empty.
inline xml::Node ifSet(xml::Node parent, std::string_view name, std::string_view text)
{
    return addXmlElement(parent, name, text);
}

// One element per non-empty piece of a ";"-separated column.
void appendList(xml::Node parent, std::string_view name, std::string_view list);

// The USL elements a case has written so far.
struct CaseServices {
    std::set<std::int64_t> operations;
    std::set<std::int64_t> services;
    int count = 0;
};

// "1" for round-the-clock care, else "2" and the hospital type ("22" ...).
std::string uslOk(const RegistryCase& registryCase);

// "0" for an adult, "1" for a child.
std::string det(const RegistryCase& registryCase);

// The Z_SL of a case, with its SL elements.
void appendCompletedCase(xml::Node zap, const RegistryContext& context, const RegistryCase& registryCase);

// One SL from a ward stay (`opener`) and the stays merged into it: `first`
// to `last`, the opener among them.
void appendStay(xml::Node zsl, const RegistryContext& context, const RegistryCase& registryCase,
                const WardStay& opener, std::vector<WardStay>::const_iterator first,
                std::vector<WardStay>::const_iterator last,
                CaseServices& written);

} // namespace quorin::exchange::detail
