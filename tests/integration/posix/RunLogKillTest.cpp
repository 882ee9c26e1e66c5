#include "integration/RunLog.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// A run killed at any moment has lost nothing it logged before, and left no line half written.
TEST(RunLogKillTest, AKilledRunKeepsEveryLineItLogged)
{
    const test::TempHome home;
    const fs::path folder = home.Root() / "log";
    int logged[2];
    ASSERT_EQ(pipe(logged), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(logged[0]);
        OpenRunLog(folder);
        for (unsigned i = 0;; ++i) {
            // Line i carries i % 200 padding characters, so line lengths range from a few bytes to
            // over two hundred.
            LogRun("line " + std::to_string(i) + " " + std::string(i % 200, 'z') + " end");
            // The number is sent only after LogRun returns, so every number the parent reads
            // belongs to a line already logged. _exit leaves without running exit handlers
            // inherited from the parent.
            if (write(logged[1], &i, sizeof i) != sizeof i)
                _exit(1);
        }
    }
    close(logged[1]);
    unsigned last = 0;
    // Numbers start at 0, so having read last means at least last + 1 lines were logged before the
    // kill.
    while (last < 500 && read(logged[0], &last, sizeof last) == sizeof last) {
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(logged[0]);

    std::ifstream in(folder / "installer.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last line is cut";
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        // find returns npos for a last line that lacks a newline; min turns that into the text's
        // end, so that line is still checked.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        ASSERT_TRUE(line.ends_with(" end")) << "line " << lines << " is cut: " << line.substr(0, 80);
        start = end + 1;
    }
    EXPECT_GT(lines, last) << "lines logged before the kill are missing";
}

} // namespace
} // namespace kestrio
