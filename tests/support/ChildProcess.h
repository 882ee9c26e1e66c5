#pragma once

// Starts a real executable for end-to-end tests and collects its exit code and output.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::test {

class ChildProcess {
public:
    // Standard error goes to a file that StandardError() reads back.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess(); // kills the process if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code, or nothing when it still runs after timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    void Kill();
    std::string StandardError() const;
    int Pid() const { return FPid; }

private:
    int FPid = -1;
    std::optional<int> FExitCode;
    std::filesystem::path FErrorFile;
};

// Whether the process of that id still runs; one that has ended but was not reaped yet does not.
bool ProcessRuns(int pid);

// Runs to completion (at most timeout) and returns the exit code; fails the test on time-out.
int RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             std::chrono::milliseconds timeout = std::chrono::seconds(60), std::string* standardError = nullptr);

} // namespace kestrio::test
