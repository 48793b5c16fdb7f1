/*
 * Checks the choice tables against literal expectations: the code derived from a hospital type and
 * a payment kind, the way back from such a code, the order of the tables, and the texts a dialog
 * request takes from them. The tests share no state, and several cast plain integers to the enums
 * so that values outside the lists reach the lookups too.
 */
#include "common/Choices.h"
#include "common/FileChoice.h"

#include <gtest/gtest.h>

using namespace quorin::common;

TEST(Choices, UslOkFromTheHospitalTypeAndThePaymentKind)
{
    // In these cases the payment kind changes the code only under type 1: kinds 1, 6 and 7 give 1,
    // 11 and 12, while 4 and the unlisted 0 both fall to 10. An unlisted type, 0 or 5, gives 0.
    struct Case { int type; int kind; int uslOk; };
    for (const Case c : {Case{1, 1, 1}, Case{1, 6, 11}, Case{1, 7, 12}, Case{1, 4, 10}, Case{1, 0, 10}, Case{2, 1, 22},
                         Case{2, 4, 22}, Case{2, 6, 22}, Case{3, 1, 23}, Case{4, 1, 24}, Case{0, 1, 0}, Case{5, 1, 0}})
        EXPECT_EQ(uslOkFor(StacType{c.type}, PaymentKind{c.kind}), c.uslOk) << c.type << "/" << c.kind;
}

TEST(Choices, HospitalTypeFromUslOk)
{
    // The way back is partial: 11 and 10, which uslOkFor gives under type 1, return type 0 here.
    const std::pair<int, int> cases[] = {{1, 1}, {22, 2}, {23, 3}, {24, 4}, {11, 0}, {2, 0}, {21, 0}, {0, 0}, {10, 0}};
    for (const auto& [code, type] : cases)
        EXPECT_EQ(stacTypeFromUslOk(code), StacType{type}) << code;
}

TEST(Choices, TablesHoldEveryKindAndTypeInListOrder)
{
    for (int i = 0; i < 7; ++i) {
        // Position to kind to entry and back to position, so a reordered table fails.
        const PaymentKindInfo* info = paymentKindInfo(paymentKindAt(i));
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(listIndex(info->kind), i);
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(stacTypeInfo(stacTypeAt(i)), nullptr) << i;
    EXPECT_EQ(paymentKindInfo(PaymentKind{0}), nullptr);
    EXPECT_EQ(stacTypeInfo(stacTypeAt(-1)), nullptr);
    EXPECT_EQ(paymentKindInfo(PaymentKind::Vmp)->folder, "ВМП");
    EXPECT_EQ(paymentKindInfo(PaymentKind::Dms)->folder, "");
    EXPECT_EQ(stacTypeInfo(StacType::AtHome)->folderColumn, "DIRDOM");
}

TEST(Choices, TheFileChoiceDialogIsNamedFromTheTables)
{
    const auto request = fileChoiceRequest();
    EXPECT_EQ(request.payKinds[0].text, "ОМС основная");
    EXPECT_EQ(request.payKinds[1].text, "Реабилитация");
    EXPECT_EQ(request.payKinds[2].text, "ВМП");
    EXPECT_EQ(request.stacTypes[3].text, "Дневной при стационаре");
    EXPECT_FALSE(request.payKinds[0].enabled || request.stacTypes[0].checked);

    quorin::ui::FileChoiceAnswer answer;
    EXPECT_EQ(chosenPaymentKind(answer), std::nullopt);
    answer.payKind = 1;
    EXPECT_EQ(chosenPaymentKind(answer), PaymentKind::Rehab);
}
