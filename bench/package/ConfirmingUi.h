#pragma once

#include "platform/ui/ForwardingUi.h"
#include "platform/ui/ScriptedUi.h"

namespace quorin::bench {

// The scripted ui, with the file-choice dialog confirmed for the first
// payment kind and every type of care it offers, as a person accepting the
// whole package would, and the fund's forming's word that it wrote the
// month's sanctions without their acts taken as read (there is no acts
// database here); anything else goes to the script, which expects nothing
// more.
class ConfirmingUi : public ui::ForwardingUi {
public:
    explicit ConfirmingUi(ui::ScriptedUi& script) : ForwardingUi(script), script_(script) {}

    ui::FileChoiceAnswer chooseExchangeFiles(const ui::FileChoiceRequest& request) override;
    ui::MessageButton messageBox(const ui::MessageRequest& request) override;

private:
    ui::ScriptedUi& script_;
};

} // namespace quorin::bench
