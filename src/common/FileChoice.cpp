/*
 * Ties the positions in the file-choice dialog to payment kinds and hospital types: the request is
 * labelled in the order of fileChoicePayKinds and stacTypes, and the answer's position is looked
 * up in that same payment list.
 */
#include "common/FileChoice.h"

namespace quorin::common {

ui::FileChoiceRequest fileChoiceRequest()
{
    ui::FileChoiceRequest request;
    for (size_t i = 0; i < fileChoicePayKinds.size(); ++i)
        request.payKinds[i].text = paymentKindInfo(fileChoicePayKinds[i])->choiceText;
    for (size_t i = 0; i < stacTypes.size(); ++i)
        request.stacTypes[i].text = stacTypes[i].choiceText;
    return request;
}

std::optional<PaymentKind> chosenPaymentKind(const ui::FileChoiceAnswer& answer)
{
    // A negative position must be caught before the cast to size_t makes it huge.
    if (answer.payKind < 0 || answer.payKind >= static_cast<int>(fileChoicePayKinds.size()))
        return std::nullopt;
    return fileChoicePayKinds[static_cast<size_t>(answer.payKind)];
}

} // namespace quorin::common
