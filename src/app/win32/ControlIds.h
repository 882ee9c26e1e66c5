#pragma once

// The control identifiers of the two windows, which keyboard handling and tests find them by.

#include "app/window/FormDesign.h"

namespace kestrio {

// A control of the main window by its place in the form.
constexpr int ControlId(TFormItem item) { return 100 + static_cast<int>(item); }

// The main window's controls in the form's order, then the warning's.
enum TControlId : int {
    idEAutogenLibPath = ControlId(TFormItem::eAutogenLibPath),
    idBBrowse,
    idBProcess,
    idChkRemove,
    idEInstalledVersion,
    idChkAutoUpdate,
    idPForMemo,
    idMMessage,
    idPrbDownload,
    idImgasLogo,
    idLLogo,
    idLInstalledVersion,

    idSpnl1 = 200,
    idMWarning,
    idBYesIHave,
    idBNoIContine,
};

// The entries appended to the system menu.
inline constexpr unsigned InstallerVersionSeparatorId = 1028;
inline constexpr unsigned InstallerVersionEntryId = 1025;

static_assert(idLInstalledVersion == ControlId(TFormItem::lInstalledVersion) && idMMessage == ControlId(TFormItem::mMessage),
              "the main window's identifiers follow the form");

} // namespace kestrio
