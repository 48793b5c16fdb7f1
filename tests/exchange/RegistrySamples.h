#pragma once

// Registry records for the writer's tests: a case of one ward stay as a
// hospital registry holds it, and the run contexts it is written in.

#include "exchange/RegistryRecords.h"
#include "platform/xml/Document.h"

#include <string>
#include <vector>

namespace quorin::exchange::samples {

// The fund forming the registries of May 2021 (role 2).
RegistryContext fundForming();
// A hospital forming its out-of-territory registry (role 1).
RegistryContext hospitalForming();

PairHeader mainHeader();
PairHeader oncoHeader();

// A ward stay of round-the-clock care priced by a KSG, without medicines,
// services or coefficients.
WardStay plainStay(std::int64_t id, std::int64_t nomMtl);
// A case of one plain stay, insured by policy code 2778.
RegistryCase plainCase(std::int64_t idIll);

// The lines of the element as the file holds it (UTF-8, without line ends);
// children with the names in `leaveOut` are not written.
std::string elementText(const xml::Node& element, const std::vector<std::string>& leaveOut = {});

// The named section of tests/fixtures/exchange/registry-elements.txt.
std::string expectedElement(const std::string& name);

} // namespace quorin::exchange::samples
