/*
 * Ties file kinds, payment kinds and package letters together through one table and one switch.
 */
#include "exchange/FileKinds.h"

namespace quorin::exchange {

using common::PaymentKind;

std::string_view filePrefix(FileKind kind, int repeatIndex)
{
    // The enumerator's number is the row, so FileKind and the table must keep the same order; a
    // repeatIndex other than 1 gives the plain prefix.
    return fileKindPrefixes[static_cast<std::size_t>(kind)][repeatIndex == 1 ? 1 : 0];
}

std::optional<PayKindFiles> payKindFiles(PaymentKind kind)
{
    switch (kind) {
    case PaymentKind::Oms: return PayKindFiles{FileKind::CaseOms, FileKind::Pers, 'H'};
    case PaymentKind::Vmp: return PayKindFiles{FileKind::CaseVmp, FileKind::PersVmp, 'T'};
    case PaymentKind::Rehab: return PayKindFiles{FileKind::CaseRehab, FileKind::Pers, 'B'};
    default: return std::nullopt;
    }
}

std::optional<PaymentKind> payKindOfLetter(char letter)
{
    // The dereference holds because payKindFiles has files for each kind listed here.
    for (const PaymentKind kind : {PaymentKind::Oms, PaymentKind::Vmp, PaymentKind::Rehab})
        if (payKindFiles(kind)->letter == letter)
            return kind;
    return std::nullopt;
}

std::string empListName(std::int32_t n)
{
    return "EMP_LIST_" + std::to_string(n) + ".XML";
}

std::string depListName(std::int32_t n)
{
    return "DEP_LIST_" + std::to_string(n) + ".XML";
}

} // namespace quorin::exchange
