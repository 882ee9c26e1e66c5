#pragma once

// The control states that belong to each installer status.

#include "app/window/InstallerStatus.h"
#include "app/window/MainView.h"

#include <string_view>

namespace kestrio {

enum class TBinding { Leave, Unbind, Bind };

struct TStatusRow {
    bool FPathEnabled;
    bool FBrowseEnabled;
    std::string_view FProcessCaptionKey; // empty: the caption stays as it was
    bool FProcessEnabled;
    TBinding FBinding;
    TCommand FCommand; // when FBinding is Bind
    bool FUncheckRemove;
    bool FRemoveEnabled;
    bool FUpdatesEnabled;
    bool FDisableVersion;
};

// Nothing for sInit.
const TStatusRow* StatusRowOf(TInstallerStatus status);

// Main thread: the controls from left to right, on bProcess caption, then state, then command.
void ApplyStatusRow(const TStatusRow& row, TMainView& view);

} // namespace kestrio
