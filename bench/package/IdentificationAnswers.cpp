/*
 * Renders a generated month as two SQL scripts, each built whole in memory and then written in one
 * atomic step. Both walk the cases in order and make one INSERT per case they cover, with small
 * helpers turning texts and dates into SQL literals.
 */
#include "IdentificationAnswers.h"

#include "platform/os/Files.h"

#include <sstream>
#include <string>

namespace quorin::bench {

namespace {

// The month's texts are the generator's own; quoting keeps a name with an
// apostrophe a text all the same.
std::string text(const std::string& value)
{
    // An inner apostrophe is doubled: Д'А becomes 'Д''А'.
    std::string quoted = "'";
    for (char c : value)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string date(const std::optional<DateTime>& value)
{
    // NULL stays unquoted, so a missing date is a real null.
    return value ? "DATE '" + value->toIsoDate() + "'" : std::string("NULL");
}

// The person's own policy number, also where the registry spoilt it.
std::string personsEnp(const MonthCase& m)
{
    // addDefect cut the first digit off, so the number is rebuilt from the case number: case 7
    // gives 3755310829000007. Other cases keep enp, because a case presented again has its own
    // idcase but the earlier person's number.
    return m.defect == Defect::MalformedEnp ? enpOf(static_cast<std::size_t>(*m.c.idcase)) : m.c.enp;
}

// Every policy of the month began before it, and none has ended; the
// answers were given after the month.
const DateTime policyStart = DateTime::fromDate(2020, 1, 1);
// Only the central answers carry this end; ident gets NULL.
const DateTime policyEnd = DateTime::fromDate(2021, 12, 31);
// Already a complete literal, so it is inserted without text() or date().
const char* const answeredAt = "TIMESTAMP '2021-04-05 10:00:00'";

} // namespace

void writeIdentityAnswers(const std::filesystem::path& file, const Month& month, std::int32_t mcod)
{
    std::ostringstream sql;
    sql << "-- The identity database's answers for a generated month (registry_package).\n";
    for (const auto& m : month.cases) {
        const auto& c = m.c;
        sql << "INSERT INTO ident (\"ENP\", \"MCOD\", \"SMO\", \"SMO_OK\", \"DATE_1\", \"DATE_2\", \"ODPOLIS\", "
               "\"EDPOLIS\", \"DR\", date_edit) VALUES ("
            << text(personsEnp(m)) << ", " << text(std::to_string(mcod)) << ", " << text(c.smo) << ", "
            << text(c.smoOk) << ", " << date(c.inStac) << ", " << date(c.outStac) << ", " << date(policyStart)
            << ", NULL, " << date(c.dr) << ", " << answeredAt << ");\n";
    }
    os::writeFileAtomic(file, sql.str());
}

void writeCentralAnswers(const std::filesystem::path& file, const Month& month)
{
    std::ostringstream sql;
    sql << "/* The central segment's answers for the out-of-territory cases of a generated month\n"
           "   (registry_package). */\n";
    for (const auto& m : month.cases) {
        if (m.to != Recipient::Fund)
            continue;
        const auto& c = m.c;
        // Values must keep the order of the column list; the bare 1 is ANSWER.
        sql << "INSERT INTO PACIENT (FAM, IM, OT, DR, DATE_BEGIN, DATE_END, TERR_OMS, SPOLIS, NPOLIS, DOCSER, "
               "DOCNUM, ANSWER, DATE_1, DATE_2, DATE_EDIT) VALUES ("
            << text(c.family) << ", " << text(c.name) << ", " << text(c.father) << ", " << date(c.dr) << ", "
            << date(c.inStac) << ", " << date(c.outStac) << ", " << text(c.smoOk) << ", " << text(c.seria) << ", "
            << text(personsEnp(m)) << ", " << text(c.dSeria) << ", " << text(c.dNomber) << ", 1, "
            << date(policyStart) << ", " << date(policyEnd) << ", " << answeredAt << ");\n";
    }
    // Written even when no case went to the Fund.
    sql << "COMMIT;\n";
    os::writeFileAtomic(file, sql.str());
}

} // namespace quorin::bench
