#pragma once

namespace kestrio {

class TAutogenLib;

// One unattended update run: a newer installer first, else a newer library. Failures raise;
// no connection, no stored host link and nothing newer end quietly.
void RunAutoUpdate(TAutogenLib& autogenLib);

} // namespace kestrio
