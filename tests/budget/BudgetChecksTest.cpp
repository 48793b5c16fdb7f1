// The budget run's checks over stored cases: the blocking section read back
// whole, the cases left in STACION and MTL after the commit, and what the
// admissible-error checks then write.
#include "BudgetChecksFixture.h"
#include "platform/text/Case.h"
#include "platform/text/Codepage.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

// Builds the expected blocking table line by line: the heading, the row groups in the order given,
// then the total. The caller passes the total as ready text, so a wrong sum in an expectation is
// not recomputed here. A case that spans several printed rows passes its continuation lines as
// groups of their own.
std::vector<std::string> blocking(std::initializer_list<std::vector<std::string>> rows, const std::string& total)
{
    std::vector<std::string> lines = tableHead(kBlockingHeading);
    for (const auto& part : rows)
        lines.insert(lines.end(), part.begin(), part.end());
    return joined({lines, tableTotal(total)});
}

// The two closing lines are kept as one list because joined() takes lists of lines, so a case can
// append both after its blocking table.
const std::vector<std::string> kNoAdmissibleNorEntry = {kNoAdmissible, kNoEntry};

} // namespace

// The Form cases have no register, so their sums are blank and their totals "0". The Accept cases
// take sums from the register cells, and their sections end with one more line, the sum over the
// faulty cases.
TEST(BudgetChecks, BlockingRowsAreWrittenAndTheirCasesDeleted)
{
    struct Case {
        const char* name;
        Mode mode;
        std::function<void(db::Transaction&)> arrange;
        std::vector<std::string> sections; // from the checks to the cost run
        // An empty list means that no case survives. A blocking finding removes the whole case, a
        // soft one leaves it in place.
        std::vector<std::int64_t> stored; // cases left in STACION and MTL
        bool actClean;
        // Cells are row, column and text; in these registers column 2 holds the history number, 3
        // the patient and 14 the sum. The default lets the Form cases leave the member out.
        std::vector<WorkbookCell> register_ = {};
    };
    // One missing date sets off several messages, which are expected as a single run of text with
    // no separator between them.
    const std::string birthMessages =
        "Отс.дата рожд.Не введена или не корректная дата рождения.Год рожд.долж.нач.на 19 или 20.";
    const std::vector<Case> cases = {
        {"a case without a budget stay", Mode::Form,
         [](db::Transaction& tr) {
             // With oplat set to 1 the stay is outside the budget checks, so neither the blank
             // stac_diag nor the zero num_karta is reported and the case is kept.
             storeCase(tr, 1);
             storeSql(tr, "update mtl set oplat = 1, stac_diag = ' ' where id_ill = :id", 1);
             storeSql(tr, "update stacion set num_karta = 0 where id_ill = :id", 1);
         },
         {kNoBlocking, kNoAdmissible, kNoEntry}, {1}, true},
        {"a blocking case with later stays", Mode::Form,
         [](db::Transaction& tr) {
             // Three stays, of which the first two are broken. The second one's message comes
             // after a "next stay" line, while the sound third stay adds nothing. Case 1 is
             // deleted with all its stays, and the sound case 2 shows that the deletion goes no
             // further.
             storeCase(tr, 1, 3);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id and nom_mtl = 1", 1);
             storeSql(tr, "update mtl set stan_obsl = 5 where id_ill = :id and nom_mtl = 2", 1);
             storeCase(tr, 2);
         },
         joined({blocking({caseRows("1001", "ИВАНОВ", "", "Отс.проф.в МТЛ."), {continuation("Следующий МТЛ:")},
                           {continuation("Невозм.зн.поля STAN_OBSL.")}},
                          "0"),
                 kNoAdmissibleNorEntry}),
         {2}, false},
        {"soft findings only", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             // Intensive care without a code of its standard is an admissible finding: it is
             // listed in the second table, the case stays stored and the act still counts as
             // clean.
             storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 1);
         },
         joined({{kNoBlocking},
                 tableHead(kAdmissibleHeading),
                 caseRows("1001", "ИВАНОВ", "", "Нет кода МЭС по реанимации"),
                 tableTotal("0"),
                 {kNoEntry}}),
         {1}, true},
        {"KOD_MES 6000000 at type 1", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             storeSql(tr, "update mtl set kod_mes = '6000000' where id_ill = :id", 1);
         },
         joined({blocking({caseRows("1001", "ИВАНОВ", "", "Несоот.кода МЭСа типу стац.(6000000)")}, "0"),
                 kNoAdmissibleNorEntry}),
         {}, false},
        {"an empty birth date", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             storeSql(tr, "update stacion set dr = null where id_ill = :id", 1);
         },
         joined({blocking({caseRows("1001", "ИВАНОВ", "", birthMessages)}, "0"), kNoAdmissibleNorEntry}), {},
         false},
        {"overlapping leaves", Mode::Form,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             // The two leaves share just 3 March, the end of one and the start of the other, and
             // that single day already makes an overlap.
             storeLeave(tr, 1, 1, march(2), march(3));
             storeLeave(tr, 1, 1, march(3), march(4));
         },
         joined({blocking({caseRows("1001", "ИВАНОВ", "", "Перекрытие сроков леч.отпуска.")}, "0"),
                 kNoAdmissibleNorEntry}),
         {}, false},
        {"the register's sums of a case of one stay and of one of two", Mode::Accept,
         [](db::Transaction& tr) {
             // Case 1 has one stay, so its sum is its own row, 150.5. Case 2 has two, so its sum
             // is the subtotal row, 140, and not the 70 of the stay row. The table total is 150.5
             // + 140 = 290.5; the register's grand total of 1000 plays no part.
             storeCase(tr, 1);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 1);
             storeCase(tr, 2, 2);
             storeSql(tr, "update mtl set stan_obsl = 5 where id_ill = :id and nom_mtl = 1", 2);
         },
         joined({blocking({caseRows("1001", "ИВАНОВ", "150.5", "Отс.проф.в МТЛ."),
                           caseRows("1002", "ИВАНОВ", "140", "Невозм.зн.поля STAN_OBSL.")},
                          "290.5"),
                 kNoAdmissibleNorEntry, {"Всего по некорректным данным : 290.5"}}),
         {}, false,
         {{7, 2, "1001"}, {7, 3, "ИВАНОВ И.И."}, {7, 14, "150.5"},
          {8, 2, "1002"}, {8, 3, "ИВАНОВ И.И."}, {8, 14, "70"},
          {9, 2, "ИТОГО по 1002"}, {9, 3, "ИВАНОВ И.И."}, {9, 14, "140"},
          {10, 3, "Итого"}, {10, 14, "1000"}}},
        // Surnames that hold each other: the subtotal of "ЗАЙЦЕВА", listed
        // first, is not "ЗАЙЦЕВ"'s, whose own follows his rows.
        {"a case of two stays after a namesake's", Mode::Accept,
         [](db::Transaction& tr) {
             storeCase(tr, 1, 2);
             storeSql(tr, "update stacion set family = 'ЗАЙЦЕВА', nomib = '68084/21' where id_ill = :id", 1);
             // The subtotal rows here carry no history number, so the surname has to tell them
             // apart. A match on part of the name would give ЗАЙЦЕВ the 6463.11 of row 9 instead
             // of his 28936.05 in row 12. His case is blocked by its first stay alone, yet the sum
             // of both stays is counted.
             storeCase(tr, 2, 2);
             storeSql(tr, "update stacion set family = 'ЗАЙЦЕВ', nomib = '68085/21' where id_ill = :id", 2);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id and nom_mtl = 1", 2);
         },
         joined({blocking({caseRows("68085/21", "ЗАЙЦЕВ", "28936.05", "Отс.проф.в МТЛ.")}, "28936.05"),
                 kNoAdmissibleNorEntry, {"Всего по некорректным данным : 28936.05"}}),
         {1}, false,
         {{7, 2, "68084/21"}, {7, 3, "ЗАЙЦЕВА СВЕТЛАНА"}, {7, 14, "3000"},
          {8, 2, "68084/21"}, {8, 3, "ЗАЙЦЕВА СВЕТЛАНА"}, {8, 14, "3463.11"},
          {9, 2, "ИТОГО"}, {9, 3, "ЗАЙЦЕВА СВЕТЛАНА"}, {9, 14, "6463.11"},
          {10, 2, "68085/21"}, {10, 3, "ЗАЙЦЕВ ИГОРЬ"}, {10, 14, "20000"},
          {11, 2, "68085/21"}, {11, 3, "ЗАЙЦЕВ ИГОРЬ"}, {11, 14, "8936.05"},
          {12, 2, "ИТОГО"}, {12, 3, "ЗАЙЦЕВ ИГОРЬ"}, {12, 14, "28936.05"},
          {13, 3, "Итого"}, {13, 14, "35399.16"}}},
        // ЗАЙЦЕВ's subtotal row is blank: the subtotal of "ЗАЙЦЕВА ВИТА",
        // whose rows follow his, is not his.
        {"a case of two stays without its subtotal row", Mode::Accept,
         [](db::Transaction& tr) {
             // Row 9 of the register is left out. The two stay rows are not added up in its place:
             // the sum is printed blank, the total stays 0 and the case is counted as not found.
             // It is deleted all the same.
             storeCase(tr, 1, 2);
             storeSql(tr, "update stacion set family = 'ЗАЙЦЕВ', nomib = '68085/21' where id_ill = :id", 1);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id and nom_mtl = 1", 1);
         },
         joined({blocking({caseRows("68085/21", "ЗАЙЦЕВ", "", "Отс.проф.в МТЛ.")}, "0"),
                 {"Случаев, не найденных в реестре ЛПУ: 1"}, kNoAdmissibleNorEntry,
                 {"Всего по некорректным данным : 0"}}),
         {}, false,
         {{7, 2, "68085/21"}, {7, 3, "ЗАЙЦЕВ ИГОРЬ"}, {7, 14, "20000"},
          {8, 2, "68085/21"}, {8, 3, "ЗАЙЦЕВ ИГОРЬ"}, {8, 14, "8936.05"},
          {10, 2, "68086/21"}, {10, 3, "ЗАЙЦЕВА ВИТА"}, {10, 14, "2000"},
          {11, 2, "68086/21"}, {11, 3, "ЗАЙЦЕВА ВИТА"}, {11, 14, "1974.4"},
          {12, 2, "ИТОГО"}, {12, 3, "ЗАЙЦЕВА ВИТА"}, {12, 14, "3974.4"},
          {13, 3, "Итого"}, {13, 14, "32910.85"}}},
        {"a history number that is no number", Mode::Accept,
         [](db::Transaction& tr) {
             storeCase(tr, 1);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 1);
             // The stored number has a leading space and a slash. It must be trimmed before it is
             // compared and printed, and compared as text, since "68014/21" cannot be read as an
             // integer.
             storeSql(tr, "update stacion set nomib = ' 68014/21' where id_ill = :id", 1);
         },
         joined({blocking({caseRows("68014/21", "ИВАНОВ", "150.5", "Отс.проф.в МТЛ.")}, "150.5"),
                 kNoAdmissibleNorEntry, {"Всего по некорректным данным : 150.5"}}),
         {}, false,
         {{7, 2, "68014/21"}, {7, 3, "ИВАНОВ И.И."}, {7, 14, "150.5"}, {8, 3, "Итого"}, {8, 14, "150.5"}}},
        {"a register sum that is not a number", Mode::Accept,
         [](db::Transaction& tr) {
             // Both cases have a blocking fault, but the comma in "12,5" stops the check at the
             // first: its row is printed with the raw text, case 2 gets no row, and nothing is
             // deleted. The admissible checks still run afterwards.
             storeCase(tr, 1);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 1);
             storeCase(tr, 2);
             storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 2);
         },
         joined({tableHead(kBlockingHeading),
                 caseRows("1001", "ИВАНОВ", "12,5", "Отс.проф.в МТЛ."),
                 tableTotal("0"),
                 {"Проверка ошибок прервана: «12,5» не является числом"},
                 kNoAdmissibleNorEntry,
                 {"Всего по некорректным данным : 0"}}),
         {1, 2}, false, {{7, 2, "1001"}, {7, 3, "ИВАНОВ"}, {7, 14, "12,5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the stored rows and the act of one case from reaching
        // the next. The mode and the register have to be in place before receiveStored() runs the
        // budget reception.
        BudgetChecksFixture f;
        f.request.mode = c.mode;
        if (c.mode == Mode::Accept)
            f.acceptWithRegister(c.register_);
        f.receiveStored(c.arrange);
        EXPECT_EQ(f.checkSections(), c.sections);
        EXPECT_EQ(f.storedCases(), c.stored);
        EXPECT_EQ(f.actClean, c.actClean);
        f.ui.verify();
    }
}

// A package whose surnames are in the DOS code page while its table says
// Windows: the load stores them garbled and upper-cased ("Г" and "Б" alike),
// the sections find and print them as the hospital wrote them, and say how
// many listed cases the register lacks.
TEST(BudgetChecks, SurnamesWrittenInTheDosCodePageFindTheirRegisterSums)
{
    // Encodes the name as DOS bytes and then reads those bytes as Windows text, which is what a
    // loader gets when it believes the table's declared code page.
    const auto dos = [](const char* name) { return text::fromCp1251(text::toCp866(name)); };
    BudgetChecksFixture f;
    f.package.codePage = dbf::CodePage::Cp1251;
    f.addCase(2);
    f.addCase(3);
    f.package["stacion.dbf"].rows[0]["FAMILY"] = dos("Григорьев");
    f.package["stacion.dbf"].rows[1]["FAMILY"] = dos("ЯКОВЛЕВ");
    f.acceptWithRegister({{7, 2, "1001"}, {7, 3, "ГРИГОРЬЕВ И.И."}, {7, 14, "150.5"},
                          {8, 2, "1003"}, {8, 3, "ЯКОВЛЕВ И.И."}, {8, 14, "70"},
                          {9, 3, "Итого"}, {9, 14, "220.5"}});
    f.receiveStored([&](db::Transaction& tr) {
        for (int id = 1; id <= 3; ++id)
            storeCase(tr, id);
        db::Statement family(tr, "update stacion set family = :family where id_ill = :id", "test");
        // Upper-casing loses information. "Г" is byte 0x83 in the DOS page, which Windows reads as
        // "ѓ"; its capital "Ѓ" is byte 0x81, the DOS "Б". Decoding the stored surname back
        // therefore cannot restore the name.
        family.set("family", text::upperCase(dos("Григорьев"))).set("id", 1).execute();
        family.set("family", text::upperCase(dos("ЯКОВЛЕВ"))).set("id", 3).execute();
        storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 1);
        storeSql(tr, "update mtl set profile = 0 where id_ill = :id", 2); // ИВАНОВ, whom the register lacks
        // A soft finding, so this case goes to the admissible table with its 70. The closing
        // figure covers both tables: 150.5 + 70 = 220.5, with nothing added for case 2, whose sum
        // is blank.
        storeSql(tr, "update mtl set intensiv = 2 where id_ill = :id", 3);
    });
    EXPECT_EQ(f.checkSections(),
              joined({blocking({caseRows("1001", "ГРИГОРЬЕВ", "150.5", "Отс.проф.в МТЛ."),
                                caseRows("1002", "ИВАНОВ", "", "Отс.проф.в МТЛ.")},
                               "150.5"),
                      {"Случаев, не найденных в реестре ЛПУ: 1"},
                      tableHead(kAdmissibleHeading),
                      caseRows("1003", "ЯКОВЛЕВ", "70", "Нет кода МЭС по реанимации"),
                      tableTotal("70"),
                      {kNoEntry, "Всего по некорректным данным : 220.5"}}));
    f.ui.verify();
}
