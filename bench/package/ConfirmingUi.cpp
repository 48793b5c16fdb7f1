/*
 * Answers dialogs from the request itself: a file choice is queued in the script and then asked of
 * it, while one known message is acknowledged without reaching the script.
 */
#include "ConfirmingUi.h"

namespace quorin::bench {

ui::FileChoiceAnswer ConfirmingUi::chooseExchangeFiles(const ui::FileChoiceRequest& request)
{
    ui::FileChoiceAnswer answer;
    answer.confirmed = true;
    answer.payKind = 0;
    // A type the dialog shows disabled stays unchosen.
    for (std::size_t i = 0; i < request.stacTypes.size(); ++i)
        answer.stacTypes[i] = request.stacTypes[i].enabled;
    script_.expectFileChoice(answer);
    return script_.chooseExchangeFiles(request);
}

ui::MessageButton ConfirmingUi::messageBox(const ui::MessageRequest& request)
{
    if (request.text.find("Нет соединения с базой актов") != std::string::npos)
        return ui::MessageButton::Ok;
    return ForwardingUi::messageBox(request);
}

} // namespace quorin::bench
