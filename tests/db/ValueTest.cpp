#include "platform/db/DbError.h"
#include "platform/db/NumberText.h"
#include "platform/db/Row.h"
#include "platform/db/Value.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::db;

TEST(Value, ReadsOfNullFailLoudlyAndNameTheField)
{
    const Value null = Value().named("SUM_MEK");
    EXPECT_TRUE(null.isNull());
    try {
        null.toMoney();
        FAIL() << "a NULL read as money must fail";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("SUM_MEK"), std::string::npos) << e.what();
    }
    EXPECT_THROW(null.toInt(), ValueError);
    EXPECT_THROW(null.toDouble(), ValueError);
    EXPECT_THROW(null.toText(), ValueError);
    EXPECT_THROW(null.toDate(), ValueError);
    EXPECT_THROW(null.toBool(), ValueError);
    EXPECT_EQ(null.optInt(), std::nullopt);
    EXPECT_EQ(null.optText(), std::nullopt);
    EXPECT_EQ(null.textOr("нет"), "нет");
    EXPECT_EQ(null.intOr(-1), -1);
    EXPECT_EQ(null.moneyOr(Money::fromRubles(5)), Money::fromRubles(5));
    EXPECT_TRUE(Value(std::optional<int>()).isNull());
    EXPECT_EQ(Value(std::optional<int>(7)).toInt(), 7);
}

TEST(Value, ConvertsBetweenNumericKindsAndFromNumericText)
{
    EXPECT_EQ(Value(2.5).toInt(), 2); // ties to even, as amounts are rounded
    EXPECT_EQ(Value(3.5).toInt(), 4);
    EXPECT_EQ(Value(-7.2).toInt(), -7);
    EXPECT_EQ(Value(Money::fromRaw(15000)).toInt(), 2);
    EXPECT_EQ(Value(12).toMoney(), Money::fromRubles(12));
    EXPECT_EQ(Value(1234.56).toMoney(), Money::fromRaw(12345600));
    EXPECT_DOUBLE_EQ(Value(Money::fromRaw(12345600)).toDouble(), 1234.56);
    EXPECT_EQ(Value(true).toInt(), 1);

    // texts as CHAR fields and DBF files give them: padded, signed, with decimals
    EXPECT_EQ(Value(" 42  ").toInt(), 42);
    EXPECT_EQ(Value("-17").toInt(), -17);
    EXPECT_EQ(Value("12.000").toInt(), 12);
    EXPECT_DOUBLE_EQ(Value("1e3").toDouble(), 1000.0);
    EXPECT_EQ(Value("1500.5").toMoney(), Money::fromRaw(15005000));
    EXPECT_EQ(Value("0.00005").toMoney(), Money::fromRaw(0)); // past four decimals: rounded, ties to even
    EXPECT_EQ(Value("31.01.2024").toDate(), DateTime::fromDate(2024, 1, 31));
    EXPECT_EQ(Value("2024-01-31 10:20:30").toDate(), DateTime::fromDateTime(2024, 1, 31, 10, 20, 30));
    EXPECT_TRUE(Value("t").toBool());
    EXPECT_FALSE(Value(0).toBool());

    EXPECT_EQ(Value(int64_t{-5}).toText(), "-5");
    EXPECT_EQ(Value(0.1).toText(), "0.1");
    EXPECT_EQ(Value(Money::fromRaw(15000)).toText(), "1.5");
    EXPECT_EQ(Value(DateTime::fromDate(2024, 1, 31)).toText(), "31.01.2024");
}

TEST(Value, RefusesConversionsThatAreNotNaturalWithoutQuotingTheValue)
{
    const Value secret = Value("Иванов").named("FAMILY");
    try {
        secret.toInt();
        FAIL() << "a name is not a number";
    } catch (const ValueError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("FAMILY"), std::string::npos) << what;
        EXPECT_EQ(what.find("Иванов"), std::string::npos) << what;
    }
    EXPECT_THROW(Value("12,5").toDouble(), ValueError);
    EXPECT_THROW(Value("nan").toDouble(), ValueError);
    EXPECT_THROW(Value("").toInt(), ValueError);
    EXPECT_THROW(Value(DateTime::fromDate(2024, 1, 1)).toInt(), ValueError);
    EXPECT_THROW(Value(5).toDate(), ValueError);
    EXPECT_THROW(Value(1e300).toInt(), ValueError);
    EXPECT_THROW(Value("31.02.2024").toDate(), ValueError);
    EXPECT_THROW(Value("yes").toBool(), ValueError);
}

TEST(Row, FindsFieldsWithoutRegardToCaseAndNamesWhatIsMissing)
{
    const Row row(std::make_shared<Columns>(std::vector<std::string>{"ID_ILL", "sum_mek", "id_ill"}),
                  {Value(5), Value(Money::fromRubles(3)), Value(6)});
    EXPECT_EQ(row["id_ill"].toInt(), 5); // the first of equal names
    EXPECT_EQ(row["SUM_MEK"].toMoney(), Money::fromRubles(3));
    EXPECT_EQ(row["Sum_Mek"].name(), "sum_mek");
    EXPECT_TRUE(row.has("Id_Ill"));
    EXPECT_FALSE(row.has("repn"));
    EXPECT_EQ(row.columns().size(), 3u);
    try {
        (void)row["REPN"];
        FAIL() << "a missing field must fail";
    } catch (const ValueError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("REPN"), std::string::npos) << what;
        EXPECT_NE(what.find("ID_ILL, sum_mek"), std::string::npos) << what;
    }
    EXPECT_THROW(row.at(3), ValueError);
}

// Where a name's text was found last is tried first: each result must still
// find it by its own columns, also one made where another was freed.
TEST(Row, FindsTheSameNameTextInEachResultByItsOwnColumns)
{
    const std::string_view sum = "SUM_MEK", id = "ID_ILL";
    const Row a(std::make_shared<Columns>(std::vector<std::string>{"id_ill", "sum_mek"}), {Value(1), Value(2)});
    const Row b(std::make_shared<Columns>(std::vector<std::string>{"sum_mek", "x", "ID_ILL", "Id_Ill"}),
                {Value(3), Value(4), Value(5), Value(6)});
    for (int round = 0; round < 3; ++round) {
        // out of the columns' order, so that the next column is not the one named
        EXPECT_EQ(a[sum].toInt(), 2);
        EXPECT_EQ(b[id].toInt(), 5); // the first of equal names
        EXPECT_EQ(b[sum].toInt(), 3);
        EXPECT_EQ(a[id].toInt(), 1);
    }
    for (int round = 0; round < 3; ++round) {
        const Row c(std::make_shared<Columns>(round == 1 ? std::vector<std::string>{"sum_mek", "id_ill"}
                                                         : std::vector<std::string>{"id_ill", "repn"}),
                    {Value(7), Value(8)});
        EXPECT_EQ(c.has(sum), round == 1);
        EXPECT_EQ(c[id].toInt(), round == 1 ? 8 : 7);
    }
}

// A column name keeps where it found its column last: rows of other columns,
// taken in turn or made where others were freed, still find theirs (the first
// of equal names), and a row without it names what is missing.
TEST(Row, AColumnNameFindsItsColumnInRowsOfOtherColumns)
{
    const ColumnName id("Id_Ill");
    const Row a(std::make_shared<Columns>(std::vector<std::string>{"sum_mek", "id_ill"}), {Value(1), Value(2)});
    // where a's column is, b has the second of two equal names
    const Row b(std::make_shared<Columns>(std::vector<std::string>{"ID_ILL", "id_ill", "x"}),
                {Value(3), Value(4), Value(5)});
    const Row c(std::make_shared<Columns>(std::vector<std::string>{"x", "sum_mek"}), {Value(6), Value(7)});
    const ColumnName copied(id);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(a[id].toInt(), 2);
        EXPECT_EQ(b[id].toInt(), 3);
        EXPECT_EQ(b[copied].toInt(), 3);
        EXPECT_EQ(a[copied].toInt(), 2);
        EXPECT_EQ(a[id].name(), "id_ill");
        EXPECT_THROW((void)c[id], ValueError);
    }
    // columns made where others were freed
    for (int round = 0; round < 3; ++round) {
        const Row d(std::make_shared<Columns>(round == 1 ? std::vector<std::string>{"id_ill", "x"}
                                                         : std::vector<std::string>{"x", "id_ill"}),
                    {Value(8), Value(9)});
        EXPECT_EQ(d[id].toInt(), round == 1 ? 8 : 9);
    }
}

TEST(NumberText, ScalesDecimalTextsRoundingHalfAwayFromZero)
{
    using detail::plainDouble;
    using detail::scaleDecimal;
    const struct {
        std::string text;
        int decimals;
        std::optional<std::int64_t> scaled;
    } cases[] = {
        {"0.125", 2, 13},  {"-0.125", 2, -13},   {"0.124999", 2, 12}, {" 12 ", 2, 1200}, {".5", 0, 1},
        {"-0.5", 0, -1},   {"1.0049", 2, 100},   {"7", 0, 7},         {"", 2, {}},       {"1e3", 2, {}},
        {"1.2.3", 2, {}},  {"99999999999999999999", 0, {}},           {"-", 2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleDecimal(c.text, c.decimals), c.scaled) << c.text << " to " << c.decimals;
    // a double rounds as its shortest text reads, so 1.005 is not 1.00499...
    EXPECT_EQ(plainDouble(1.005), "1.005");
    EXPECT_EQ(scaleDecimal(plainDouble(1.005), 2), 101);
    EXPECT_EQ(plainDouble(1e20), "100000000000000000000");
}
