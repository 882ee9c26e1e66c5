/*
 * Checks that calling Cancel from inside the change handler stops a running Get. The Get must
 * throw EIdHTTPError mentioning "cancelled", keep no partial body and raise no further change
 * events. The cancelled client must also refuse later requests before any of them reaches the
 * host.
 */
#include "library/transfer/IdHTTPProgress.h"

#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kestrio {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::ThrowsMessage;
using testkit::AnswerRule;

TEST(IdHTTPProgressCancelTest, CancelFromTheChangeEventBreaksTheTransferOffAndEveryLaterOne)
{
    testkit::UpdateHost host;
    host.SetFile("big", std::string(64, 'x'));
    // The 64-byte file is sent 8 bytes at a time, 20 ms apart, so a cancel after the first
    // positive report leaves most of the body still unsent.
    host.SetRule("big", AnswerRule{.sliceBytes = 8, .slicePause = 20ms});
    TIdHTTPProgress client;
    std::vector<int> progress;
    client.SetOnChange([&](TIdHTTPProgress& sender) {
        progress.push_back(sender.Progress());
        if (sender.Progress() > 0)
            sender.Cancel();
    });

    TMemoryStream body;
    EXPECT_THAT([&] { client.Get(host.Link("big"), body); }, ThrowsMessage<EIdHTTPError>(HasSubstr("cancelled")));
    EXPECT_TRUE(body.empty()) << "no half-received body";
    ASSERT_EQ(progress.size(), 1u) << "nothing arrives after the step that cancelled";
    EXPECT_LT(progress[0], 100);

    // The list is emptied here so that the check below counts only what the Head call would send.
    host.ClearRequests();
    EXPECT_THAT([&] { client.Head(host.Link("big")); }, ThrowsMessage<EIdHTTPError>(HasSubstr("cancelled")));
    EXPECT_TRUE(host.Requests().empty()) << "nothing leaves the machine once cancelled";
}

} // namespace
} // namespace kestrio
