#include "integration/OsServices.h"
#include "integration/posix/ChildProcess.h"

namespace kestrio {

// How a window first shows is the desktop's business on Linux, so show has no effect here.
bool OpenProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 ShowCommand /*show*/)
{
    try {
        StartProgram(program.string(), arguments, TAttachment::Detached);
        return true;
    } catch (const EOSError&) {
        return false;
    }
}

} // namespace kestrio
