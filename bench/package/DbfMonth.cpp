/*
 * Turns one generated month into a folder of DBF tables and XLS workbooks. Both public functions
 * run writeMonth, which makes the month, fills the tables row by row, writes them out and then
 * writes the workbooks. A Payment value handed down to the row builders and the workbook writer
 * selects what differs between the two reports. In the tables the case number in ID ties a case to
 * its stays, services and representative.
 */
#include "DbfMonth.h"

#include "DbfPackage.h"
#include "common/Choices.h"
#include "platform/office/Office.h"
#include "platform/office/Sheet.h"
#include "platform/office/Workbook.h"

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::bench {

namespace {

using exchange::RegistryCase;
using exchange::WardStay;
using test::DbfRow;

std::string dateText(const std::optional<DateTime>& date)
{
    // An absent date becomes an empty text, so optional dates can be passed here unchecked.
    return date ? date->toDateText() : std::string();
}

const char* const kDoctor = "ПЕТРОВ П.П.";

// What sets a budget report apart from the month's OMS package: see
// writeBudgetPackage.
enum class Payment { Oms, Budget };

// The case's row of stacion.dbf; its first stay's diagnosis is the case's.
// A budget report has no out-of-territory half: its cases are all local.
DbfRow caseRow(const MonthCase& m, Payment payment)
{
    const RegistryCase& c = m.c;
    // Only a Fund case of an OMS report is not local and gets POL_OBL 1145; in a budget report the
    // same case gets the home region's code.
    const bool local = m.to != Recipient::Fund || payment == Payment::Budget;
    // front() needs at least one stay, and makeCase gives every case one to three.
    const std::string diagnosis = c.stays.front().stacDiag;
    // The optionals dereferenced below must hold a value; idcase and pol are set by makeCase. ID
    // is the key that the stay, service and parent rows repeat.
    return {{"ID", std::to_string(*c.idcase)},
            {"TIP_STAC", "1"},
            {"OPLAT", "1"},
            {"FAMILY", c.family},
            {"NAME", c.name},
            {"FATHER", c.father},
            {"POL", std::to_string(*c.pol)},
            {"DR", dateText(c.dr)},
            {"OBL", "45"},
            {"RAION", "ЦЕНТРАЛЬНЫЙ"},
            {"PUNCT", "КУРГАН"},
            {"STRIT", "ЛЕНИНА"},
            {"HOUSE", "1"},
            {"FLAT", "2"},
            {"G_S", "1"},
            {"NOMIB", c.nomib},
            {"DOKUMENT", "14"},
            {"D_SERIA", c.dSeria},
            {"D_NOMBER", c.dNomber},
            {"NUMBER", c.number},
            {"POLIS", m.to == Recipient::First ? "2778" : m.to == Recipient::Second ? "2779" : ""},
            {"POL_OBL", local ? std::string(common::homeRegionCode) : "1145"},
            {"SOCIUM", "1"},
            {"KATEGOR", "1"},
            {"OTDELENIE", "10"},
            {"IN_STAC", dateText(c.inStac)},
            {"OUT_STAC", dateText(c.outStac)},
            {"IN_STAC_T", c.inStacT},
            {"OUT_STAC_T", c.outStacT},
            {"DZ", dateText(c.outStac)},
            {"NAPR_DIAG", diagnosis},
            {"PROF_DIAG", diagnosis},
            {"STAC_DIAG", diagnosis},
            {"FIO", kDoctor},
            {"RES_LECEN", "1"},
            {"ISHOD_LECE", "4"},
            {"NUM_KARTA", std::to_string(*c.idcase)},
            {"DATA_ZAPOL", dateText(c.outStac)},
            {"VPOLIS", std::to_string(*c.vpolis)},
            {"MCOD", c.mcod},
            {"HASH", "h" + std::to_string(*c.idcase)},
            {"DOPFOND", "0"}};
}

// A stay's row of mtl.dbf, with its accompanying diagnosis and complication.
DbfRow stayRow(const RegistryCase& c, const WardStay& s, Payment payment)
{
    // ID and NOM_MTL together name the stay: the rows of mtlusl.dbf repeat both, so the two must
    // be written alike there.
    DbfRow row = {{"ID", std::to_string(*c.idcase)},
                  {"NOM_MTL", std::to_string(*s.nomMtl)},
                  {"OPLAT", "1"},
                  {"OTDELENIE", "10"},
                  {"PROFILE", std::to_string(*s.profilBed)},
                  {"STAC_DIAG", s.stacDiag},
                  {"KOD_MES", s.kodMes},
                  {"STAN_OBSL", "1"},
                  {"STAN_LECEN", "1"},
                  {"RES_LECHEN", "1"},
                  {"ISHOD_LECE", "4"},
                  {"KURACIA", std::to_string(*s.kuracia)},
                  {"EXTREN", "0"},
                  {"INTENSIV", "0"},
                  {"INTERRUPT", "0"},
                  {"KACH_MES", "1"},
                  {"REANIM", "0"},
                  {"START", dateText(s.startd)},
                  {"END", dateText(s.finish)},
                  {"VIDMTL", "0"},
                  {"APPEND", "0"},
                  {"APP_KD", "0"},
                  {"VR_SPEC", std::to_string(*s.prvs)},
                  {"VR_FIO", kDoctor},
                  {"VMP_MET", "0"},
                  {"VID_POM", "31"},
                  {"DS_ONK", "0"},
                  {"CHARACTER", "1"}};
    // Status 22 goes to ACCOMP1 and any other to COMP1. Each column holds one code, so a second
    // diagnosis of the same kind would overwrite the first; makeStay adds at most one of status 22
    // and one of 23.
    for (const auto& d : s.diagnoses)
        row[d.status == 22 ? "ACCOMP1" : "COMP1"] = d.diag;
    // These steps change the finished OMS row, so they must follow its filling.
    if (payment == Payment::Budget) {
        row["OPLAT"] = "2";
        // Replaces the KSG code with the budget standard: I20.0, first in the round-the-clock
        // list, gives 3101001 and S72.0, the sixth, gives 3101006. budgetMesOf throws for a
        // diagnosis outside that list.
        row["KOD_MES"] = budgetMesOf(s.stacDiag);
        // The value is copied under its new name before the old key is erased; the other way round
        // it would be lost.
        row["CURATION"] = row["KURACIA"];
        row.erase("KURACIA");
    }
    return row;
}

// Adds up what the hospital invoices for the case. A stay that continues the KSG before it adds 0:
// stays of I20.0, I20.0 and G45.9 give 28601.25 + 0 + 21450.50 = 50051.75.
double invoiced(const RegistryCase& c)
{
    double sum = 0;
    for (const auto& stay : c.stays)
        sum += stay.costSf.toDouble();
    return sum;
}

// The report's workbooks of the local cases: the invoice's total line, the
// registry line by line up to its total, and the profiles (read for their
// presence only). A budget report's invoice gives its sum in I17 and its
// registry ends with the case-entry program's version line.
void writeWorkbooks(const fs::path& folder, const Month& month, Payment payment)
{
    // One office serves all three workbooks. The sum and bed days gathered while the registry is
    // filled are used again by the invoice, so the registry block must come first.
    const bool budget = payment == Payment::Budget;
    office::Office office;
    double total = 0;
    std::int64_t bedDays = 0;
    {
        auto registry = office.create();
        auto sheet = registry.sheet(0);
        // Lines start at row 7 and row always points at the next free one: three written cases
        // take rows 7 to 9, the total row 10 and the version line row 12.
        int row = 7;
        for (const auto& m : month.cases) {
            // A skipped case leaves no gap in the rows and adds nothing to the sum or the bed
            // days.
            if (m.to == Recipient::Fund && !budget)
                continue;
            const double sum = invoiced(m.c);
            sheet.setText(row, 2, m.c.nomib);
            sheet.setText(row, 3, m.c.family + " " + m.c.name + " " + m.c.father);
            sheet.setNumber(row, 14, sum);
            ++row;
            total += sum;
            for (const auto& stay : m.c.stays)
                bedDays += *stay.kdoms;
        }
        // With no case written, the total stands at row 7 with 0.
        sheet.setText(row, 3, "ИТОГО");
        sheet.setNumber(row, 14, total);
        if (budget)
            sheet.setText(row + 2, 2, "Версия программы 5.1");
        registry.saveAs(folder / "sreestr1.xls");
    }
    {
        auto invoice = office.create();
        auto sheet = invoice.sheet(0);
        sheet.setText(17, 1, "ВСЕГО");
        sheet.setNumber(17, 3, static_cast<double>(bedDays));
        sheet.setNumber(17, budget ? 9 : 8, total);
        invoice.saveAs(folder / "sfakt1.xls");
    }
    auto profiles = office.create();
    profiles.sheet(0).setText(1, 1, "Профили коек");
    profiles.saveAs(folder / "profils1.xls");
}

PackageSize writeMonth(const fs::path& folder, std::size_t cases, const PackageSender& sender, PackageMonth period,
                       Payment payment)
{
    // The true asks for round-the-clock care alone. Budget reports depend on it, since budgetMesOf
    // knows no day-care diagnosis.
    const Month month = makeMonth(cases, true, sender, period);
    auto package = payment == Payment::Budget ? test::budgetDbfPackage() : test::dbfPackage();
    for (const auto& m : month.cases) {
        package["stacion.dbf"].rows.push_back(caseRow(m, payment));
        const std::string id = std::to_string(*m.c.idcase);
        for (const auto& stay : m.c.stays) {
            package["mtl.dbf"].rows.push_back(stayRow(m.c, stay, payment));
            for (const auto& row : stay.serviceRows)
                if (row.service)
                    package["mtlusl.dbf"].rows.push_back({{"ID", id},
                                                          {"NOM_MTL", std::to_string(*stay.nomMtl)},
                                                          {"DOKAZ", dateText(row.service->dokaz)},
                                                          {"USLUG", row.service->uslug},
                                                          {"KOLVO", std::to_string(*row.service->kolvo)}});
        }
        // A family name marks a case with a representative, the same test sizeOf counts by. NUMBER
        // is the patient's policy number, not the representative's.
        const auto& p = m.c.parent;
        if (!p.family.empty())
            package["parents.dbf"].rows.push_back({{"ID", id},
                                                   {"FAMILY", p.family},
                                                   {"NAME", p.name},
                                                   {"FATHER", p.father},
                                                   {"DR", dateText(p.dr)},
                                                   {"NUMBER", m.c.number},
                                                   {"OBL", "45"}});
    }
    package.write(folder, payment == Payment::Budget ? std::vector<std::string>{"otpusk.dbf"}
                                                     : std::vector<std::string>{});
    writeWorkbooks(folder, month, payment);
    // The size covers the whole month, including the Fund cases that the OMS workbooks leave out.
    return month.size;
}

} // namespace

PackageSize writeDbfPackage(const fs::path& folder, std::size_t cases, const PackageSender& sender, PackageMonth period)
{
    return writeMonth(folder, cases, sender, period, Payment::Oms);
}

// KOD_MES is filled by budgetMesOf, which addBudgetReferenceData also uses for its standards, so
// the codes of both follow the order of the round-the-clock list.
PackageSize writeBudgetPackage(const fs::path& folder, std::size_t cases, const PackageSender& sender,
                               PackageMonth period)
{
    return writeMonth(folder, cases, sender, period, Payment::Budget);
}

} // namespace quorin::bench
