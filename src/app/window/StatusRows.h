#pragma once

// The control states that belong to each installer status.

#include "app/window/InstallerStatus.h"
#include "app/window/MainView.h"

#include <string_view>

namespace kestrio {

enum class TBinding { Leave, Unbind, Bind };

struct TStatusRow {
    bool pathEnabled;
    bool browseEnabled;
    std::string_view processCaptionKey; // empty: the caption stays as it was
    bool processEnabled;
    TBinding binding;
    TCommand command; // when binding is Bind
    bool uncheckRemove;
    bool removeEnabled;
    bool updatesEnabled;
    bool disableVersion;
};

// Nothing for sInit.
const TStatusRow* StatusRowOf(TInstallerStatus status);

// Main thread: the controls from left to right, on bProcess caption, then state, then command.
void ApplyStatusRow(const TStatusRow& row, TMainView& view);

} // namespace kestrio
