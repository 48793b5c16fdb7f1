#pragma once

#include "exchange/ExchangeSetUp.h"
#include "platform/db/Transaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The steps of the exchange set-up and what they share while it runs.
namespace quorin::exchange::detail {

struct SetUp {
    SetUp(ExchangeSetUp m, common::RunRequest& q, common::ExchangeState& e, db::Connection* d, ui::Ui& u,
          ui::FileChoiceRequest f)
        : mode(m), request(q), exchange(e), ibdb(d), ui(u), dialog(std::move(f))
    {
    }

    ExchangeSetUp mode;
    common::RunRequest& request;
    common::ExchangeState& exchange;
    db::Connection* ibdb;
    ui::Ui& ui;
    // The file-choice dialog's controls as the steps leave them.
    ui::FileChoiceRequest dialog;
    // A finding was shown: nothing more is unpacked, no dialog.
    bool messageShown = false;

    // A read-only transaction on the expertise database, begun when first
    // asked for; it ends before the dialog waits for the user.
    db::Transaction& reading();
    void endReading() { reading_.reset(); }

private:
    std::optional<db::Transaction> reading_;
};

// The trimmed text as a whole number; nullopt when it is none.
std::optional<std::int32_t> wholeNumber(std::string_view text);

// The dialog's choice of a payment kind or stationary type; null for one it
// does not offer.
ui::FileChoiceOption* payKindChoice(ui::FileChoiceRequest& dialog, common::PaymentKind kind);
ui::FileChoiceOption* stacTypeChoice(ui::FileChoiceRequest& dialog, common::StacType type);

// The source's name and its recipients' names, one per line.
void showExchangeParties(SetUp& setUp);

// The acts that registries name (FILE_OSH) in the work folder `temp` leave it
// for the registry folder under a free name, their registries following them.
// An act that cannot go stays, and a box says so; these are returned, for the
// work folder's emptying to keep. Nothing without the expertise database.
std::vector<std::filesystem::path> keepRegistryActs(SetUp& setUp, const std::filesystem::path& temp);

// The fund's forming from the expertise database. False when it found nothing
// and the set-up ends.
bool formFromDatabase(SetUp& setUp);

// The reception of the packages of the registry folder.
void receivePackages(SetUp& setUp);

// The invoice header of a case file into the file set; when the file is of the
// chosen payment kind, the registries and choices its stays offer.
void readSchetHeader(SetUp& setUp, const std::filesystem::path& file, common::rFile& fileSet, bool inog,
                     char letter);

} // namespace quorin::exchange::detail
