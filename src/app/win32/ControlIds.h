#pragma once

// The control identifiers of the two windows, which keyboard handling and tests find them by.

namespace kestrio {

enum TControlId : int {
    idImgasLogo = 100,
    idLLogo,
    idLInstalledVersion,
    idEInstalledVersion,
    idEAutogenLibPath,
    idBBrowse,
    idChkRemove,
    idPForMemo,
    idMMessage,
    idPrbDownload,
    idChkAutoUpdate,
    idBProcess,

    idSpnl1 = 200,
    idMWarning,
    idBYesIHave,
    idBNoIContine,
};

// The entries appended to the system menu.
inline constexpr unsigned InstallerVersionSeparatorId = 1028;
inline constexpr unsigned InstallerVersionEntryId = 1025;

} // namespace kestrio
