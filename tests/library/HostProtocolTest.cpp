/*
 * Drives the library's host check and update checks against a test update host that the fixture
 * publishes with installer version 1.4.3, library version 2.5a and a package body. Each test
 * changes single files or answer rules on that host, calls CheckInternetConnection through Check
 * with a link the call may rewrite, then reads back WebResponseCode, ActualHostLink, the link and
 * the log of requests the host received. The update checks run after a check has set
 * ActualHostLink, or after a test sets it by hand.
 */
#include "support/LibraryFixture.h"

#include "integration/Version.h"
#include "library/common/HostText.h"
#include "library/transfer/TransferLimits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;
using testkit::AnswerRule;

class HostProtocolTest : public ::testing::Test, protected test::LibraryFixture {
protected:
    // Every test starts from a host that answers all probes, and breaks single files from there.
    HostProtocolTest() { PublishHost("1.4.3", "2.5a", "package bytes"); }

    // The link is passed by reference because the check may replace it with the address that the
    // host link file names.
    bool Check(std::string& link) { return lib->CheckInternetConnection(link); }
    // Turns the host's request log into "METHOD /path" strings, so that a whole sequence can be
    // compared in one expectation.
    std::vector<std::string> RequestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : host.Requests())
            paths.push_back(request.method + " " + request.path);
        return paths;
    }
};

TEST_F(HostProtocolTest, HealthyHostIsReachableAfterFourProbes)
{
    std::string link = host.BaseLink();
    EXPECT_TRUE(Check(link));
    EXPECT_EQ(lib->WebResponseCode, 200);
    EXPECT_EQ(lib->ActualHostLink, host.BaseLink());
    // The host link file is probed with HEAD and then read with GET; after it, only HEAD probes go
    // to the two version files and the two archives, in this order.
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{
                                    "HEAD /hostupdatelink", "GET /hostupdatelink", "HEAD /version_ktcenter",
                                    "HEAD /KestrioCentral.zip", "HEAD /version_library", "HEAD /KestrioAutogenLib.zip"}));
}

TEST_F(HostProtocolTest, ProbeAnswersDecideTheResult)
{
    struct Case {
        const char* file;
        int status;
        bool reachable;
        int responseCode;
    };
    // Each case breaks one file with one status. A 400 on version_library and a 599 on
    // KestrioCentral.zip still count as reachable, but a 401 on that archive does not; in every
    // case the status seen is kept in WebResponseCode.
    const Case cases[] = {
        {"hostupdatelink", 404, false, 404},
        {"KestrioAutogenLib.zip", 404, false, 404},
        {"version_ktcenter", 500, false, 500},
        {"version_library", 400, true, 400},
        {"KestrioCentral.zip", 599, true, 599},
        {"KestrioCentral.zip", 401, false, 401},
    };
    for (const Case& c : cases) {
        host.SetRule(c.file, AnswerRule{.status = c.status});
        std::string link = host.BaseLink();
        EXPECT_EQ(Check(link), c.reachable) << c.file << " " << c.status;
        EXPECT_EQ(lib->WebResponseCode, c.responseCode) << c.file << " " << c.status;
        // A failed probe must not rewrite the caller's link.
        EXPECT_EQ(link, host.BaseLink());
        // Clearing the rule lets the next case start from a healthy host.
        host.ClearRule(c.file);
    }
}

TEST_F(HostProtocolTest, MissingHostLinkFileLeavesTheLinksAlone)
{
    // With the file gone and a 404 answer, the check fails and the ActualHostLink set beforehand
    // is kept.
    host.RemoveFile("hostupdatelink");
    host.SetRule("hostupdatelink", AnswerRule{.status = 404});
    lib->ActualHostLink = "unchanged";
    std::string link = host.BaseLink();
    EXPECT_FALSE(Check(link));
    EXPECT_EQ(lib->ActualHostLink, "unchanged");
    EXPECT_EQ(link, host.BaseLink());
}

TEST_F(HostProtocolTest, NonErrorStatusWithBodyEndsTheCheckAsReachable)
{
    // 203 is a success status other than 200. The check returns true with code 0 and sends no
    // probe after this archive, so the library files are never asked for.
    host.SetRule("KestrioCentral.zip", AnswerRule{.status = 203});
    std::string link = host.BaseLink();
    EXPECT_TRUE(Check(link));
    EXPECT_EQ(lib->WebResponseCode, 0);
    EXPECT_EQ(RequestedPaths().back(), "HEAD /KestrioCentral.zip");
}

TEST_F(HostProtocolTest, HostLinkFileRedirectsEveryLaterRequest)
{
    // A second host carries the four probed files; the first host only points to it.
    testkit::UpdateHost moved;
    moved.SetFile("version_ktcenter", "1.4.3");
    moved.SetFile("KestrioCentral.zip", "zip");
    moved.SetFile("version_library", "2.5a");
    moved.SetFile("KestrioAutogenLib.zip", "zip");
    host.SetFile("hostupdatelink", moved.BaseLink());

    std::string link = host.BaseLink();
    EXPECT_TRUE(Check(link));
    EXPECT_EQ(link, moved.BaseLink());
    EXPECT_EQ(lib->ActualHostLink, moved.BaseLink());
    // Only the four HEAD probes reach the moved host, because the host link file is read from the
    // first one.
    EXPECT_EQ(moved.Requests().size(), 4u);
    // A later update check uses the moved address too, and ends on its version_library.
    EXPECT_TRUE(lib->CheckLibraryUpdate());
    EXPECT_EQ(moved.Requests().back().path, "/version_library");
}

TEST_F(HostProtocolTest, HostLinkTextIsTakenUntrimmed)
{
    // A trailing newline and an empty body are both stored verbatim as the link, although requests
    // built from them may then fail.
    for (const std::string& named : {host.BaseLink() + "\n", std::string()}) {
        host.SetFile("hostupdatelink", named);
        std::string link = host.BaseLink();
        try {
            Check(link);
        } catch (const EIdHTTPError&) {
            // the probes that follow may not even form a valid request
        }
        EXPECT_EQ(link, named);
        EXPECT_EQ(lib->ActualHostLink, named);
    }
}

TEST_F(HostProtocolTest, NoConnectionSendsNothing)
{
    // Both services report no connection, so the check returns false before any request and
    // ActualHostLink stays empty.
    TAutogenLib offline(TAutogenLibServices{[] { return false; }, [] { return false; }});
    offline.FIdHTTP = &client;
    std::string link = host.BaseLink();
    EXPECT_FALSE(offline.CheckInternetConnection(link));
    EXPECT_TRUE(host.Requests().empty());
    EXPECT_EQ(offline.ActualHostLink, "");
}

TEST_F(HostProtocolTest, InstallerUpdateIsOfferedForAStrictlyNewerVersion)
{
    std::string link = host.BaseLink();
    ASSERT_TRUE(Check(link));
    const std::uint32_t running = StrToInstallerVersion("1.4.2");
    for (const auto& [published, offered] :
         {std::pair{"1.4.3", true}, {"1.4.2", false}, {"1.4.1", false}, {"1.4.2.0", true}}) {
        host.SetFile("version_ktcenter", published);
        EXPECT_EQ(lib->CheckProgramUpdate(running), offered) << published;
        EXPECT_EQ(lib->WebResponseCode, 200);
    }
}

TEST_F(HostProtocolTest, LibraryUpdateIsOfferedForAStrictlyNewerVersion)
{
    std::string link = host.BaseLink();
    ASSERT_TRUE(Check(link));
    for (const auto& [installed, published, offered] :
         {std::tuple{"2.5", "2.5", false}, {"2.5", "2.5a", true}, {"2.5z", "2.6", true}, {"2.6", "2.5z", false}}) {
        lib->FAutogenLibVersionInstalled = StrToLibVersion(installed);
        host.SetFile("version_library", published);
        EXPECT_EQ(lib->CheckLibraryUpdate(), offered) << installed << " vs " << published;
        EXPECT_EQ(lib->FAutogenLibVersionOnWeb, StrToLibVersion(published));
    }
}

TEST_F(HostProtocolTest, MissingVersionFileRaisesTheConversionErrorWithTheStatusKept)
{
    std::string link = host.BaseLink();
    ASSERT_TRUE(Check(link));
    // A known web version is planted, to show that a failed conversion leaves it as it was.
    lib->FAutogenLibVersionOnWeb = StrToLibVersion("1.0");
    host.RemoveFile("version_library");
    host.SetRule("version_library", AnswerRule{.status = 404});
    // The empty 404 body reaches the version conversion, whose error names the link; the status is
    // still recorded as 404.
    EXPECT_THAT([&] { lib->CheckLibraryUpdate(); },
                ThrowsMessage<EConvertError>(AllOf(HasSubstr(host.Link("version_library")),
                                                   HasSubstr("'' is not a valid integer value"))));
    EXPECT_EQ(lib->WebResponseCode, 404);
    EXPECT_EQ(lib->FAutogenLibVersionOnWeb, StrToLibVersion("1.0"));
}

// A captive portal answers every link with the same page: each check ends with an error that
// says which link failed and quotes only the start of the page.
TEST_F(HostProtocolTest, APageForEveryFileEndsEachCheckWithAShortClearError)
{
    // Pages wrap a run of 'p', so the length of any quoted excerpt shows in the error.
    const auto portalPage = [](std::size_t size) { return "<html>" + std::string(size, 'p') + "</html>"; };
    const auto servePage = [&](const std::string& page) {
        for (const char* file :
             {"hostupdatelink", "version_ktcenter", "KestrioCentral.zip", "version_library", "KestrioAutogenLib.zip"})
            host.SetFile(file, page);
    };
    const auto expectShort = [](const std::function<void()>& check, const std::string& says) {
        try {
            check();
            ADD_FAILURE() << "expected an error saying " << says;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(says));
            // However long the page, the message may exceed the longest allowed excerpt by fewer
            // than 150 characters.
            EXPECT_LT(std::string(error.what()).size(), LongestHostExcerpt + 150) << error.what();
        }
    };

    // At LargestSmallText the page is taken as host link text, and the error names the host link
    // file; the caller's link is kept.
    servePage(portalPage(LargestSmallText));
    std::string link = host.BaseLink();
    expectShort([&] { Check(link); }, host.Link("hostupdatelink") + ": the host announces");
    EXPECT_EQ(link, host.BaseLink());

    // At 10000 characters the error quotes only the start of the page.
    servePage(portalPage(10000));
    expectShort([&] { Check(link); }, "Cannot fetch <html>ppp");
    // The check failed, so the host link is set by hand for the update checks.
    lib->ActualHostLink = host.BaseLink();
    expectShort([&] { lib->CheckProgramUpdate(0); }, "The version text of " + host.Link("version_ktcenter"));
    expectShort([&] { lib->CheckLibraryUpdate(); }, "The version text of " + host.Link("version_library"));

    // A paragraph with line breaks of its own reaches the user on one line, its breaks written out.
    host.SetFile("version_library", "this library copy is damaged,\r\ndownload the repair tool from\nhttp://elsewhere.test/");
    // CR and LF are written as \x0d and \x0a. The expected text ends after the second break, so
    // how much of the rest appears is left to the excerpt limit.
    expectShort([&] { lib->CheckLibraryUpdate(); }, "this library copy is damaged,\\x0d\\x0adownload the repair tool from\\x0a");
    try {
        lib->CheckLibraryUpdate();
    } catch (const std::runtime_error& error) {
        // No raw CR or LF may remain anywhere in the message.
        EXPECT_EQ(std::string(error.what()).find_first_of("\r\n"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace kestrio
