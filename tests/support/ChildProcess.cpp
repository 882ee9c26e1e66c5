/*
 * Starts a program with fork and execv, with its standard input and output on /dev/null and its
 * standard error in a temporary file, then tracks it by pid. Running reaps the child without
 * blocking and caches its exit code, and Wait, Kill and the destructor all build on it. RunToEnd
 * wraps the whole life of one child. ProcessRuns reads /proc instead, so it also works for
 * processes this object did not start.
 */
#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrio::test {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrio-stderr-XXXXXX").string();
    // mkstemp replaces the XXXXXX in pattern in place, so afterwards pattern holds the real file
    // name.
    const int errorFd = mkstemp(pattern.data());
    if (errorFd < 0)
        throw std::runtime_error("cannot create a file for standard error");
    FErrorFile = pattern;

    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The pointers are taken only after argv holds all its strings, so none of them moves before
    // execv.
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    FPid = fork();
    if (FPid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(errorFd, STDERR_FILENO);
        execv(pointers[0], pointers.data());
        // Reached only when execv fails; _exit skips the atexit handlers and stream buffers the
        // child inherited from the test process.
        _exit(127);
    }
    close(errorFd);
    if (FPid < 0)
        throw std::runtime_error("cannot start " + program.string());
}

ChildProcess::~ChildProcess()
{
    Kill();
    std::error_code ignored;
    std::filesystem::remove(FErrorFile, ignored);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    WaitUntil([this] { return !Running(); }, timeout);
    return FExitCode;
}

bool ChildProcess::Running()
{
    if (FExitCode || FPid <= 0)
        return false;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) != FPid)
        return true;
    // A death by signal maps to 128 plus the signal number, so SIGKILL gives 137. Once set,
    // FExitCode stops every later waitpid call.
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

void ChildProcess::Kill()
{
    if (Running()) {
        kill(FPid, SIGKILL);
        // SIGKILL cannot be caught, so this wait mostly reaps the child and records its code.
        Wait(std::chrono::seconds(5));
    }
}

std::string ChildProcess::StandardError() const
{
    std::ifstream in(FErrorFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProcessRuns(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    // "pid (name) state ...", where the name may hold spaces and parentheses itself.
    const std::size_t nameEnd = fields.rfind(')');
    // The state letter sits two places after the last ')'. A missing stat file leaves fields empty
    // and gives false, and a zombie ('Z') also gives false.
    return nameEnd != std::string::npos && nameEnd + 2 < fields.size() && fields[nameEnd + 2] != 'Z';
}

int RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             std::chrono::milliseconds timeout, std::string* standardError)
{
    ChildProcess child(program, arguments);
    const std::optional<int> exitCode = child.Wait(timeout);
    // Standard error is read before the time-out check, so callers see it even when the child
    // hung. The child's destructor then kills it.
    if (standardError)
        *standardError = child.StandardError();
    if (!exitCode) {
        ADD_FAILURE() << program << " did not end in time";
        return -1;
    }
    return *exitCode;
}

} // namespace kestrio::test
