/*
 * Loads a case file, copies its checked invoice header into the file set and derives from its ward
 * stays what the file-choice dialog can offer. The header is taken from each file read, but the
 * stays count only when the file's letter stands for the chosen payment kind. offerStays then
 * switches on dialog choices and adds registries to the exchange state, and tickPayKind settles
 * which payment kind is ticked. The loaded document is finally stored in the exchange state under
 * its path.
 */
#include "exchange/FileKinds.h"
#include "exchange/SetUpSteps.h"
#include "exchange/XmlNodes.h"
#include "platform/text/Trim.h"
#include "platform/xml/Document.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quorin::exchange::detail {

using common::PaymentKind;
using common::StacType;

namespace {

// The elements of the name below `node`, in document order.
void collectElements(const xml::Node& node, std::string_view name, std::vector<xml::Node>& found)
{
    // Only what lies below the node is tested, not the node itself. The search also goes on inside
    // a match, so nested elements of the same name are found too, the outer one first.
    for (xml::Node element = node.firstChild(); element; element = element.nextSibling()) {
        if (element.kind() != xml::NodeKind::Element)
            continue;
        if (element.isElement(name))
            found.push_back(element);
        collectElements(element, name, found);
    }
}

std::string fileError(const std::filesystem::path& file, const std::string& what)
{
    return "Файл " + file.filename().string() + ": " + what;
}

// The registry type of a care-condition code. Round-the-clock care paid as
// high-tech care or rehabilitation (11, 12) is round-the-clock as well, as
// the import counts it.
StacType registryTypeOfUslOk(int uslOk)
{
    if (uslOk == 11 || uslOk == 12)
        return StacType::RoundTheClock;
    return common::stacTypeFromUslOk(uslOk);
}

// What a ward stay's care is paid as: high-tech care, rehabilitation or ОМС.
PaymentKind careKindOf(const xml::Node& sl)
{
    // The mere presence of VID_HMP decides, even if it is empty, and it wins over REAB: a stay
    // with both is high-tech care. REAB counts only with the text 1.
    if (sl.child("VID_HMP"))
        return PaymentKind::Vmp;
    const xml::Node reab = sl.child("REAB");
    if (reab && text::trimmed(reab.text()) == "1")
        return PaymentKind::Rehab;
    return PaymentKind::Oms;
}

// Many stays of one type still give one registry, since a type already in the half's list is not
// added again. A type for which the dialog has no choice still gets its registry.
void offerStacType(SetUp& setUp, bool inog, StacType type)
{
    if (auto* box = stacTypeChoice(setUp.dialog, type))
        box->enabled = box->checked = true;
    const auto& list = inog ? setUp.exchange.repnsInog : setUp.exchange.repnsLocal;
    const auto hasType = [type](const common::rRepn& r) { return r.registryStacType == type; };
    if (std::none_of(list.begin(), list.end(), hasType))
        addRepn(setUp.exchange, inog, type);
}

// The registries and the choices that the ward stays of a case file offer.
void offerStays(SetUp& setUp, const xml::Node& root, bool inog, char letter)
{
    std::vector<xml::Node> stays;
    collectElements(root, "SL", stays);
    for (const auto& sl : stays) {
        const PaymentKind care = careKindOf(sl);
        const xml::Node zsl = sl.parent();
        const xml::Node uslOk = zsl ? zsl.child("USL_OK") : xml::Node();
        // Without a parent or a USL_OK the type is 0, which offers no registry unless the care is
        // high-tech.
        const StacType type = uslOk ? registryTypeOfUslOk(wholeNumber(uslOk.text()).value_or(0)) : StacType{0};
        // High-tech care counts as round-the-clock whatever its USL_OK says, so it is tested
        // together with that type and before the others.
        if (type == StacType::RoundTheClock || care == PaymentKind::Vmp)
            offerStacType(setUp, inog, StacType::RoundTheClock);
        else if (type != StacType{0})
            offerStacType(setUp, inog, type);

        // A payment kind is switched on only when the stay's care and the file's letter agree: a
        // rehabilitation stay in an H file switches on none.
        if (care == PaymentKind::Oms && letter == 'H')
            payKindChoice(setUp.dialog, PaymentKind::Oms)->enabled = true;
        else if (care == PaymentKind::Rehab && letter == 'B')
            payKindChoice(setUp.dialog, PaymentKind::Rehab)->enabled = true;
        else if (care == PaymentKind::Vmp && letter == 'T') {
            payKindChoice(setUp.dialog, PaymentKind::Vmp)->enabled = true;
            // Each of the three day types is both disabled and unticked. Registries already added
            // for them stay in the exchange state.
            for (const StacType day : {StacType::DayPolyclinic, StacType::AtHome, StacType::DayHospital})
                stacTypeChoice(setUp.dialog, day)->enabled = stacTypeChoice(setUp.dialog, day)->checked = false;
        }
    }
}

// One payment kind ticked: the chosen one when it is offered, else the first offered.
void tickPayKind(SetUp& setUp)
{
    // The chosen kind is kept only while it is enabled. The loop below otherwise stops replacing
    // the pointer once it has found an enabled choice, which gives the first one.
    ui::FileChoiceOption* tick = payKindChoice(setUp.dialog, setUp.request.payKind);
    if (!tick || !tick->enabled) {
        tick = nullptr;
        for (auto& choice : setUp.dialog.payKinds)
            if (choice.enabled && !tick)
                tick = &choice;
    }
    // With no choice enabled the ticks are left as they were.
    if (!tick)
        return;
    // Clearing them all first leaves exactly one tick.
    for (auto& choice : setUp.dialog.payKinds)
        choice.checked = false;
    tick->checked = true;
}

} // namespace

void readSchetHeader(SetUp& setUp, const std::filesystem::path& file, common::rFile& fileSet, bool inog, char letter)
{
    // Held by a shared pointer because the document outlives this call in readCaseFiles.
    auto kept = std::make_shared<xml::Document>(xml::Document::load(file));
    const xml::Document& document = *kept;
    std::vector<xml::Node> schets;
    if (document.root()) {
        // collectElements does not test its starting node, so a file whose root is the SCHET
        // itself needs this case.
        if (document.root().name() == "SCHET")
            schets.push_back(document.root());
        collectElements(document.root(), "SCHET", schets);
    }
    if (schets.empty())
        throw std::runtime_error(fileError(file, "нет счёта (SCHET)"));
    // With several invoices the first in document order counts.
    const xml::Node schet = schets.front();
    const xml::Node code = schet.child("CODE");
    const xml::Node date = schet.child("DSCHET");
    // The message names one element: CODE when it is missing, even if DSCHET is missing too, and
    // otherwise DSCHET.
    if (!code || !date)
        throw std::runtime_error(fileError(file, std::string("в счёте нет элемента ") + (code ? "DSCHET" : "CODE")));
    const auto codeValue = wholeNumber(code.text());
    if (!codeValue)
        throw std::runtime_error(fileError(file, "код счёта CODE \"" + code.text() + "\" не является целым числом"));
    const auto dateValue = DateTime::parse(normalizeDateText(text::trimmed(date.text()), 0));
    if (!dateValue)
        throw std::runtime_error(fileError(file, "дата счёта DSCHET \"" + date.text() + "\" не является датой"));
    const xml::Node number = schet.child("NSCHET");
    const std::string numberText(number ? text::trimmed(number.text()) : "");
    // Assigned only after all checks, so a file that throws leaves the file set unchanged. A
    // missing or blank number is stored as "0".
    fileSet.schetCode = *codeValue;
    fileSet.schetNumber = numberText.empty() ? "0" : numberText;
    fileSet.schetDate = *dateValue;

    if (payKindOfLetter(letter) == setUp.request.payKind) {
        setUp.exchange.xmlExchange = true;
        offerStays(setUp, document.root(), inog, letter);
    }
    // Runs for files of other payment kinds too, which leave the enabled choices as they were.
    tickPayKind(setUp);
    // The key is the normalised path, so "a/./b.xml" and "a/b.xml" share one entry and a lookup
    // has to normalise in the same way.
    setUp.exchange.readCaseFiles[file.lexically_normal().string()] = std::move(kept);
}

} // namespace quorin::exchange::detail
