/*
 * Carries out the set-up of an exchange, from wiping the previous state to applying the user's
 * choices. A single SetUp object holds the request, exchange state, database, user interface and
 * dialog contents, and is handed from step to step: clear, then form or receive packages, then
 * ask. Registries are dropped in two stages: dropStacType only sets the type to 0, and
 * compactRegistries later removes what is so marked. The dialog appears only for a reception with
 * an XML exchange and no message shown before.
 */
#include "common/FileChoice.h"
#include "exchange/SetUpSteps.h"
#include "platform/db/Connection.h"
#include "platform/os/Files.h"
#include "platform/text/Trim.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::exchange {

using common::PaymentKind;
using common::PartyKind;
using common::StacType;

namespace detail {

// Starts the transaction on first use and hands out the same one afterwards. The connection is
// optional for the set-up as a whole, so a step that does need it fails here with a clear error
// instead of dereferencing null.
db::Transaction& SetUp::reading()
{
    if (!ibdb)
        throw std::logic_error("the exchange set-up needs the expertise database");
    if (!reading_)
        reading_.emplace(*ibdb, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return *reading_;
}

// Accepts only text that is a number from end to end: " 12 " gives 12 and "-5" gives -5, while "",
// "+5", "12a" and values beyond 32 bits give nothing. The end pointer has to be checked because
// from_chars stops at the "a" of "12a" without reporting an error.
std::optional<std::int32_t> wholeNumber(std::string_view text)
{
    text = text::trimmed(text);
    std::int32_t number = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The position of a kind in fileChoicePayKinds is also its position in the dialog's list, so both
// must keep the same order. A kind that is not offered gives null, which callers must check.
ui::FileChoiceOption* payKindChoice(ui::FileChoiceRequest& dialog, PaymentKind kind)
{
    const auto& kinds = common::fileChoicePayKinds;
    const auto at = std::find(kinds.begin(), kinds.end(), kind);
    return at == kinds.end() ? nullptr : &dialog.payKinds[static_cast<std::size_t>(at - kinds.begin())];
}

// Goes by the type's list index and gives null when that lies outside the dialog's options.
ui::FileChoiceOption* stacTypeChoice(ui::FileChoiceRequest& dialog, StacType type)
{
    const int index = common::listIndex(type);
    return index >= 0 && index < static_cast<int>(dialog.stacTypes.size())
               ? &dialog.stacTypes[static_cast<std::size_t>(index)]
               : nullptr;
}

// Shows the first sender only, with its recipients one per line. Without a sender the dialog keeps
// the texts it had.
void showExchangeParties(SetUp& setUp)
{
    const auto& senders = setUp.exchange.senders;
    if (senders.empty())
        return;
    setUp.dialog.source = senders[0].partyName;
    setUp.dialog.recipients.clear();
    for (const auto& recipient : senders[0].recipients) {
        if (!setUp.dialog.recipients.empty())
            setUp.dialog.recipients += "\n";
        setUp.dialog.recipients += recipient.partyName;
    }
}

} // namespace detail

namespace {

// Everything of the previous set-up goes; the work folder is emptied or made,
// and an act a registry names, or a workbook a forming set aside, is never
// deleted with it.
void startSetUp(detail::SetUp& setUp)
{
    auto& exchange = setUp.exchange;
    exchange.senders.clear();
    exchange.repnsLocal.clear();
    exchange.repnsInog.clear();
    exchange.patients.clear();
    exchange.readCaseFiles.clear();
    exchange.zipKindFound = true;
    // An empty folder would put the work folder at the root of the file system.
    if (setUp.request.folder.empty())
        throw std::runtime_error("Не выбран каталог реестра.");
    exchange.workDir = setUp.request.folder;
    // Both "/data/reg" and "/data/reg/" end up as "/data/reg/", so names can be appended directly.
    if (exchange.workDir.empty() || exchange.workDir.back() != '/')
        exchange.workDir += '/';
    const fs::path temp = fs::path(exchange.workDir) / "temp";
    std::error_code ec;
    if (fs::exists(temp, ec)) {
        // The files to keep have to be collected before the folder is cleared.
        auto keep = detail::keepRegistryActs(setUp, temp);
        // A forming killed before its end has its package's workbooks there.
        for (fs::directory_iterator it(temp / kWorkbooksAside, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            keep.push_back(it->path());
        os::clearFolder(temp, keep);
    } else
        fs::create_directories(temp, ec);
}

// Registries without a type (unticked) leave their list; a later registry
// moves into the place of an earlier one that left.
void compactRegistries(std::vector<common::rRepn>& list)
{
    // Afterwards the list is empty or ends with a typed registry, so the element moved into a gap
    // below is never itself untyped. Types 1, 0, 2, 0 first lose the final 0, then 2 moves into
    // the gap, leaving 1, 2.
    const auto dropUntypedTail = [&] {
        while (!list.empty() && list.back().registryStacType == StacType{0})
            list.pop_back();
    };
    dropUntypedTail();
    for (;;) {
        const auto untyped = std::find_if(list.begin(), list.end(),
                                          [](const common::rRepn& r) { return r.registryStacType == StacType{0}; });
        if (untyped == list.end())
            break;
        *untyped = std::move(list.back());
        list.pop_back();
        dropUntypedTail();
    }
}

// The user's choices: the payment kind, the kinds of care, and the registries
// of the unticked types leave the lists; a half without recipients has none.
void takeChoices(detail::SetUp& setUp, const ui::FileChoiceAnswer& answer)
{
    auto& exchange = setUp.exchange;
    exchange.withRoundClock = answer.stacTypes[0];
    // Options 1 to 3 are all kinds of day care; ticking one is enough.
    exchange.withDayCare = answer.stacTypes[1] || answer.stacTypes[2] || answer.stacTypes[3];
    const auto kind = common::chosenPaymentKind(answer);
    if (!kind)
        throw std::logic_error("the file-choice dialog was confirmed without a payment kind");
    setUp.request.payKind = *kind;
    exchange.payKindFolder = std::string(common::paymentKindInfo(*kind)->folder);

    // Marks the registries of every unticked type first; the two calls after the loop then remove
    // them.
    for (std::size_t i = 0; i < answer.stacTypes.size(); ++i)
        if (!answer.stacTypes[i])
            dropStacType(exchange, common::stacTypeAt(static_cast<int>(i)));
    compactRegistries(exchange.repnsLocal);
    compactRegistries(exchange.repnsInog);

    const auto& recipients = exchange.senders.at(0).recipients;
    const auto toFund = [](const common::rAdresat& r) { return r.partyKind == PartyKind::Fund; };
    // Local registries need a recipient other than the fund, the others need the fund. Both tests
    // hold for an empty recipient list, so both lists are then cleared.
    if (std::all_of(recipients.begin(), recipients.end(), toFund))
        exchange.repnsLocal.clear();
    if (std::none_of(recipients.begin(), recipients.end(), toFund))
        exchange.repnsInog.clear();
    exchange.exchangeConfirmed = true;
}

} // namespace

void addRepn(common::ExchangeState& exchange, bool inog, StacType type)
{
    common::rRepn registry;
    registry.registryStacType = type;
    (inog ? exchange.repnsInog : exchange.repnsLocal).push_back(std::move(registry));
}

// Marks the first registry of the type in each list and removes nothing, so the positions of the
// others hold until the lists are compacted.
void dropStacType(common::ExchangeState& exchange, StacType type)
{
    for (auto* list : {&exchange.repnsLocal, &exchange.repnsInog}) {
        const auto first = std::find_if(list->begin(), list->end(),
                                        [type](const common::rRepn& r) { return r.registryStacType == type; });
        if (first != list->end())
            first->registryStacType = StacType{0};
    }
}

void prepareExchange(ExchangeSetUp mode, common::RunRequest& request, common::ExchangeState& exchange,
                     db::Connection* ibdb, ui::Ui& ui)
{
    detail::SetUp setUp{mode, request, exchange, ibdb, ui, common::fileChoiceRequest()};
    startSetUp(setUp);
    if (request.role == common::Role::Fund && request.mode == common::Mode::Form) {
        if (!detail::formFromDatabase(setUp))
            return;
    } else {
        detail::receivePackages(setUp);
    }
    // Reading ends before the dialog opens, so no read transaction waits for the user's answer.
    setUp.endReading();

    // Both flags stay false on the early return and on cancel; only a confirmed answer sets them.
    exchange.withRoundClock = false;
    exchange.withDayCare = false;
    if (mode != ExchangeSetUp::Reception || !exchange.xmlExchange || setUp.messageShown)
        return;
    const ui::FileChoiceAnswer answer = ui.chooseExchangeFiles(setUp.dialog);
    // Cancelling leaves the senders and registries in place and withdraws just the confirmation
    // and the files to import.
    if (!answer.confirmed) {
        exchange.exchangeConfirmed = false;
        exchange.readCaseFiles.clear(); // no import follows
        return;
    }
    takeChoices(setUp, answer);
}

} // namespace quorin::exchange
