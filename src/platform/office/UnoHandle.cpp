#include "platform/office/UnoHandle.h"

#include <com/sun/star/uno/XInterface.hpp>

#include <utility>

namespace quorin::office::detail {

UnoHandle::UnoHandle(com::sun::star::uno::XInterface* object) noexcept : object_(object)
{
    if (object_)
        object_->acquire();
}

UnoHandle::UnoHandle(const UnoHandle& other) noexcept : UnoHandle(other.object_) {}

UnoHandle::UnoHandle(UnoHandle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}

UnoHandle& UnoHandle::operator=(UnoHandle other) noexcept
{
    std::swap(object_, other.object_);
    return *this;
}

UnoHandle::~UnoHandle()
{
    reset();
}

void UnoHandle::reset() noexcept
{
    // Releasing a proxy whose bridge is already gone is safe; it only drops
    // the local count.
    if (auto* object = std::exchange(object_, nullptr))
        object->release();
}

} // namespace quorin::office::detail
