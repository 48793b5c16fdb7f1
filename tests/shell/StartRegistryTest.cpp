/*
 * Checks the values that a program start leaves in the registry store: the start day as bytes, the
 * fields written inside and outside a domain, and the outcome when the store cannot be used. Each
 * store is an ini file in a temporary folder. The last test also redirects the store through
 * QUORIN_REGISTRY and puts the variable back at the end.
 */
#include "shell/StartRegistry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace quorin::shell;
using quorin::DateTime;
using quorin::os::RegistryKey;
using quorin::test::TempDir;

TEST(StartRegistry, LastStartIsTheDayCountOfTheDateAsALittleEndianDouble)
{
    // 15.03.2024 is day 45366; the time of the start is dropped.
    const std::string expected("\x00\x00\x00\x00\xC0\x26\xE6\x40", 8);
    // 45366 is about 1.3845 times 2^15, which gives the double 0x40E626C000000000; stored low byte
    // first, it starts with the zeros and ends in 0x40.
    EXPECT_EQ(lastStartBytes(DateTime::fromDate(2024, 3, 15)), expected);
    EXPECT_EQ(lastStartBytes(DateTime::fromDateTime(2024, 3, 15, 13, 45, 10)), expected);
}

TEST(StartRegistry, WritesTheValuesOfAStart)
{
    TempDir dir;
    const auto store = dir / "registry.ini";
    StartFacts facts{"/opt/quorin/bin/Quorin", DateTime::fromDateTime(2024, 3, 15, 9, 0, 0), "srv:/db/expert.fdb", false, ""};

    auto key = RegistryKey::open(store, quorin::os::quorinRegistryKey);
    ASSERT_TRUE(key);
    EXPECT_TRUE(writeStartRegistryValues(*key, facts));
    EXPECT_EQ(key->readString("PATH"), "/opt/quorin/bin/Quorin");
    EXPECT_EQ(key->readBinary("LastStart"), lastStartBytes(facts.startDate));
    EXPECT_EQ(key->readString("DataBase"), "srv:/db/expert.fdb");
    EXPECT_FALSE(key->readString("UserName").has_value()); // outside the domain

    facts.isOmsDomain = true; // in the domain: written even when empty
    EXPECT_TRUE(writeStartRegistryValues(*key, facts));
    // An absent value would be an empty optional, which does not equal "", so this tells
    // written-but-empty from not written.
    EXPECT_EQ(key->readString("UserName"), "");
}

TEST(StartRegistry, AStoreThatCannotBeWrittenStaysSilent)
{
    TempDir dir;
    fs::create_directory(dir / "registry.ini"); // a folder where the file should be
    auto key = RegistryKey::open(dir / "registry.ini", quorin::os::quorinRegistryKey);
    // Opening succeeds even on a folder; the failure shows only as false from the write.
    ASSERT_TRUE(key);
    EXPECT_FALSE(writeStartRegistryValues(*key, {"/opt/quorin", DateTime::today(), "", true, "ivanov"}));

    const char* old = std::getenv("QUORIN_REGISTRY");
    // Copied because setenv may invalidate the text behind old; later old only tells whether the
    // variable was set.
    const std::string keep = old ? old : "";
    quorin::test::writeFile(dir / "file", "x");
    // The parent of this path is a plain file, so the store can neither exist nor be created
    // there.
    setenv("QUORIN_REGISTRY", (dir / "file" / "registry.ini").c_str(), 1);
    EXPECT_FALSE(openStartRegistryKey().has_value());
    setenv("QUORIN_REGISTRY", (dir / "store" / "registry.ini").c_str(), 1);
    EXPECT_TRUE(openStartRegistryKey().has_value());
    if (old)
        setenv("QUORIN_REGISTRY", keep.c_str(), 1);
    else
        unsetenv("QUORIN_REGISTRY");
}
