// Damaged and missing tables give clear errors and are left untouched.
#include "platform/dbf/LocalSql.h"
#include "platform/dbf/Table.h"

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quorin;
using namespace quorin::dbf;
using dbftest::rawDbf;

namespace {

// The base for the damaged copies: a header of 32 + 2 * 32 + 1 = 97 bytes, three records of 1 + 3
// + 4 = 8 bytes and the end mark, 122 bytes in all. The offsets and cuts in the tests below depend
// on this layout.
std::string goodTable()
{
    return rawDbf({{"ID", 'N', 3}, {"NAME", 'C', 4}}, {"  1ABCD", "  2EFGH", "  3IJKL"});
}

struct BrokenCase {
    const char* what;
    // A std::string because the images contain zero bytes, at which a plain C string would end.
    std::string bytes;
    const char* expected; // part of the message
};

TEST(BadInput, DamagedTablesAreRefusedWithTheFileNamed)
{
    const std::string good = goodTable();
    std::string wrongRecordLength = good;
    // Low byte of the record length: 9 disagrees with the 8 that the fields add up to.
    wrongRecordLength[10] = 9;
    std::string noFieldListEnd = good;
    // Offset 96, just after the prefix and the two descriptors, holds the mark that ends the field
    // list.
    noFieldListEnd[32 + 64] = ' ';
    std::string countTooBig = good;
    // Low byte of the record count: four records need 97 + 4 * 8 = 129 bytes and the file has 122.
    countTooBig[4] = 4;
    std::string fieldPastRecord = good; // the first field's length runs past the record
    // Byte 16 of a descriptor is the field length: 1 + 200 + 4 = 205 against a record length of 8.
    fieldPastRecord[32 + 16] = static_cast<char>(200);

    // The cut at 20 falls inside the prefix and the one at 50 inside the first descriptor. Taking
    // 6 bytes off the end removes the end mark and five bytes of the last record.
    const std::vector<BrokenCase> cases = {
        {"empty file", "", "короче заголовка"},
        {"cut inside the prefix", good.substr(0, 20), "короче заголовка"},
        {"cut inside the descriptors", good.substr(0, 50), "обрезан"},
        {"cut inside the records", good.substr(0, good.size() - 6), "обрезан"},
        {"record count beyond the data", countTooBig, "обрезан"},
        {"record length disagrees with the fields", wrongRecordLength, "длина записи"},
        {"field list without its end", noFieldListEnd, "конец списка полей"},
        {"unknown field type", rawDbf({{"ID", 'I', 4}}, {"abcd"}), "неизвестного типа"},
        {"field of length 0", rawDbf({{"ID", 'N', 0}}, {""}), "нулевой длины"},
        {"field length past the record", fieldPastRecord, "длина записи"},
        {"file of zeros", std::string(4096, '\0'), "неверная длина заголовка"},
    };
    quorin::test::TempDir dir;
    for (const BrokenCase& c : cases) {
        const auto file = dir / "broken.dbf";
        quorin::test::writeFile(file, c.bytes);
        try {
            // Opened for writing, so that an open which changed the file before refusing it would
            // show in the byte comparison below.
            Table::open(file, {Access::ReadWrite});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DbfError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        }
        EXPECT_EQ(quorin::test::readFile(file), c.bytes) << c.what;
    }
}

TEST(BadInput, MissingFileAndFolder)
{
    quorin::test::TempDir dir;
    EXPECT_THROW(Table::open(dir / "none.dbf"), DbfError);
    EXPECT_THROW(Table::open(dir.path()), DbfError);
    EXPECT_THROW(Table::openInFolder(dir / "nofolder", "stacion"), DbfError);
    // A failed open must not leave a new empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dbf"));
}

// A package's table that is a FIFO or a device is refused at once, read or
// written, alone or through the folder's local SQL; an open that waits for a
// writer is set free by a watchdog so that the test can say it waited.
TEST(BadInput, AFifoOrADeviceIsRefusedWithoutWaiting)
{
    quorin::test::TempDir dir;
    // Named like a table, so that LocalSql meets the same FIFO when it looks for stacion.dbf in
    // the folder.
    const auto fifo = dir / "stacion.dbf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Shared between two threads: the test sets done to end the watchdog, and the watchdog sets
    // waited, which is read after the join.
    std::atomic<bool> done{false};
    std::atomic<bool> waited{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Reached with done still false only after three seconds. The loop repeats because more
        // than one of the opens below may block, and each needs its own release.
        while (!done) {
            waited = true;
            // Opening the write end releases a reader blocked in open. With O_NONBLOCK this call
            // fails at once when no reader is there, so the watchdog cannot block in its turn.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto refused = [](const auto& open, const std::string& file) {
        try {
            open();
            ADD_FAILURE() << file << " opened";
        } catch (const DbfError& e) {
            EXPECT_NE(std::string(e.what()).find(file + " не является файлом"), std::string::npos) << e.what();
        }
    };
    refused([&] { Table::open(fifo); }, fifo.string());
    refused([&] { Table::open(fifo, {Access::ReadWrite}); }, fifo.string());
    refused([&] { LocalSql(dir.path(), {"stacion.dbf"}); }, fifo.string());
    refused([] { Table::open("/dev/null"); }, "/dev/null");
    // The order matters: done lets the watchdog's loops end, and the join must come before the
    // thread object is destroyed, since destroying a joinable std::thread terminates the program.
    done = true;
    watchdog.join();
    EXPECT_FALSE(waited) << "an open waited for a writer";
}

TEST(BadInput, FileCutAfterOpeningFailsOnTheMissingRecord)
{
    quorin::test::TempDir dir;
    const auto file = dir / "t.dbf";
    quorin::test::writeFile(file, goodTable());
    const Table table = Table::open(file);
    // Leaves 117 of 122 bytes: the end mark and the NAME of the third record are gone. Record 1
    // must still be readable, and record 2 must fail although the count taken at opening includes
    // it.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 5);
    EXPECT_EQ(table.record(1).text("NAME"), "EFGH");
    EXPECT_THROW(table.record(2), DbfError);
    EXPECT_THROW(table.record(3), DbfError); // beyond the count
}

TEST(BadInput, ValuesThatAreNotWhatTheFieldSaysAreErrorsNamingTheField)
{
    quorin::test::TempDir dir;
    const auto file = dir / "t.dbf";
    // The first record holds a decimal comma and 31 February, the second a stray letter and a date
    // with dashes. Each text keeps its field's width, so the table itself opens.
    quorin::test::writeFile(file, rawDbf({{"SUMV", 'N', 6, 2}, {"DR", 'D', 8}, {"NAME", 'C', 3}},
                                         {"12,50 20240231ABC", " 1.5x 2024-1-1ABC"}));
    const Table table = Table::open(file);
    // Taking a record does not convert its fields: both calls succeed, and the errors come when a
    // value is read.
    const Record first = table.record(0);
    const Record second = table.record(1);
    const auto expectError = [](auto call, const std::string& part) {
        try {
            call();
            ADD_FAILURE() << "no error for " << part;
        } catch (const DbfError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    };
    // Messages count records from 1 while record() counts from 0, so record(0) is reported as
    // number 1.
    expectError([&] { (void)first.number("SUMV"); }, "запись 1, поле SUMV");
    expectError([&] { (void)second.integer("SUMV"); }, "запись 2, поле SUMV");
    expectError([&] { (void)first.date("DR"); }, "поле DR");
    expectError([&] { (void)second.date("DR"); }, "поле DR");
    expectError([&] { (void)first.number("NAME"); }, "поле NAME");
    expectError([&] { (void)first.text("NOSUCH"); }, "нет поля NOSUCH");
}

} // namespace
