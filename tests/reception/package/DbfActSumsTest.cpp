// What the act of a DBF package says of its sums: the hospital's invoice is
// the total of its workbooks, set against the computed sum, at the fund and
// at a hospital, accepting and forming, through the program's own run; and
// a correct package with operations priced whole and sent whole.
#include "PackageFixture.h"
#include "common/MoneyUtils.h"
#include "reception/MainButton.h"

#include <algorithm>
#include <iostream>
#include <optional>

using namespace quorin;
using namespace quorin::test;
using common::Mode;
using common::Role;

namespace {

// What prices the package's stays: bed profile 3 is the plan's profile 40
// at level 2, where the KSG of I20.0 costs 10000; and the federal codes of
// the package's old outcome and result 1.
void addPrice(PackageFixture& f)
{
    f.exec("alter table spr_ksg_cost add UR2 double precision");
    for (const char* sql : {
             "insert into lst_koiki (tip, oms, new_bed, datebeg) values (3, 1, 40, '01.01.2020')",
             "insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (1, 7, 1, 1, 40, 2021, 10)",
             "insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', '01.01.2020')",
             "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
             "values ('st1', 1, 5, 0, 1, 0, 0, 0, '01.01.2019')",
             "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (1, 'st1', 1, '01.01.2019', 10000)",
             "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (2, 'st1', 1, 'I20.0', '01.01.2019')",
             "insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')",
             "insert into result_fed (idrmp, old_result, datebeg) values (101, 1, '01.01.2011')",
         })
        f.exec(sql);
}

// Two local cases of one ten-day stay each, 20000 when priced, and the
// workbooks of round-the-clock care with their invoice (none: no workbook).
void addPackage(PackageFixture& f, const char* invoice)
{
    for (int id = 1; id <= 2; ++id) {
        f.package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        f.package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
    }
    auto& other = f.package["stacion.dbf"].rows[1]; // another patient
    other["FAMILY"] = "Петров";
    other["DR"] = "01.02.1970";
    other["D_NOMBER"] = "654321";
    other["NUMBER"] = "4550000000000002";
    if (!invoice)
        return;
    writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, "ВСЕГО"}, {17, 3, "20"}, {17, 8, invoice}});
    writeWorkbook(f.folder() / "sreestr1.xls", {{1, 1, "реестр"}});
    writeWorkbook(f.folder() / "profils1.xls", {{1, 1, "профили"}});
}

// The local half's lines of the summary and, accepting, the verdict.
std::vector<std::string> localSums(const PackageFixture& f)
{
    const auto act = readActLines(f.run.act.actFilePath);
    const auto from = std::find(act.begin(), act.end(), "По местным: ");
    const auto to = std::find(from, act.end(), "По иногородним: ");
    std::vector<std::string> lines(from == act.end() ? from : from + 1, to == act.end() ? to : to - 1);
    const auto verdict = std::find_if(to, act.end(), [](const std::string& l) { return l.starts_with("Суммы "); });
    if (verdict != act.end())
        lines.push_back(*verdict);
    return lines;
}

void printAct(const PackageFixture& f)
{
    for (const auto& line : readActLines(f.run.act.actFilePath))
        std::cerr << line << "\n";
}

// The registry's invoice and computed sums as the database holds them.
std::pair<std::optional<Money>, Money> registrySums(PackageFixture& f)
{
    const auto row = f.rows("select sum_sf, sum_dbf from reports").at(0);
    return {row["SUM_SF"].optMoney(), row["SUM_DBF"].moneyOr(Money())};
}

// The fund's "Принять" of the package through the main button.
void acceptAtTheFund(PackageFixture& f)
{
    f.request.role = Role::Fund;
    f.request.mode = Mode::Accept;
    f.request.mainButtonOffered = false;
    f.package.write(f.folder());
    auto ctx = f.packageContext();
    ctx->startOffice = [](reception::ReceptionContext& run) { run.office = &sharedOffice(); };
    auto hooks = reception::MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    reception::bbQuorinClick(*ctx, hooks);
}

const char* const kAgree = "Суммы предоставленные ЛПУ и посчитанные VA RAZ сошлись.";
const char* const kDisagree = "Суммы предоставленные ЛПУ и посчитанные VA RAZ не сошлись.";

} // namespace

// The fund accepts a DBF package through the main button: the act's invoice
// is its workbooks' total, which the registry row stores, the computed sum
// the priced stays', and the difference and the verdict compare the two.
// The conversion gave every stay the specialty and the federal codes the
// checks and the output read, so no stay is refused for them.
TEST(DbfActSums, TheFundAcceptsThroughTheMainButtonWhatTheWorkbooksInvoiced)
{
    const struct {
        const char* invoice;
        std::vector<std::string> lines;
    } cases[] = {
        {"20000",
         {"         Сумма по счету: 20 000.00р.", "         Сумма с учётом МЭК: 20 000.00р.",
          "         Сумма по расчетам: 20 000.00р.", kAgree}},
        {"20500.5",
         {"         Сумма по счету: 20 500.50р.", "         Сумма с учётом МЭК: 20 000.00р.",
          "         Сумма по расчетам: 20 000.00р.", "       Разница в суммах: 500.50р.", kDisagree}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invoice);
        PackageFixture f;
        addPrice(f);
        addPackage(f, c.invoice);
        acceptAtTheFund(f);

        EXPECT_EQ(localSums(f), c.lines);
        const auto [invoice, computed] = registrySums(f);
        ASSERT_TRUE(invoice);
        EXPECT_EQ(*invoice, Money::fromDouble(std::stod(c.invoice)));
        EXPECT_EQ(computed, Money::fromRubles(20000));
        EXPECT_EQ(f.run.act.actTotals.submittedLocal, *invoice);
        const auto stays = f.rows("select m.ocncost, m.prvs, m.rslt, m.ishod, s.rslt s_rslt, s.ishod s_ishod, s.sum_mek "
                                  "from mtl m join stacion s on s.id_ill = m.id_ill");
        ASSERT_EQ(stays.size(), 2u);
        for (const auto& stay : stays) {
            EXPECT_EQ(stay["OCNCOST"].toDouble(), 10000);
            EXPECT_EQ(stay["PRVS"].toInt(), 27);
            EXPECT_EQ(stay["RSLT"].toInt(), 101);
            EXPECT_EQ(stay["ISHOD"].toInt(), 101);
            EXPECT_EQ(stay["S_RSLT"].toInt(), 101);
            EXPECT_EQ(stay["S_ISHOD"].toInt(), 101);
            EXPECT_TRUE(stay["SUM_MEK"].isNull());
        }
        EXPECT_EQ(f.ui.acts().size(), 1u);
        f.ui.verify();
        if (HasFailure())
            printAct(f);
    }
}

// A hospital's act: accepting, nothing is priced and the invoice stands
// against nothing; forming, the stays are priced and a package with its
// invoice workbook is compared with what it invoiced (no difference line
// when they agree); one without it keeps the lines it always had.
TEST(DbfActSums, AHospitalSetsItsWorkbooksAgainstTheComputedSum)
{
    const struct {
        Mode mode;
        const char* invoice;
        std::vector<std::string> lines;
    } cases[] = {
        {Mode::Accept, "20500.5",
         {"         Сумма по счету: 20 500.50р.", "         Сумма с учётом МЭК: 0.00р.",
          "         Сумма по расчетам: 0.00р.", "       Разница в суммах: 20 500.50р.", kDisagree}},
        {Mode::Form, "20000",
         {"         Сумма по счету: 20 000.00р.", "         Сумма с учётом МЭК: 20 000.00р.",
          "         Сумма по расчетам: 20 000.00р."}},
        {Mode::Form, "19999.99",
         {"         Сумма по счету: 19 999.99р.", "         Сумма с учётом МЭК: 20 000.00р.",
          "         Сумма по расчетам: 20 000.00р.", "       Разница в суммах: 0.01р."}},
        {Mode::Form, nullptr,
         {"         Сумма по счету: 0.00р.", "         Сумма с учётом МЭК: 20 000.00р.",
          "         Сумма по расчетам: 20 000.00р.", "       Разница в суммах: 20 000.00р."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode == Mode::Accept ? "accepting " : "forming ") + (c.invoice ? c.invoice : "-"));
        PackageFixture f;
        f.request.role = Role::Hospital;
        f.request.mode = c.mode;
        addPrice(f);
        addPackage(f, c.invoice);
        f.receive();

        EXPECT_EQ(localSums(f), c.lines);
        const auto [invoice, computed] = registrySums(f);
        EXPECT_EQ(invoice.has_value(), c.invoice != nullptr);
        if (invoice) {
            EXPECT_EQ(*invoice, Money::fromDouble(std::stod(c.invoice)));
        }
        EXPECT_EQ(computed, c.mode == Mode::Form ? Money::fromRubles(20000) : Money());
        EXPECT_EQ(f.ui.acts().size(), 1u);
        if (HasFailure())
            printAct(f);
    }
}

namespace {

// An operation in each case, with its surgeon and no specialty, as
// operat.dbf holds them.
void addOperations(PackageFixture& f)
{
    for (const char* id : {"1", "2"})
        f.package["operat.dbf"].rows.push_back({{"ID", id},
                                                {"OPERATION", "5"},
                                                {"DATA_OPER", "15.03.2021"},
                                                {"FIO", "Петров П.П."},
                                                {"USLUG", "A16.12.001"}});
}

const char* const kNoServiceSpecialty = "Не указан врач, или специальность врача, оказавшего услугу";

bool actMentions(const PackageFixture& f, const std::string& text)
{
    const auto act = readActLines(f.run.act.actFilePath);
    return std::any_of(act.begin(), act.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

} // namespace

// A correct package with operations at the fund: each operation has its
// stay's specialty, so no case is sanctioned for a service without one and
// every stay is priced.
TEST(DbfActSums, TheFundPricesTheStaysOfACorrectPackageWithOperations)
{
    PackageFixture f;
    addPrice(f);
    addPackage(f, "20000");
    addOperations(f);
    acceptAtTheFund(f);

    EXPECT_FALSE(actMentions(f, kNoServiceSpecialty));
    EXPECT_EQ(localSums(f), (std::vector<std::string>{"         Сумма по счету: 20 000.00р.",
                                                      "         Сумма с учётом МЭК: 20 000.00р.",
                                                      "         Сумма по расчетам: 20 000.00р.", kAgree}));
    for (const auto& stay : f.rows("select m.ocncost, s.sum_mek from mtl m join stacion s on s.id_ill = m.id_ill")) {
        EXPECT_EQ(stay["OCNCOST"].optDouble(), 10000.0);
        EXPECT_TRUE(stay["SUM_MEK"].isNull());
    }
    const auto operations = f.rows("select prvs from operat");
    ASSERT_EQ(operations.size(), 2u);
    for (const auto& operation : operations)
        EXPECT_EQ(operation["PRVS"].optInt(), 27);
    if (HasFailure())
        printAct(f);
}

// The hospital's forming of the same package sends every service with the
// specialty of its stay and every stay priced.
TEST(DbfActSums, AHospitalsFormingSendsEachServiceWithItsSpecialty)
{
    PackageFixture f;
    f.request.role = Role::Hospital;
    addPrice(f);
    addPackage(f, "20000");
    addOperations(f);
    f.receive();

    EXPECT_FALSE(actMentions(f, kNoServiceSpecialty));
    EXPECT_EQ(localSums(f), (std::vector<std::string>{"         Сумма по счету: 20 000.00р.",
                                                      "         Сумма с учётом МЭК: 20 000.00р.",
                                                      "         Сумма по расчетам: 20 000.00р."}));
    const auto document = f.formedRegistry();
    std::vector<std::string> specialties;
    for (const auto& zap : document.root().children("ZAP"))
        for (const auto& sl : zap.child("Z_SL").children("SL"))
            for (const auto& usl : sl.children("USL"))
                specialties.push_back(usl.child("PRVS").text());
    EXPECT_EQ(specialties, (std::vector<std::string>{"27", "27"}));
    if (HasFailure())
        printAct(f);
}
