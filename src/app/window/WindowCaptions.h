#pragma once

// The fixed captions of the two windows that follow the selected language.

#include <string>

namespace kestrio {

struct TMainCaptions {
    std::string lInstalledVersion;
    std::string chkRemove;
    std::string actInstall;
    std::string actRemove;
    std::string actUpdateLib;
    std::string actUpdateApp;
    std::string actScheduler;
};

struct TWarningCaptions {
    std::string bYesIHave;
    std::string bNoIContine;
};

} // namespace kestrio
