/*
 * Shows an untitled copy through an office that ends with the call.
 */
#include "platform/office/PrintWorkbook.h"

namespace quorin::office {

void printExcelFile(const std::filesystem::path& path, const OfficeOptions& options)
{
    Office office(options);
    office.openAsTemplate(path).show();
}

} // namespace quorin::office
