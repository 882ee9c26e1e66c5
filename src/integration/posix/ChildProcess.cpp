#include "integration/posix/ChildProcess.h"

#include "integration/posix/ErrnoError.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kestrio {
namespace {

TUniqueFd OpenDevNull()
{
    TUniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devNull.Valid())
        throw ErrnoError(errno);
    return devNull;
}

// The forked child's way to tell the parent why it could not become the program.
[[noreturn]] void ReportErrnoAndExit(int errorPipe)
{
    const int error = errno;
    (void)!write(errorPipe, &error, sizeof error);
    _exit(127);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void ExecOrReport(char* const argv[], int devNull, int errorPipe)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored SIGPIPE would be inherited across exec and surprise the program.
    signal(SIGPIPE, SIG_DFL);
    if (dup2(devNull, STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0
        || dup2(devNull, STDERR_FILENO) < 0)
        ReportErrnoAndExit(errorPipe);
    // Our descriptors (locks, sockets) stay ours; the error pipe closes on a successful exec.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvp(argv[0], argv);
    ReportErrnoAndExit(errorPipe);
}

// The errno the child reported before its exec, or 0 when the pipe closed without one.
int ReadStartError(int errorPipe)
{
    int error = 0;
    ssize_t got;
    do
        got = read(errorPipe, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

} // namespace

int Reap(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   TAttachment attachment)
{
    if (program.empty())
        throw ErrnoError(ENOENT, program);
    // Everything the child needs is built before fork: it may not allocate.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const TUniqueFd devNull = OpenDevNull();
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) < 0)
        throw ErrnoError(errno);
    TUniqueFd readEnd(pipeEnds[0]);
    TUniqueFd writeEnd(pipeEnds[1]);

    const pid_t child = fork();
    if (child < 0)
        throw ErrnoError(errno);
    if (child == 0) {
        if (attachment == TAttachment::GroupLeader && setpgid(0, 0) < 0)
            ReportErrnoAndExit(writeEnd.Get());
        if (attachment == TAttachment::Detached) {
            // The middle process ends at once, so the program is nobody's child to reap here.
            setsid();
            const pid_t grandchild = fork();
            if (grandchild < 0)
                ReportErrnoAndExit(writeEnd.Get());
            if (grandchild > 0)
                _exit(0);
        }
        ExecOrReport(argv.data(), devNull.Get(), writeEnd.Get());
    }
    writeEnd.Reset();
    const int error = ReadStartError(readEnd.Get());
    if (attachment == TAttachment::Detached || error != 0)
        Reap(child);
    if (error != 0)
        throw ErrnoError(error, program);
    return attachment == TAttachment::Detached ? 0 : child;
}

} // namespace kestrio
