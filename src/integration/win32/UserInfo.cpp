#include "integration/OsServices.h"
#include "integration/win32/WideText.h"

#include <windows.h>

namespace kestrio {

std::string GetCurrentUserName()
{
    wchar_t name[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    if (!GetUserNameW(name, &size) || size == 0)
        return {};
    return FromWide(std::wstring_view(name, size - 1)); // size counts the terminating character
}

int GetUserLanguageID()
{
    return GetUserDefaultLangID();
}

bool IsAdministrator()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    // Under UAC an administrator's filtered token holds the group for deny only: not a member.
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

} // namespace kestrio
