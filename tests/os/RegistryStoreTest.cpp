/*
 * Checks a registry-like store kept in a text file, where a key is a section and a value carries a
 * mark of its type. Values are written through one opened key, read through a second, and then
 * compared with the file's bytes. Failure shows as false or an empty optional, so callers must
 * look at the result. The store's place comes from an environment variable, with a default path
 * when it is unset.
 */
#include "platform/os/RegistryStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using quorin::os::quorinRegistryKey;
using quorin::os::RegistryKey;
using quorin::test::readFile;
using quorin::test::TempDir;
using quorin::test::writeFile;

TEST(RegistryStore, KeepsStringAndBinaryValuesOfAKey)
{
    TempDir dir;
    // The folder "machine" does not exist yet, so the store has to create it.
    const auto store = dir / "machine" / "registry.ini";
    auto key = RegistryKey::open(store, quorinRegistryKey);
    ASSERT_TRUE(key.has_value());
    // The length is needed because the data starts with zero bytes; without it the string would
    // end at the first one and be empty.
    const std::string eightBytes("\x00\x00\x00\x00\x40\x16\xE6\x40", 8);
    EXPECT_TRUE(key->writeString("PATH", "/opt/quorin/Quorin"));
    EXPECT_TRUE(key->writeString("DataBase", "srv:/базы/expert.fdb"));
    EXPECT_TRUE(key->writeString("UserName", ""));
    EXPECT_TRUE(key->writeBinary("LastStart", eightBytes));
    // Writing a name again replaces its value where it stands: the file below has one "PATH" line,
    // still the first.
    EXPECT_TRUE(key->writeString("PATH", "/opt/quorin/bin/Quorin"));

    // A second opening (the next start) sees what the first wrote.
    auto again = RegistryKey::open(store, "software\\vidir\\quorin");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->readString("path"), "/opt/quorin/bin/Quorin");
    EXPECT_EQ(again->readString("DataBase"), "srv:/базы/expert.fdb");
    // An empty string is stored as "sz:" and comes back as a present value, unlike "Missing",
    // which gives none.
    EXPECT_EQ(again->readString("UserName"), "");
    EXPECT_EQ(again->readBinary("LastStart"), eightBytes);
    // The type mark is respected: a value stored as "hex:" is not handed out as text.
    EXPECT_FALSE(again->readString("LastStart").has_value());
    EXPECT_FALSE(again->readString("Missing").has_value());
    EXPECT_EQ(readFile(store),
              "[HKEY_LOCAL_MACHINE\\SoftWare\\VIDIR\\Quorin]\r\n"
              "PATH=sz:/opt/quorin/bin/Quorin\r\n"
              "DataBase=sz:srv:/базы/expert.fdb\r\n"
              "UserName=sz:\r\n"
              "LastStart=hex:00,00,00,00,40,16,e6,40\r\n");
}

TEST(RegistryStore, FailuresAreSilent)
{
    TempDir dir;
    writeFile(dir / "plain-file", "x");
    // The store's folder cannot be created under a file.
    EXPECT_FALSE(RegistryKey::open(dir / "plain-file" / "registry.ini", quorinRegistryKey).has_value());

    // The store's name is taken by a folder: opening works, writing fails quietly.
    fs::create_directory(dir / "registry.ini");
    auto key = RegistryKey::open(dir / "registry.ini", quorinRegistryKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_FALSE(key->writeString("PATH", "/opt/quorin"));
    EXPECT_FALSE(key->writeBinary("LastStart", "12345678"));
    EXPECT_FALSE(key->readString("PATH").has_value());
    EXPECT_TRUE(fs::is_empty(dir / "registry.ini"));
}

TEST(RegistryStore, LocationFollowsTheOverride)
{
    const char* old = std::getenv("QUORIN_REGISTRY");
    // Copied before setenv, since changing the variable may invalidate the text that getenv
    // pointed to; later "old" is only tested for null.
    const std::string keep = old ? old : "";
    setenv("QUORIN_REGISTRY", "/srv/quorin/reg.ini", 1);
    EXPECT_EQ(quorin::os::registryStorePath(), fs::path("/srv/quorin/reg.ini"));
    unsetenv("QUORIN_REGISTRY");
    const auto fallback = quorin::os::registryStorePath();
    EXPECT_EQ(fallback.filename(), "registry.ini");
    EXPECT_EQ(fallback.parent_path().filename(), "quorin");
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (old)
        setenv("QUORIN_REGISTRY", keep.c_str(), 1);
}
