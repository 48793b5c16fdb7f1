#pragma once

#include <cstdint>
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
// (QUORIN_TEST_PG). When none runs the current test fails (a test that needs
// the server never passes without it) and the text is empty.
std::string pgConnInfo();

// The throwaway Firebird server that scripts/test starts (scripts/fbserver;
// QUORIN_TEST_FB, "host=127.0.0.1 port=N user=SYSDBA password=P"), for
// several workstations on one database. When none runs the current test
// fails and the host is empty.
struct FirebirdServer {
    std::string host;
    int port = 0;
    std::string user, password;
    // A database file of this machine as the server's clients name it
    // ("127.0.0.1/N:/path"); the server opens it, so the file must not be
    // open through the embedded engine meanwhile.
    std::string databasePath(const std::filesystem::path& file) const;
};
FirebirdServer firebirdServer();

// Writes a whole file as raw bytes; reads it back.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// A folder that cannot be written for the object's life, also by root: the
// calling thread gives up its right to write where the permissions say no
// (CAP_DAC_OVERRIDE) meanwhile. The folder's permissions come back after.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::perms permissions_;
    bool capabilityDropped_ = false;
};

// The bytes the heap holds in use, in malloc's arenas and its own mappings;
// 0 where a sanitizer keeps the heap.
std::int64_t heapInUse();

} // namespace quorin::test

// Ends the current test, failed, when no test Firebird server is running.
#define QUORIN_REQUIRE_FB_SERVER()                        \
    do {                                                  \
        if (::quorin::test::firebirdServer().host.empty()) \
            return;                                       \
    } while (0)

// Ends the current test, failed, when no test PostgreSQL is running.
#define QUORIN_REQUIRE_PG()                           \
    do {                                              \
        if (::quorin::test::pgConnInfo().empty())     \
            return;                                   \
    } while (0)
