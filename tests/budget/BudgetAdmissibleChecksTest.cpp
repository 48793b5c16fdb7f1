// The budget run's admissible-error and case-entry sections over stored
// cases, and what an error in them leaves of the checks' deletions.
#include "BudgetChecksFixture.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;

// Each case writes its rows through arrange, runs the reception over them and compares the text
// between the checks and the cost run. Accepting runs look up sums in the hospital's register;
// forming runs have none.
TEST(BudgetAdmissibleChecks, TheTwoSectionsAndTheTotalOfIncorrectData)
{
    struct Case {
        const char* name;
        Mode mode;
        std::function<void(db::Transaction&)> arrange;
        std::vector<std::string> sections; // from the checks to the cost run
        // Cells as row, column and text: column 2 holds the case number, 3 the patient and 14 the
        // sum, with data from row 7 on. The trailing underscore is there because register is a
        // reserved word.
        std::vector<WorkbookCell> register_ = {};
    };
    // In the first register row 7 has no sum, so the 200 comes from row 8. Stays of 3974.40, 4000
    // and 5000 make the subtotal 12974.40, and 3974.40 with 5000 makes 8974.40. The closing total
    // takes in the sections together. Forming cases leave the sum blank, total 0 and have no
    // closing line.
    const std::vector<Case> cases = {
        {"no row", Mode::Accept, [](db::Transaction&) {},
         {kNoBlocking, kNoAdmissible, kNoEntry, "Всего по некорректным данным : 0"}},
        {"a register row with an empty sum is passed over", Mode::Accept,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             // A stay marked this way without a code for intensive care gives the admissible
             // finding that most of these cases build on.
             storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 1);
         },
         joined({{kNoBlocking},
                 tableHead(kAdmissibleHeading),
                 caseRows("1001", "ИВАНОВ", "200", "Нет кода МЭС по реанимации"),
                 tableTotal("200"),
                 {kNoEntry, "Всего по некорректным данным : 200"}}),
         {{7, 2, "1001"}, {7, 3, "ИВАНОВ И."}, {8, 2, "1001"}, {8, 3, "ИВАНОВ И."}, {8, 14, "200"},
          {9, 3, "ИТОГО"}, {9, 14, "200"}}},
        // Listed for each of its stays, a case of three shows its subtotal
        // and adds it once.
        {"a case of three stays takes its subtotal", Mode::Accept,
         [](db::Transaction& tr) {
             storeCase(tr, 1, 3);
             // Brings the stored surname into line with the one in this case's register rows.
             storeSql(tr, "update stacion set family = 'ЕГОРОВА' where id_ill = :id", 1);
             storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 1);
         },
         joined({{kNoBlocking},
                 tableHead(kAdmissibleHeading),
                 caseRows("1001", "ЕГОРОВА", "12974.4", "Нет кода МЭС по реанимации"),
                 caseRows("1001", "ЕГОРОВА", "12974.4", "Нет кода МЭС по реанимации"),
                 caseRows("1001", "ЕГОРОВА", "12974.4", "Нет кода МЭС по реанимации"),
                 tableTotal("12974.4"),
                 {kNoEntry, "Всего по некорректным данным : 12974.4"}}),
         {{7, 2, "1001"}, {7, 3, "ЕГОРОВА А.А."}, {7, 14, "3974.40"},
          {8, 2, "1001"}, {8, 3, "ЕГОРОВА А.А."}, {8, 14, "4000"},
          {9, 2, "1001"}, {9, 3, "ЕГОРОВА А.А."}, {9, 14, "5000"},
          {10, 2, "ИТОГО"}, {10, 3, "ЕГОРОВА А.А."}, {10, 14, "12974.40"},
          {11, 3, "ИТОГО"}, {11, 14, "12974.40"}}},
        {"a case of two stays takes its subtotal", Mode::Accept,
         [](db::Transaction& tr) {
             storeCase(tr, 1, 2);
             storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 1);
         },
         joined({{kNoBlocking},
                 tableHead(kAdmissibleHeading),
                 caseRows("1001", "ИВАНОВ", "8974.4", "Нет кода МЭС по реанимации"),
                 caseRows("1001", "ИВАНОВ", "8974.4", "Нет кода МЭС по реанимации"),
                 tableTotal("8974.4"),
                 {kNoEntry, "Всего по некорректным данным : 8974.4"}}),
         {{7, 2, "1001"}, {7, 3, "ИВАНОВ И."}, {7, 14, "3974.40"},
          {8, 2, "1001"}, {8, 3, "ИВАНОВ И."}, {8, 14, "5000"},
          {9, 2, "ИТОГО"}, {9, 3, "ИВАНОВ И."}, {9, 14, "8974.40"},
          {10, 3, "ИТОГО"}, {10, 14, "8974.40"}}},
        {"OSH1 with OSH37", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             // One wrong value gives two findings: number 0 is refused as a field value by the
             // blocking checks and reported again as a stay number by the case-entry section.
             storeSql(tr, "update mtl set nom_mtl = 0 where id_ill = :id", 1);
         },
         joined({tableHead(kBlockingHeading),
                 caseRows("1001", "ИВАНОВ", "", "Невозм.зн.поля NOM_MTL"),
                 tableTotal("0"),
                 {kNoAdmissible},
                 tableHead(kEntryHeading),
                 caseRows("1001", "ИВАНОВ", "", "Невозм.ном.МТЛ."),
                 tableTotal("0")})},
        {"another payment kind: misnumbered stays only", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1, 2);
             // With payment kind 1 the intensive care mark, which gives a finding elsewhere, must
             // give none. Renumbering the second stay to 3 leaves 1 and 3, and the gap is reported
             // once for each of the two stays.
             storeSql(tr, "update mtl set oplat = 1, intensiv = 2 where id_ill = :id", 1);
             storeSql(tr, "update mtl set nom_mtl = 3 where id_ill = :id and nom_mtl = 2", 1);
         },
         joined({{kNoBlocking, kNoAdmissible},
                 tableHead(kEntryHeading),
                 caseRows("1001", "ИВАНОВ", "", "Наруш.нумер.МТЛов."),
                 caseRows("1001", "ИВАНОВ", "", "Наруш.нумер.МТЛов."),
                 tableTotal("0")})},
        // A case the checks refused for its leave stays out of the list of
        // errors that do not affect the acceptance.
        {"a refused case with an admissible finding", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 1);
             // The leave has an end but no start, which is a blocking finding. The refused case's
             // line then carries both messages run together, the admissible one first.
             storeLeave(tr, 1, 1, std::nullopt, march(3));
         },
         joined({tableHead(kBlockingHeading),
                 caseRows("1001", "ИВАНОВ", "", "Нет кода МЭС по реанимацииОтсут.дата нач.леч.отпуска"),
                 tableTotal("0"),
                 {kNoAdmissible, kNoEntry}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, as they all store case 1 and would otherwise meet the rows
        // and the act of the one before.
        BudgetChecksFixture f;
        f.request.mode = c.mode;
        if (c.mode == Mode::Accept)
            f.acceptWithRegister(c.register_);
        f.receiveStored(c.arrange);
        EXPECT_EQ(f.checkSections(), c.sections);
        f.ui.verify();
    }
}

// Case 1 fails a blocking check and is deleted; case 2 has an admissible finding, and looking up
// its sum meets "abc". The exception comes after the deletion, so finding both cases stored again
// shows that the run was undone as a whole.
TEST(BudgetAdmissibleChecks, ARegisterSumThatIsNotANumberEndsTheRunAndTheDeletionsAreUndone)
{
    BudgetChecksFixture f;
    f.request.mode = Mode::Accept;
    // Only 1002 is listed, so case 1001 has no sum to read and is counted as not found, while the
    // unreadable one is met later, in the admissible section.
    f.acceptWithRegister({{7, 2, "1002"}, {7, 3, "ИВАНОВ"}, {7, 14, "abc"}});
    EXPECT_THROW(f.receiveStored([](db::Transaction& tr) {
        storeCase(tr, 1);
        storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 1);
        storeCase(tr, 2);
        storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 2);
    }),
                 std::invalid_argument);
    EXPECT_EQ(f.storedCases(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(f.count("select count(*) from reports"), 1);
    // The blocking section's end (case 1001 is not in the register), then
    // why the run ended.
    const auto body = f.actBody();
    // Guards the end() - 3 below, which would step outside a shorter list.
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(body.end() - 3, body.end()),
              (std::vector<std::string>{std::string(49, '-'), "Случаев, не найденных в реестре ЛПУ: 1",
                                        "«abc» не является числом"}));
}
