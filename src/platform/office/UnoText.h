#pragma once

// Texts between the program (UTF-8) and UNO (OUString), and UNO exceptions
// turned into OfficeError. Included by the layer's .cpp files only; the UNO
// types are declared here, not defined.

#include "platform/office/OfficeError.h"

#include <string>
#include <string_view>

namespace rtl {
class OUString;
}
namespace com::sun::star::uno {
class Exception;
}

namespace quorin::office::detail {

std::string utf8(const rtl::OUString& text);
rtl::OUString ou(std::string_view text);
OfficeError failure(const std::string& what, const com::sun::star::uno::Exception& e);

} // namespace quorin::office::detail
