#pragma once

#include "common/Choices.h"
#include "platform/ui/Ui.h"

#include <optional>

namespace quorin::common {

// The file-choice dialog's request with its choices named: the payment kinds
// of fileChoicePayKinds and the four hospital types, none enabled or ticked.
ui::FileChoiceRequest fileChoiceRequest();

// The payment kind ticked in the dialog; nullopt when none is.
std::optional<PaymentKind> chosenPaymentKind(const ui::FileChoiceAnswer& answer);

} // namespace quorin::common
