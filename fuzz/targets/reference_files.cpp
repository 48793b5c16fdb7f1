// The reference files of a package (doctors, departments, drugs) as the
// import reads them: the document is parsed once and each reader walks it;
// a reader finds only the elements of its own kind.
#include "exchange/ReferenceFiles.h"
#include "platform/xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorin;
    try {
        const auto document =
            xml::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size), "reference.xml");
        (void)exchange::readEmployees(document);
        (void)exchange::readDepartments(document);
        (void)exchange::readHoldings(document);
    } catch (const xml::XmlError&) {
    }
    return 0;
}
