#pragma once

// A counted reference to an object of the office, passed between the .cpp files
// of this folder without putting UNO types into headers. Each file turns it
// back into the typed reference it needs (a local query, no round trip).

namespace com::sun::star::uno {
class XInterface;
}

namespace quorin::office::detail {

class UnoHandle {
public:
    UnoHandle() noexcept = default;
    explicit UnoHandle(com::sun::star::uno::XInterface* object) noexcept;
    UnoHandle(const UnoHandle& other) noexcept;
    UnoHandle(UnoHandle&& other) noexcept;
    UnoHandle& operator=(UnoHandle other) noexcept;
    ~UnoHandle();

    com::sun::star::uno::XInterface* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    void reset() noexcept;

private:
    com::sun::star::uno::XInterface* object_ = nullptr;
};

} // namespace quorin::office::detail
