/*
 * Gives tests their surroundings: folders and files, the servers named in environment variables, a
 * folder closed to writing and a measure of the heap. TempDir and ReadOnlyFolder undo in their
 * destructors what their constructors did. The server functions record a test failure and still
 * return, with an empty value that the caller has to check before going on.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <linux/capability.h>
#include <malloc.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorin::test {

std::filesystem::path sourceDir()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("QUORIN_SOURCE_DIR"); env && *env)
        return env;
    return QUORIN_DEFAULT_SOURCE_DIR;
}

TempDir::TempDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("quorin-test-" + std::to_string(rd()));
        // create_directory returns false when the folder already exists, and then another name is
        // tried; other errors, such as a missing parent, throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string pgConnInfo()
{
    const char* env = std::getenv("QUORIN_TEST_PG");
    if (env && *env)
        return env;
    // A fatal failure: a fixture that meets it in its set-up runs no test body.
    [] {
        // FAIL() returns from the function it stands in and so needs one that returns void, hence
        // the lambda. It leaves just the lambda, and the empty text is returned after it.
        FAIL() << "QUORIN_TEST_PG is not set: the test PostgreSQL is not running (scripts/test starts it; "
                  "by hand: scripts/pg start DIR)";
    }();
    return "";
}

std::string FirebirdServer::databasePath(const std::filesystem::path& file) const
{
    return host + "/" + std::to_string(port) + ":" + file.string();
}

FirebirdServer firebirdServer()
{
    FirebirdServer server;
    const char* env = std::getenv("QUORIN_TEST_FB");
    std::istringstream words(env ? env : "");
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        const std::string key = word.substr(0, eq);
        // "port=N" splits into key "port" and value "N". A word without an equals sign becomes a
        // key with an empty value, and unknown keys are passed over.
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "host")
            server.host = value;
        else if (key == "port")
            server.port = std::atoi(value.c_str());
        else if (key == "user")
            server.user = value;
        else if (key == "password")
            server.password = value;
    }
    if (server.host.empty() || server.port == 0) {
        // Callers test the host alone, so it is emptied also when only the port was missing.
        server.host.clear();
        [] {
            FAIL() << "QUORIN_TEST_FB is not set: the test Firebird server is not running (scripts/test starts it; "
                      "by hand: scripts/fbserver start DIR)";
        }();
    }
    return server;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    out << bytes;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// Switches CAP_DAC_OVERRIDE in the effective set of the calling thread and leaves the permitted
// set as it was, which is what allows it to be switched on again. When asked to switch off, it
// returns true only if the capability was on and is now off.
bool setOverride(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const std::uint32_t bit = 1u << CAP_DAC_OVERRIDE;
    if (on)
        data[0].effective |= bit & data[0].permitted;
    else if (data[0].effective & bit)
        data[0].effective &= ~bit;
    else
        return false;
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder))
{
    using std::filesystem::perms;
    // Read before the change below, so that the destructor can put them back.
    permissions_ = std::filesystem::status(folder_).permissions();
    std::filesystem::permissions(folder_, perms::owner_read | perms::owner_exec | perms::group_read |
                                              perms::group_exec | perms::others_read | perms::others_exec);
    capabilityDropped_ = setOverride(false);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // A thread that did not have the capability in effect at the start is not given it here.
    if (capabilityDropped_)
        setOverride(true);
    std::error_code ec;
    std::filesystem::permissions(folder_, permissions_, ec);
}

std::int64_t heapInUse()
{
    const auto m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

} // namespace quorin::test
