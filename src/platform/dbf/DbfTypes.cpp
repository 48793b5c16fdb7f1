#include "platform/dbf/DbfTypes.h"

namespace quorin::dbf {

std::uint8_t languageDriverId(CodePage codePage)
{
    return codePage == CodePage::Cp866 ? 0x65 : 0xC9;
}

std::optional<CodePage> codePageOfLanguageDriver(std::uint8_t id)
{
    switch (id) {
    case 0x26: // Russian MS-DOS, as some dBase IV writers mark it
    case 0x65:
        return CodePage::Cp866;
    case 0xC9:
        return CodePage::Cp1251;
    default:
        return std::nullopt;
    }
}

} // namespace quorin::dbf
