/*
 * Places a shell shortcut to target on the user's desktop, named after ApplicationTitle. A COM
 * shell-link object is filled in, then saved through its file interface. False means no desktop
 * folder, an existing file of that name, or a failed save; failure to create the object throws
 * EOSError.
 */
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/win32/ComObject.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

namespace kestrio {

bool CreateDesktopShortcut(const std::filesystem::path& target)
{
    // Declared first, so it is destroyed last: link and persist release their interfaces while COM
    // is still initialised.
    const ScopedCom com;
    ComPtr<IShellLinkW> link;
    const HRESULT created
        = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid());
    if (FAILED(created))
        throw EOSError(static_cast<int>(created), SystemMessage(static_cast<unsigned long>(created)));

    const std::wstring description = ToWide(ApplicationTitle);
    // The working folder keeps its trailing separator, as the shell writes it itself.
    const std::wstring workingFolder = target.parent_path().native() + L"\\";
    link->SetDescription(description.c_str());
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(workingFolder.c_str());

    const std::filesystem::path desktop = GetDesktopFolder();
    if (desktop.empty())
        return false;
    const std::filesystem::path file = desktop / (description + L".lnk");
    // A shortcut of that name is the user's, wherever it points.
    if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    ComPtr<IPersistFile> persist;
    // The file interface is queried from the same link object, so Save writes the description,
    // path and working folder set above.
    return SUCCEEDED(link.As(persist)) && SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

} // namespace kestrio
