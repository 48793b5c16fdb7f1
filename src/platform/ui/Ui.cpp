/*
 * Turns the port's two convenience calls into requests for the virtual messageBox, so an
 * implementation answers both in one method, and holds two lookups that need no window.
 */
#include "platform/ui/Ui.h"

namespace quorin::ui {

bool offers(MessageButtons buttons, MessageButton button)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return button == MessageButton::Ok;
    case MessageButtons::OkCancel:
        return button == MessageButton::Ok || button == MessageButton::Cancel;
    case MessageButtons::YesNo:
        return button == MessageButton::Yes || button == MessageButton::No;
    case MessageButtons::YesNoCancel:
        return button == MessageButton::Yes || button == MessageButton::No
            || button == MessageButton::Cancel;
    }
    // Reached only by a value outside the four enumerators, for which no button counts as offered.
    return false;
}

std::string progressCaptionText(ProgressCaption caption)
{
    // Any value other than Reception gets the forming caption.
    return caption == ProgressCaption::Reception ? "Прием отчета" : "Формирование отчета";
}

void Ui::message(const std::string& caption, const std::string& text, MessageIcon icon)
{
    // The result is dropped because the Ok set leaves no choice to report.
    messageBox({caption, text, icon, MessageButtons::Ok});
}

MessageButton Ui::ask(const std::string& caption, const std::string& text, MessageIcon icon,
                      MessageButtons buttons)
{
    return messageBox({caption, text, icon, buttons});
}

} // namespace quorin::ui
