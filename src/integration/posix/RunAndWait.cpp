#include "integration/OsServices.h"
#include "integration/TimeLimit.h"
#include "integration/posix/ChildProcess.h"
#include "integration/posix/CommandLine.h"
#include "integration/posix/ErrnoError.h"
#include "integration/posix/UniqueFd.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace kestrio {
namespace {

constexpr int WaitSliceMs = 10;

bool IsExistingFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// Waits up to one slice; the wait status once the child has ended and been reaped.
std::optional<int> EndedWithinSlice(pid_t child, int pidfd)
{
    if (pidfd < 0) {
        // A kernel without pidfd: sleep one slice, then look.
        poll(nullptr, 0, WaitSliceMs);
        int status = 0;
        return waitpid(child, &status, WNOHANG) == child ? std::optional<int>(status) : std::nullopt;
    }
    pollfd watch{pidfd, POLLIN, 0};
    const int ready = poll(&watch, 1, WaitSliceMs);
    // A failing poll ends the slicing; the blocking reap then waits for the end.
    if (ready > 0 || (ready < 0 && errno != EINTR))
        return Reap(child);
    return std::nullopt;
}

// The program with all it started: a wait left before the program ended by itself (past the time
// limit, or by an exception of the pending-events handler) ends the whole process group, so that no
// helper of it goes on working on what the caller then restores.
class TProcessGroup {
public:
    explicit TProcessGroup(pid_t leader) : FLeader(leader) {}
    TProcessGroup(const TProcessGroup&) = delete;
    TProcessGroup& operator=(const TProcessGroup&) = delete;
    ~TProcessGroup() { End(); }

    // The leader ended by itself and was reaped: what it left running is its own business.
    void LeaderEnded() { FLeader = 0; }

    void End()
    {
        if (FLeader == 0)
            return;
        kill(-FLeader, SIGKILL);
        Reap(FLeader);
        FLeader = 0;
    }

private:
    pid_t FLeader;
};

} // namespace

int RunAndWait(std::string_view commandLine, const std::function<void()>& processPendingEvents,
               std::chrono::milliseconds timeLimit)
{
    const CommandLine parsed = ParseCommandLine(TrimControlAndBlank(commandLine), IsExistingFile);
    const auto deadline = DeadlineAfter(timeLimit);
    const pid_t child = StartProgram(parsed.program, parsed.arguments, TAttachment::GroupLeader);
    TProcessGroup group(child);
    // The system call itself: this C library's header declares its wrapper without C linkage.
    const TUniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    std::optional<int> status;
    while (!(status = EndedWithinSlice(child, pidfd.Get()))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            group.End();
            throw ETimeLimitExceeded(parsed.program + " did not end within its time limit and was ended");
        }
        if (processPendingEvents)
            processPendingEvents();
    }
    group.LeaderEnded();
    return WIFSIGNALED(*status) ? 128 + WTERMSIG(*status) : WEXITSTATUS(*status);
}

} // namespace kestrio
