#pragma once

// What a main view keeps the same way whatever draws it: the presenter it reports to, the
// captions, the command bProcess runs, and whether the presenter itself asked to close.

#include "app/window/FormDesign.h"
#include "app/window/MainView.h"

#include <optional>
#include <string>

namespace kestrio {

class TMainViewBase : public TMainView {
public:
    // The presenter; set before the window is shown, cleared before it goes.
    void SetEvents(TMainViewEvents* events) { FEvents = events; }
    void BindProcessCommand(std::optional<TCommand> command) final { FProcessCommand = command; }

protected:
    TMainViewEvents* Events() const { return FEvents; }
    const TMainCaptions& Captions() const { return FCaptions; }

    // Keeps the captions; gives what bProcess shows now when a command is bound to it, as a
    // bound command shows its own caption.
    std::optional<std::string> KeepCaptions(const TMainCaptions& captions)
    {
        FCaptions = captions;
        if (!FProcessCommand)
            return std::nullopt;
        return CommandCaption(FCaptions, *FProcessCommand);
    }

    // A click on bProcess runs the bound command.
    void ProcessClicked() const
    {
        if (FEvents && FProcessCommand)
            FEvents->Execute(*FProcessCommand);
    }

    void Shown() const
    {
        if (FEvents)
            FEvents->FormShow();
    }

    // The close about to come is the presenter's own: nobody asks it again.
    void MarkCloseRequested() { FCloseRequested = true; }

    // A close by the user or the system goes ahead unless the presenter holds it back.
    bool CloseAccepted() const { return FCloseRequested || !FEvents || FEvents->FormCloseQuery(); }

private:
    TMainViewEvents* FEvents = nullptr;
    TMainCaptions FCaptions = DesignCaptions();
    std::optional<TCommand> FProcessCommand = TCommand::actInstall;
    bool FCloseRequested = false;
};

} // namespace kestrio
