/*
 * Converts texts between UTF-8 and the UTF-16 strings of UNO, and joins a message with that of a
 * UNO exception into the OfficeError which the callers throw.
 */
#include "platform/office/UnoText.h"

#include <com/sun/star/uno/Exception.hpp>
#include <rtl/string.hxx>
#include <rtl/ustring.hxx>

namespace quorin::office::detail {

std::string utf8(const rtl::OUString& text)
{
    return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

rtl::OUString ou(std::string_view text)
{
    return rtl::OStringToOUString(rtl::OString(text.data(), text.size()), RTL_TEXTENCODING_UTF8);
}

OfficeError failure(const std::string& what, const com::sun::star::uno::Exception& e)
{
    return OfficeError(what + ": " + utf8(e.Message));
}

} // namespace quorin::office::detail
