/*
 * Reports whether WinINet's connection state says the machine is online.
 */
#include "integration/OsServices.h"

#include <windows.h>
#include <wininet.h>

namespace kestrio {

bool InternetConnected()
{
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

} // namespace kestrio
