#pragma once

#include <filesystem>
#include <string>

namespace quorin::test {

// The checkout's root (for sql/ and fixtures/).
std::filesystem::path sourceDir();

// A fresh folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// libpq connection text of the throwaway PostgreSQL that scripts/test starts
// (QUORIN_TEST_PG); empty when none runs, and the tests that need it skip.
std::string pgConnInfo();

// Writes a whole file as raw bytes; reads it back.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

} // namespace quorin::test

// Skips the current test when no test PostgreSQL is running.
#define QUORIN_REQUIRE_PG()                                                  \
    do {                                                                     \
        if (::quorin::test::pgConnInfo().empty())                            \
            GTEST_SKIP() << "QUORIN_TEST_PG is not set: no test PostgreSQL"; \
    } while (0)
