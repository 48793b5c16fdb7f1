// How values are written into the registry files.
#include "exchange/XmlValues.h"

#include "exchange/XmlValueError.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::exchange;

namespace {

// Each row goes through the text overload. Blank input gives an empty element, withTime false
// drops a time that was typed, and withTime true fills in midnight when none was.
TEST(DateToXml, ProgramDatesInTheExchangeForm)
{
    const struct {
        const char* text;
        bool withTime;
        const char* xml;
    } cases[] = {
        {"", false, ""},
        {" \t", true, ""},
        {"03.05.2021", false, "2021-05-03"},
        {"03.05.2021 09:05", true, "2021-05-03 9:05:00"}, // the hour without a leading zero
        {"03.05.2021 9:05", false, "2021-05-03"},
        {"03.05.2021", true, "2021-05-03 0:00:00"},
        {" 31.12.1999 23:59:59 ", true, "1999-12-31 23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateToXml(c.text, c.withTime, "DATA"), c.xml) << c.text;

    const auto admitted = DateTime::fromDate(2021, 5, 3);
    EXPECT_EQ(dateToXml(std::optional(admitted)), "2021-05-03");
    EXPECT_EQ(dateToXml(std::optional<DateTime>()), "");
    // Here the date and the time come from separate fields, and the time text may carry a leading
    // blank. An empty time means midnight, while a missing date below empties the whole value even
    // though a time is given.
    EXPECT_EQ(dateTimeToXml(admitted, " 09:05", "DATE_Z_1"), "2021-05-03 9:05:00");
    EXPECT_EQ(dateTimeToXml(admitted, "", "DATE_Z_1"), "2021-05-03 0:00:00");
    EXPECT_EQ(dateTimeToXml(std::nullopt, "09:05", "DATE_Z_1"), "");
    EXPECT_EQ(dateTimeToXml(DateTime::fromDateTime(2021, 5, 3, 14, 30, 5)), "2021-05-03 14:30:05");
    EXPECT_EQ(dateTimeToXml(std::nullopt), "");
}

TEST(DateToXml, ATextThatIsNoDateNamesTheElementAndItsText)
{
    const struct {
        const char* text;
        bool withTime;
    } cases[] = {{"31.02.2021", false}, {"03.05.2021 25:00", true}, {"вчера", false}, {"2021", false}};
    // ADD_FAILURE is reached only when the conversion returns. The message is searched for the
    // element name and the quoted text, so wording around them may change freely.
    for (const auto& c : cases) {
        try {
            dateToXml(c.text, c.withTime, "DOCDATE");
            ADD_FAILURE() << "converted " << c.text;
        } catch (const XmlValueError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("DOCDATE: текст \"") + c.text + "\""), std::string::npos)
                << e.what();
        }
    }
    EXPECT_THROW(dateTimeToXml(DateTime::fromDate(2021, 5, 3), "9.05", "DATE_Z_1"), XmlValueError);
}

TEST(ValueFormats, MoneyIntegersAndNumbers)
{
    // Raw money counts ten-thousandths: 12345000 / 10000 = 1234.5, written without trailing zeros,
    // and raw 1 is the smallest step, 0.0001.
    EXPECT_EQ(moneyToXml(Money::fromRaw(12345000)), "1234.5");
    EXPECT_EQ(moneyToXml(Money()), "0");
    EXPECT_EQ(moneyToXml(Money::fromRaw(-32500)), "-3.25");
    EXPECT_EQ(moneyToXml(Money::fromRaw(1)), "0.0001");
    EXPECT_EQ(intToXml(std::nullopt), "");
    EXPECT_EQ(intToXml(-7), "-7");
    EXPECT_EQ(numberToXml(std::nullopt), "");
    // Neither factor is exact in binary, so this expects short decimal text, not the digits of the
    // stored double.
    EXPECT_EQ(numberToXml(1.3 * 0.9), "1.17");
    EXPECT_EQ(numberToXml(3500.5), "3500.5");
}

// Hyphens and blanks both begin a new part. Letters after the first are lowered, so an inner
// capital is not restored.
TEST(TitleCaseName, EachPartStartsWithACapital)
{
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {" ПЕТРОВА-ВОДКИНА ", "Петрова-Водкина"},
        {"иван", "Иван"},
        {"ЁЛКИН", "Ёлкин"},
        {"ОГЛЫ  МАМЕД", "Оглы  Мамед"}, // the separators stay where they were
        {"-АННА", "-Анна"},
        {"MCDONALD", "Mcdonald"},
        {" ИВАН_ИВАНОВ ", "ИВАН_ИВАНОВ"}, // a name with "_" is only trimmed
        {"", ""},
        {"  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleCaseName(c.text), c.name) << c.text;
}

} // namespace
