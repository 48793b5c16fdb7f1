#include "platform/db/PackedRows.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace quorin;
using namespace quorin::db;

// Every kind of value, with the texts a CHAR column pads, comes back from a
// walk equal to what went in, named by its column; a value of one row never
// shows through in the next, and a second walk sees the same rows.
TEST(PackedRows, AWalkGivesBackTheRowsAsTheyWereAdded)
{
    const auto columns = std::make_shared<Columns>(std::vector<std::string>{"ID", "FAMILY", "SUM", "DR", "OK", "K"});
    const std::vector<std::vector<Value>> values = {
        {1, "ИВАНОВ                        ", Money::fromRaw(-12345), DateTime::fromDateTime(2021, 3, 5, 9, 5, 7),
         true, 0.95},
        {Value(), "", Value(), Value(), false, Value()},
        {std::numeric_limits<std::int64_t>::min(), "   ", Money::fromRubles(900000000), DateTime(-1.25), Value(),
         -1e300},
        {std::numeric_limits<std::int64_t>::max(), std::string(" a\0b  ", 6), Money(), DateTime(), true, 0.0},
        {-1, std::string(300, 'x') + "  ", 7, "2021-03-05", "1", "текст"},
    };
    PackedRows packed;
    for (const auto& row : values)
        packed.add(Row(columns, row));
    EXPECT_EQ(packed.size(), values.size());

    for (int pass = 0; pass < 2; ++pass) {
        auto walk = packed.walk();
        for (const auto& expected : values) {
            ASSERT_TRUE(walk.next());
            const Row& row = walk.row();
            ASSERT_EQ(row.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(columns->names()[i]);
                EXPECT_EQ(row.at(i), expected[i]);
                EXPECT_EQ(row.at(i).kind(), expected[i].kind());
                EXPECT_EQ(row.at(i).name(), columns->names()[i]);
            }
            EXPECT_EQ(row["family"], expected[1]);
        }
        EXPECT_FALSE(walk.next());
    }
}

TEST(PackedRows, RowsOfOtherColumnsAreRefusedAndNoRowsWalkNothing)
{
    PackedRows packed;
    EXPECT_TRUE(packed.empty());
    EXPECT_FALSE(packed.walk().next());
    packed.add(Row(std::make_shared<Columns>(std::vector<std::string>{"A", "B"}), {1, 2}));
    EXPECT_THROW(packed.add(Row(std::make_shared<Columns>(std::vector<std::string>{"A"}), {1})), std::logic_error);
    EXPECT_EQ(packed.size(), 1u);
}

// A walk follows the order given, also across the chunks the rows fill; an
// order that does not name each row once is refused and leaves the order as
// it was.
TEST(PackedRows, AWalkFollowsTheOrderGiven)
{
    const auto columns = std::make_shared<Columns>(std::vector<std::string>{"N", "TEXT"});
    PackedRows packed;
    // Rows of 30,000 characters: a few to a chunk.
    for (int n = 0; n < 7; ++n)
        packed.add(Row(columns, {n, std::string(30000, static_cast<char>('a' + n))}));
    const auto walked = [&packed] {
        std::vector<std::int64_t> order;
        for (auto walk = packed.walk(); walk.next();) {
            EXPECT_EQ(walk.row()["TEXT"].toText(), std::string(30000, static_cast<char>('a' + walk.row()["N"].toInt())));
            order.push_back(walk.row()["N"].toInt());
        }
        return order;
    };
    packed.reorder({6, 0, 3, 5, 1, 4, 2});
    EXPECT_EQ(walked(), (std::vector<std::int64_t>{6, 0, 3, 5, 1, 4, 2}));
    for (const auto& wrong : std::vector<std::vector<std::size_t>>{{0, 1, 2}, {0, 1, 2, 3, 4, 5, 5}, {0, 1, 2, 3, 4, 5, 7}})
        EXPECT_THROW(packed.reorder(wrong), std::logic_error);
    EXPECT_EQ(walked(), (std::vector<std::int64_t>{6, 0, 3, 5, 1, 4, 2}));
}

// A row taken by its position, across the chunks the rows fill, is the row
// added there whatever the order; the walk then goes on where it was.
TEST(PackedRows, ARowIsTakenByItsPosition)
{
    const auto columns = std::make_shared<Columns>(std::vector<std::string>{"N", "TEXT"});
    PackedRows packed;
    for (int n = 0; n < 7; ++n)
        packed.add(Row(columns, {n, std::string(30000, static_cast<char>('a' + n))}));
    packed.reorder({6, 0, 3, 5, 1, 4, 2});
    auto walk = packed.walk();
    ASSERT_TRUE(walk.next());
    for (const std::size_t position : {5u, 0u, 6u, 5u}) {
        const Row& row = walk.at(position);
        EXPECT_EQ(row["N"].toInt(), static_cast<std::int64_t>(position));
        EXPECT_EQ(row["TEXT"].toText(), std::string(30000, static_cast<char>('a' + position)));
    }
    ASSERT_TRUE(walk.next());
    EXPECT_EQ(walk.row()["N"].toInt(), 0);
    EXPECT_THROW(walk.at(7), std::out_of_range);
}
