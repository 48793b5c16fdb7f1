/*
 * Turns checked rows into the text of one act section at a time and hands each finished line to a
 * callback, so the class itself keeps no text. The caller must follow the order begin, then list
 * or listLoadErrors, then close, because begin clears the state that the listing methods and close
 * share. The title is put off until a row arrives, since its wording depends on that row. The
 * running sum grows in list and leaves through the result of close.
 */
#include "reception/CheckActSections.h"

#include "common/ActTable.h"
#include "common/ErrorTable.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"

#include <utility>

namespace quorin::reception {

CheckActSections::CheckActSections(bool local, std::function<void(const std::string&)> writeLine)
    : local_(local), write_(std::move(writeLine))
{
}

// The texts are written for the local half; for the other half the phrase "местному населению" is
// swapped in place, so a new title must contain exactly that phrase to suit both halves.
std::string CheckActSections::half(std::string text) const
{
    return local_ ? text : common::replaceAll(text, "местному населению", "иногороднему населению");
}

void CheckActSections::begin(Section section)
{
    section_ = section;
    opened_ = false;
    total_ = 0;
    lastCase_ = 0;
    lastCaseBlocking_ = false;
    fullLines_ = 0;
}

// Runs once per section, so the flags of the first listed row settle the title and the insurer
// notice; the flags of later rows do not change what is already written.
void CheckActSections::open(bool blocking, bool byLoadErrors, bool foreignInsurers)
{
    opened_ = true;
    if (section_ == Refusing && local_ && foreignInsurers)
        write_("В базе имеются страховые компании, не работающие на территории страхования 37000.");
    std::string title;
    switch (section_) {
    case Refusing:
        if (blocking)
            title = "Обнаружены ошибки, по которым прием реестра пролеченных больных по местному населению не возможен:";
        else if (byLoadErrors && !local_)
            title = "Обнаружены ошибки по местному населению:";
        else
            title = "Обнаружены ошибки по местному населению, на которые были наложены санкции МЭК:";
        break;
    case Admissible:
        title = "Обнаружены ошибки, которые не повлияют на прием реестра пролеченных больных по местному населению:";
        break;
    case Forming:
        title = "Обнаружены ошибки, допущенные при формировании базы пролеченных больных по местному населению по "
                "программе \"Ветрокас\":";
        break;
    }
    write_(half(title));
    for (const auto& line : common::errorTableHead())
        write_(line);
}

void CheckActSections::writeRow(const std::string& nomib, const std::string& family, const std::string& sum,
                                const std::string& message)
{
    for (const auto& line : common::errorTableRows(nomib, family, sum, message))
        write_(line);
}

void CheckActSections::writeContinued(const std::string& message)
{
    for (const auto& line : common::errorTableLaterStay(message))
        write_(line);
}

void CheckActSections::list(const Listed& row)
{
    if (!opened_)
        open(row.blocking, false, row.foreignInsurers);
    const std::string family = common::trimText(row.family);
    // A blocking case gets one full line and then continuation lines. A case that does not block
    // gets two full lines, the second without a sum, and continues from its third row. Testing
    // fullLines_ keeps a first row with case number 0 from passing for a repeat of the initial
    // lastCase_.
    if (section_ == Refusing && row.caseId == lastCase_ && fullLines_ > 0) {
        // A further ward stay of a case already listed.
        if (lastCaseBlocking_ || fullLines_ >= 2) {
            writeContinued(row.message);
        } else {
            writeRow(row.nomib, family, "", row.message);
            ++fullLines_;
        }
        return;
    }
    lastCase_ = row.caseId;
    lastCaseBlocking_ = row.blocking;
    fullLines_ = 1;
    const std::string sum = common::trimText(row.sumText);
    writeRow(row.nomib, family, sum, row.message);
    // Further rows of a case in the refusing section return above, so its sum enters the total
    // once, from its first row. In the other two sections each listed row reaches this point.
    if (!sum.empty())
        total_ += row.sum;
}

void CheckActSections::listLoadErrors(const std::vector<common::rOsh>& errors, bool blocking)
{
    if (!opened_)
        open(blocking, true, false);
    // The widths 15, 20, 10 and 65 with five bars make 115 characters, the width of the table. The
    // sum column stays blank and the total is not touched.
    for (const auto& e : errors)
        write_("|" + common::rightAligned(e.nomib, 15) + "|" + common::rightAligned(e.family, 20) + "|" +
               std::string(10, ' ') + "|" + common::rightAligned(e.errorText, 65) + "|");
}

double CheckActSections::close()
{
    // Copied before the reset below, so the caller still gets the sum.
    const double total = total_;
    if (opened_) {
        for (const auto& line : common::errorTableTotal(total))
            write_(line);
    } else {
        switch (section_) {
        case Refusing:
            write_(half("Ошибки, по которым прием реестра пролеченных больных по местному населению не возможен не "
                        "обнаружены."));
            break;
        case Admissible:
            write_(half("Ошибки, которые не влияют на прием реестра пролеченных больных по местному населению не "
                        "обнаружены."));
            break;
        case Forming:
            write_(half("Ошибки, допущенные при формировании базы пролеченных больных по местному населению по "
                        "программе \"Ветрокас\" не обнаружены."));
            break;
        }
    }
    opened_ = false;
    total_ = 0;
    return total;
}

std::string CheckActSections::totalLine(double total) const
{
    return half("Всего по некорректным данным по местному населению: ") + generalNumberText(total);
}

} // namespace quorin::reception
