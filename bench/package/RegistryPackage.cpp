#include "RegistryPackage.h"

#include "XmlPackage.h"
#include "ZipBuilder.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::bench {

using exchange::RegistryCase;
using exchange::WardStay;

namespace {

// A fixed linear congruential sequence: the same on every machine and
// library, unlike the standard distributions.
class Sequence {
public:
    std::uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool oneIn(int n) { return below(n) == 0; }

private:
    std::uint64_t state_ = 20210301;
};

// A diagnosis the reference data groups into a KSG of its own, with the
// KSG's tariff at level 2: round-the-clock and day care each have theirs,
// each KSG of another class (two stays of one class are priced as one).
struct Grouping {
    const char* mkb;
    const char* ksg;
    double tariff;
};
constexpr std::array<Grouping, 6> roundTheClock = {{
    {"I20.0", "st13.002", 28601.25},
    {"G45.9", "st15.008", 21450.50},
    {"J18.9", "st23.004", 26012.75},
    {"K80.1", "st18.001", 19874.00},
    {"N20.0", "st30.004", 17320.40},
    {"S72.0", "st29.007", 40110.10},
}};
constexpr std::array<Grouping, 4> dayCare = {{
    {"I11.9", "ds13.001", 12011.30},
    {"E11.9", "ds19.001", 10450.00},
    {"M42.1", "ds36.004", 9870.55},
    {"J45.0", "ds23.001", 11300.90},
}};

constexpr std::array<const char*, 12> families = {"ИВАНОВ", "ПЕТРОВ", "СИДОРОВ", "КУЗНЕЦОВ", "СМИРНОВ", "ПОПОВ",
                                                 "ВАСИЛЬЕВ", "СОКОЛОВ", "МИХАЙЛОВ", "НОВИКОВ", "ФЁДОРОВ", "МОРОЗОВ"};
constexpr std::array<const char*, 8> names = {"ПЁТР", "ИВАН", "СЕРГЕЙ", "АЛЕКСЕЙ", "НИКОЛАЙ", "ЮРИЙ", "ОЛЕГ", "ДМИТРИЙ"};
constexpr std::array<const char*, 4> accompanying = {"I10", "E78.0", "K29.5", "J44.9"};
constexpr std::array<const char*, 3> complications = {"I50.0", "J96.0", "N17.9"};

// One element of a fixed list, chosen by the sequence.
template <class List>
const auto& pick(Sequence& seq, const List& list)
{
    return list[static_cast<std::size_t>(seq.below(static_cast<int>(list.size())))];
}

// Day `day` of the package's month; the days of a case may run past a short
// month's end until the case is moved back into it (fitIntoMonth).
class MonthDays {
public:
    explicit MonthDays(PackageMonth period)
        : first_(DateTime::fromDate(period.year, period.month, 1)),
          length_(static_cast<int>((period.month == 12 ? DateTime::fromDate(period.year + 1, 1, 1)
                                                       : DateTime::fromDate(period.year, period.month + 1, 1))
                                       .days() -
                                   first_.days()))
    {
    }
    DateTime day(int day) const { return first_.addDays(day - 1); }
    int length() const { return length_; }

private:
    DateTime first_;
    int length_;
};

Recipient recipientOf(Sequence& seq)
{
    const int r = seq.below(20);
    return r < 9 ? Recipient::First : r < 17 ? Recipient::Second : Recipient::Fund;
}

// The keys of the month's stays and services so far.
struct Counters {
    std::int64_t stayId = 0;
    std::int64_t serviceId = 0;
    std::size_t defects = 0;
};

// One ward stay of `days` from `start`, priced by the KSG of grouping `g`;
// the hospital invoices its tariff, or nothing for a stay that continues the
// KSG of the stay before it (the completion rules price the two as one).
WardStay makeStay(Sequence& seq, Counters& n, const MonthDays& month, const Grouping& g, bool dayHospital, int nomMtl,
                  int start, int days, bool pricedWithEarlier)
{
    WardStay s = test::packageStay(++n.stayId);
    s.nomMtl = nomMtl;
    s.vidmtl = 0; // a stay of its own, not merged into the one before
    s.kuracia = 1; // a curation category, as the checks require of every stay
    s.startd = month.day(start);
    s.finish = month.day(start + days);
    s.startdT = "09:05";
    s.finishT = "14:00";
    s.kdoms = dayHospital ? days + 1 : days; // day care counts both ends
    s.firstDiag = g.mkb;
    s.stacDiag = g.mkb;
    s.kodMes = g.ksg;
    s.tarif = pricedWithEarlier ? 0 : g.tariff;
    s.ocncost = Money::fromDouble(*s.tarif);
    s.costSf = s.ocncost;
    s.onechCost = Money(); // the tariff is the whole sum: no part is paid apart
    if (seq.oneIn(3))
        s.diagnoses.push_back({22, pick(seq, accompanying), ""});
    if (seq.oneIn(12))
        s.diagnoses.push_back({23, pick(seq, complications), ""});
    if (seq.oneIn(3)) {
        exchange::ServiceRow row;
        exchange::Service service;
        service.id = ++n.serviceId;
        service.dokaz = month.day(start + 1);
        service.uslug = seq.oneIn(2) ? "B01.015.001" : "A06.09.007";
        service.kolvo = 1;
        row.service = service;
        s.serviceRows.push_back(row);
    }
    return s;
}

// A birth date of its own for each case number (below the prime 21911, the
// days of sixty years): no two cases of a month are one person by chance.
DateTime birthDate(std::size_t number)
{
    return DateTime(DateTime::fromDate(1940, 1, 1).days() + static_cast<double>(number * 7919 % 21911));
}

// The persons of a month: the month's distance from the package's own month
// moves its case numbers' persons on by as many months' cases, so that
// months of one database mostly have patients of their own.
std::size_t personShift(PackageMonth period, std::size_t cases)
{
    const long long months = (period.year * 12LL + period.month) - (packageYear * 12LL + packageMonth);
    const long long kDays = 21911;
    const long long shift = months * static_cast<long long>(cases) % kDays;
    return static_cast<std::size_t>(shift < 0 ? shift + kDays : shift);
}

// Moves every date of a case that ends after the month's last day back by as
// many days.
void fitIntoMonth(RegistryCase& c, const MonthDays& month, int lastDay)
{
    const int back = lastDay - month.length();
    if (back <= 0)
        return;
    const auto move = [back](std::optional<DateTime>& date) {
        if (date)
            date = date->addDays(-back);
    };
    move(c.inStac);
    move(c.outStac);
    for (auto& stay : c.stays) {
        move(stay.startd);
        move(stay.finish);
        for (auto& row : stay.serviceRows)
            if (row.service)
                move(row.service->dokaz);
    }
}

// One case: about one in six has two or three stays (one such case in four
// goes on in the KSG of its first stay), one in fifty a representative;
// three in ten are day care unless the month is of round-the-clock care alone.
MonthCase makeCase(Sequence& seq, Counters& n, const MonthDays& month, std::size_t number, std::size_t person,
                   Recipient recipient, bool roundTheClockOnly, const std::string& mcod)
{
    const std::string idPac = "P" + std::to_string(number);
    RegistryCase c = test::packageCase(idPac, families[number % families.size()]);
    c.name = pick(seq, names);
    c.idcase = static_cast<std::int64_t>(number);
    c.pol = 1 + seq.below(2);
    c.dr = birthDate(person);
    c.number = enpOf(number);
    c.enp = c.number;
    c.mcod = mcod; // attached to the hospital itself
    c.docDate = "12.04.2005";
    c.docOrg = "ОТДЕЛОМ УФМС РОССИИ";
    if (recipient == Recipient::Second)
        c.smo = "45002";
    if (recipient == Recipient::Fund) {
        c.smo = "45005";
        c.smoOk = "45000";
    }
    const bool dayHospital = seq.below(10) < 3 && !roundTheClockOnly;
    c.stacType = dayHospital ? common::StacType::DayHospital : common::StacType::RoundTheClock;
    const int stays = seq.oneIn(6) ? 2 + seq.below(2) : 1;
    const bool sameKsgAgain = stays > 1 && seq.oneIn(4);
    // A transfer goes to a KSG of another class, never back to one the case
    // had, and starts on the day the stay before it ended.
    const int kinds = static_cast<int>(dayHospital ? dayCare.size() : roundTheClock.size());
    int kind = seq.below(kinds);
    int day = 1 + seq.below(10);
    c.inStac = month.day(day);
    c.stays.clear();
    double total = 0;
    std::int64_t bedDays = 0;
    for (int k = 1; k <= stays; ++k) {
        const bool again = k == 2 && sameKsgAgain;
        if (k > 1 && !again)
            kind = (kind + 1) % kinds;
        const Grouping& g = dayHospital ? dayCare[static_cast<std::size_t>(kind)] : roundTheClock[static_cast<std::size_t>(kind)];
        // No short-stay reductions, and every stay ends within the month.
        const int days = 4 + seq.below(dayHospital ? 3 : 4);
        c.stays.push_back(makeStay(seq, n, month, g, dayHospital, k, day, days, again));
        total += *c.stays.back().tarif;
        bedDays += *c.stays.back().kdoms;
        day += days;
    }
    c.outStac = c.stays.back().finish;
    fitIntoMonth(c, month, day);
    c.kdmtl = bedDays;
    c.mtlcostmtl = total;
    if (seq.oneIn(50)) {
        c.vozrast = 9;
        c.dr = DateTime::fromDate(2011, 5, 14);
        c.parent.family = "ПАВЛОВА";
        c.parent.name = "ЕЛЕНА";
        c.parent.father = "ИГОРЕВНА";
        c.parent.pol = 2;
        c.parent.dr = DateTime(DateTime::fromDate(1970, 1, 1).days() + static_cast<double>(number % 7000));
    }
    return {std::move(c), recipient, Defect::None};
}

// The same case again, under its own numbers: another history, ID_PAC and
// case number, and stays and services of their own.
RegistryCase presentedAgain(const RegistryCase& earlier, const RegistryCase& own, Counters& n)
{
    RegistryCase c = earlier;
    c.idPac = own.idPac;
    c.idcase = own.idcase;
    c.nomib = own.nomib;
    for (auto& stay : c.stays) {
        stay.id = ++n.stayId;
        for (auto& row : stay.serviceRows)
            if (row.service)
                row.service->id = ++n.serviceId;
    }
    return c;
}

// Gives the month's last case the defect of its turn.
void addDefect(std::vector<MonthCase>& month, Counters& n)
{
    static constexpr Defect kinds[] = {Defect::NoAttachmentCode, Defect::MalformedEnp, Defect::PresentedTwice,
                                       Defect::NoCuration};
    const Defect defect = kinds[n.defects % std::size(kinds)];
    MonthCase& m = month.back();
    switch (defect) {
    case Defect::NoAttachmentCode: m.c.mcod.clear(); break;
    case Defect::MalformedEnp: m.c.enp = m.c.number = m.c.enp.substr(1); break;
    case Defect::PresentedTwice: {
        const auto earlier = std::find_if(std::next(month.rbegin()), month.rend(),
                                          [&](const MonthCase& b) { return b.to == m.to && b.defect == Defect::None; });
        if (earlier == month.rend())
            return;
        m.c = presentedAgain(earlier->c, m.c, n);
        break;
    }
    case Defect::NoCuration: m.c.stays.front().kuracia = 0; break;
    case Defect::None: return;
    }
    m.defect = defect;
    ++n.defects;
}

PackageSize sizeOf(const std::vector<MonthCase>& cases)
{
    PackageSize size;
    for (const auto& m : cases) {
        ++size.cases;
        size.representatives += m.c.parent.family.empty() ? 0 : 1;
        size.defects += m.defect == Defect::None ? 0 : 1;
        for (const auto& stay : m.c.stays) {
            ++size.stays;
            size.services += stay.serviceRows.size();
            size.pricedWithEarlierStay += stay.tarif == 0.0 ? 1 : 0;
        }
    }
    return size;
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The package of one recipient: its pair written by the registry writer and
// the sender's reference files, zipped as "<zipName>.ZIP" with a fixed time on
// every entry.
void writeZipped(const fs::path& folder, test::PackageRecipient recipient, const PackageSender& sender)
{
    const fs::path pairFolder = folder / (recipient.zipName + ".pair");
    fs::remove_all(pairFolder);
    recipient.main.save(pairFolder);
    std::vector<test::ZipItem> items;
    const auto add = [&items](const std::string& name, std::string bytes) {
        test::ZipItem item;
        item.name = name;
        item.bytes = std::move(bytes);
        item.modified = 1617350400; // 2 April 2021
        items.push_back(std::move(item));
    };
    for (const auto& name : {recipient.main.caseFileName, recipient.main.persFileName})
        add(name + ".XML", readBytes(pairFolder / (name + ".xml")));
    fs::remove_all(pairFolder);
    for (const auto& [name, bytes] : sender.referenceFiles)
        add(name, bytes);
    test::writeZip(folder / (recipient.zipName + ".ZIP"), items);
}

// The plan of a hospital type: the one the stays' profile is priced by, in
// the package's year and in the two years before and after it, for the
// months of a database's history.
void addPlan(db::Transaction& tr, long long lpuId, common::StacType type)
{
    const int tipStac = static_cast<int>(type);
    db::Statement plan(tr, "insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) "
                           "values (:id, :lpu, 1, :ts, 12, :year, 10)", "План");
    for (int year = packageYear - 2; year <= packageYear + 2; ++year)
        plan.set("id", static_cast<std::int64_t>(year == packageYear ? lpuId * 10 + tipStac
                                                                     : (lpuId * 10 + tipStac) * 10000 + year))
            .set("lpu", static_cast<std::int64_t>(lpuId))
            .set("ts", tipStac)
            .set("year", year)
            .execute();
}

void exec(db::Transaction& tr, const std::string& sql)
{
    db::Statement(tr, sql, "Справочники пакета").execute();
}

void execOn(db::Transaction& tr, const std::string& sql, DateTime day)
{
    db::Statement(tr, sql, "Справочники пакета").set("d", day).execute();
}

} // namespace

std::string enpOf(std::size_t number)
{
    return std::to_string(3755310829000000LL + static_cast<long long>(number));
}

std::string_view defectName(Defect defect)
{
    switch (defect) {
    case Defect::None: return "none";
    case Defect::NoAttachmentCode: return "no attachment code";
    case Defect::MalformedEnp: return "a single policy number of 15 digits";
    case Defect::PresentedTwice: return "the case before it presented again";
    case Defect::NoCuration: return "a stay without its curation category";
    }
    return "";
}

Month makeMonth(std::size_t cases, bool roundTheClockOnly, const PackageSender& sender, PackageMonth period)
{
    Sequence seq;
    Counters n;
    Month month;
    const std::string mcod = std::to_string(sender.mcod);
    const MonthDays days(period);
    const std::size_t shift = personShift(period, cases);
    for (std::size_t k = 1; k <= cases; ++k) {
        const Recipient to = recipientOf(seq);
        const std::size_t number = sender.firstCase + k - 1;
        month.cases.push_back(makeCase(seq, n, days, number, number + shift, to, roundTheClockOnly, mcod));
        if (k % kDefectEvery == 0)
            addDefect(month.cases, n);
    }
    month.size = sizeOf(month.cases);
    return month;
}

PackageSize writeRegistryPackage(const fs::path& folder, std::size_t cases, const PackageSender& sender,
                                 PackageMonth period)
{
    std::array<test::PackageRecipient, 3> recipients = {test::insurerRecipient(1, sender.mcod, period.year, period.month),
                                                        test::insurerRecipient(2, sender.mcod, period.year, period.month),
                                                        test::fundRecipient(sender.mcod, period.year, period.month)};
    Month month = makeMonth(cases, false, sender, period);
    for (auto& m : month.cases)
        recipients[static_cast<std::size_t>(m.to)].main.cases.push_back(std::move(m.c));
    fs::create_directories(folder);
    for (auto& r : recipients)
        writeZipped(folder, r, sender);
    return month.size;
}

void addReferenceData(db::Connection& expertise)
{
    {
        db::Transaction tr(expertise);
        exec(tr, "alter table spr_ksg_cost add UR2 double precision");
        tr.commit();
    }
    db::Transaction tr(expertise);
    test::addPackageReferences(tr);
    exec(tr, "update lpu set fed_lpu = 0, fname = 'ГБУЗ Городская больница №1' where id = 7");
    // The stays' bed profile, known to the checks; a DBF package's stays take
    // it from their profile.
    exec(tr, "insert into lst_koiki (tip, oms, datebeg, new_bed) values (12, 1, '01.01.2020', 12)");
    exec(tr, "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (12, 29, 12, '01.01.2020')");
    execOn(tr, "insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', :d)", DateTime::fromDate(2020, 1, 1));
    for (const auto& [day, name] : {std::pair{8, "Международный женский день"}})
        db::Statement(tr, "insert into holiday (id, holiday, holiname, holiwork) values (:id, :d, :name, 0)", "Праздники")
            .set("id", day)
            .set("d", DateTime::fromDate(packageYear, packageMonth, day))
            .set("name", name)
            .execute();
    int id = 0;
    // The plan is by hospital type; the KSG tables have one set for round-the-clock
    // care (1) and one for all day care (5).
    const auto addKsgs = [&](common::StacType type, int ts, const auto& groupings) {
        addPlan(tr, packageLpuId, type);
        for (const Grouping& g : groupings) {
            db::Statement(tr, "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
                              "values (:ksg, :ts, 5, 0, 1, 0, 0, 0, :d)", "КСГ")
                .set("ksg", g.ksg).set("ts", ts).set("d", DateTime::fromDate(2019, 1, 1)).execute();
            db::Statement(tr, "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (:id, :ksg, :ts, :d, :cost)", "Тариф КСГ")
                .set("id", ++id).set("ksg", g.ksg).set("ts", ts).set("d", DateTime::fromDate(2019, 1, 1))
                .set("cost", g.tariff).execute();
            db::Statement(tr, "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (:id, :ksg, :ts, :mkb, :d)", "Группировка КСГ")
                .set("id", ++id).set("ksg", g.ksg).set("ts", ts).set("mkb", g.mkb).set("d", DateTime::fromDate(2019, 1, 1))
                .execute();
            // The standard of the code covers its diagnosis, as the checks ask.
            db::Statement(tr, "update or insert into mes (kod, datefrom, nozolog) values (:ksg, :d, :mkb) matching (kod)",
                          "Стандарт")
                .set("ksg", g.ksg).set("d", DateTime::fromDate(2019, 1, 1)).set("mkb", g.mkb).execute();
        }
    };
    addKsgs(common::StacType::RoundTheClock, 1, roundTheClock);
    addKsgs(common::StacType::DayHospital, 5, dayCare);
    tr.commit();
}

std::string budgetMesOf(std::string_view mkb)
{
    for (std::size_t i = 0; i < roundTheClock.size(); ++i)
        if (mkb == roundTheClock[i].mkb)
            return "310100" + std::to_string(i + 1);
    throw std::invalid_argument("no budget standard of the diagnosis " + std::string(mkb));
}

void addBudgetReferenceData(db::Connection& expertise)
{
    db::Transaction tr(expertise);
    const DateTime from = DateTime::fromDate(2019, 1, 1);
    // The stays' bed profile 12 is OMS profile 1 (LST_KOIKI above).
    db::Statement(tr, "insert into pass_lpu (lpu_code, prof_code, tip_stac, mz, date_beg, date_end) "
                      "values (:lpu, 1, :ts, 2, :b, :e)", "Лицензия")
        .set("lpu", static_cast<std::int64_t>(packageLpuId))
        .set("ts", static_cast<int>(common::StacType::RoundTheClock))
        .set("b", from)
        .set("e", DateTime::fromDate(2099, 12, 31))
        .execute();
    db::Statement mes(tr, "insert into mes (kod, datefrom, nozolog, voz, srok, costtowngb) "
                          "values (:kod, :d, :mkb, '1', 10, :tariff)", "Стандарт бюджета");
    for (const Grouping& g : roundTheClock)
        mes.set("kod", budgetMesOf(g.mkb)).set("d", from).set("mkb", g.mkb).set("tariff", g.tariff).execute();
    tr.commit();
}

void addHospital(db::Connection& expertise, long long lpuId, std::int32_t mcod)
{
    db::Transaction tr(expertise);
    db::Statement(tr, "insert into lpu (id, mcod, name, fname, fed_lpu) values (:id, :mcod, :name, :fname, 0)", "ЛПУ")
        .set("id", static_cast<std::int64_t>(lpuId))
        .set("mcod", std::to_string(mcod))
        .set("name", "ГБ" + std::to_string(lpuId))
        .set("fname", "ГБУЗ Городская больница №" + std::to_string(lpuId))
        .execute();
    addPlan(tr, lpuId, common::StacType::RoundTheClock);
    addPlan(tr, lpuId, common::StacType::DayHospital);
    tr.commit();
}

} // namespace quorin::bench
