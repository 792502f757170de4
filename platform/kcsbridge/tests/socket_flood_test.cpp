// Runs inside the sandbox: the KCS bridge's ipmitool socket under
// connection floods. Clients that end together give their descriptors back
// at once while requests through the bridge are answered; at the descriptor
// limit the bridge reports once, keeps handing its clients' requests to the
// IPMI daemon and accepts again once descriptors are free.
#include "dummy_socket_client.hpp"
#include "support/command.hpp"
#include "support/private_bus.hpp"
#include "support/process.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace dummy_socket;
using testing_support::journalEntries;
using testing_support::openDescriptors;
using testing_support::waitUntil;

constexpr uint8_t oemNetfn = 0x3A;
constexpr uint8_t invalidCommand = 0xC1;
constexpr auto recoveryReport = "accepting ipmitool clients again";
// How long any one step may take. The checks are about what happens, not how
// fast: on a busy machine the daemon, journald or this test may be held back
// for many seconds, so every wait is generous.
constexpr std::chrono::milliseconds patience = std::chrono::seconds(90);

// A request that the IPMI daemon answers without a handler: 0xC1.
const kcsbridge::dummy::Request unhandled{
    .netfn = oemNetfn, .lun = 0, .cmd = 0x81, .targetCmd = 0, .data = {}};

uint8_t codeThroughDaemon(DummySocketClient& client)
{
    return client.exchange(unhandled, patience).completionCode;
}

// A fresh client is answered by the bridge itself (the probe) and by the
// daemon behind it; its session is closed again on return.
void expectServing()
{
    DummySocketClient client;
    EXPECT_EQ(client.exchange(probeRequest(), patience).completionCode,
              invalidCommand);
    EXPECT_EQ(codeThroughDaemon(client), invalidCommand);
    client.sayBye(patience);
}

size_t journalCount(pid_t pid, const std::string& message, int priority)
{
    return journalEntries({"_PID=" + std::to_string(pid),
                           "PRIORITY=" + std::to_string(priority),
                           "MESSAGE=" + message})
        .size();
}

// The bridge's error entries that tell of a failing accept4.
size_t acceptFailureReports(pid_t pid)
{
    size_t count = 0;
    for (const auto& entry :
         journalEntries({"_PID=" + std::to_string(pid), "PRIORITY=3"}))
    {
        const auto message = entry.value("MESSAGE", std::string());
        if (message.find("accept4") != std::string::npos)
        {
            ++count;
        }
    }
    return count;
}

class SocketFloodTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        raiseOwnDescriptorLimit();
        // The bridge has served the probe and a request through the daemon
        // once, so whatever it opens on first use is open; the client's
        // session is closed again.
        ASSERT_TRUE(waitUntil(
            []
            {
                try
                {
                    DummySocketClient client;
                    const bool answered =
                        client.exchange(probeRequest(), patience)
                                .completionCode == invalidCommand &&
                        codeThroughDaemon(client) == invalidCommand;
                    client.sayBye(patience);
                    return answered;
                }
                catch (const std::exception&)
                {
                    return false;
                }
            },
            patience))
            << "the bridge or the IPMI daemon does not answer";
        pid_ = bridgePid();
        baseline_ = openDescriptors(pid_);
    }

    bool descriptorsAt(size_t count) const
    {
        return openDescriptors(pid_) == count;
    }

    pid_t pid_ = 0;
    size_t baseline_ = 0;
};

TEST_F(SocketFloodTest, ClientsEndingTogetherGiveTheirDescriptorsBack)
{
    constexpr size_t clientCount = 2000;
    DescriptorLimit room(pid_, baseline_ + clientCount + 100);
    {
        std::vector<DummySocketClient> clients;
        clients.reserve(clientCount);
        for (size_t i = 0; i < clientCount; ++i)
        {
            clients.emplace_back();
            ASSERT_EQ(clients.back()
                          .exchange(probeRequest(), patience)
                          .completionCode,
                      invalidCommand);
            // Half a frame, which the session has to hold.
            clients.back().sendBytes({0x2C, 0x00, 0x00});
        }
        ASSERT_TRUE(waitUntil(
            [&] { return descriptorsAt(baseline_ + clientCount); }, patience))
            << openDescriptors(pid_) << " descriptors open, " << baseline_
            << " before";
    }
    // All ended at once: a new client is answered while the bridge cleans
    // up.
    {
        DummySocketClient client;
        EXPECT_EQ(codeThroughDaemon(client), invalidCommand);
    }
    EXPECT_TRUE(waitUntil([&] { return descriptorsAt(baseline_); }, patience))
        << openDescriptors(pid_) << " descriptors open, " << baseline_
        << " before";
    expectServing();
}

TEST_F(SocketFloodTest, AtTheDescriptorLimitReportsOnceAndRecovers)
{
    const size_t shortagesBefore = acceptFailureReports(pid_);
    const size_t recoveriesBefore = journalCount(pid_, recoveryReport, 6);
    {
        // Connected before the shortage.
        DummySocketClient steady;
        DescriptorLimit limit(pid_, baseline_ + 20);
        std::vector<DummySocketClient> clients;
        for (size_t i = 0; i < 200; ++i)
        {
            // Waiting in the listener's backlog past the limit.
            clients.emplace_back();
            clients.back().sendBytes(
                kcsbridge::dummy::encodeRequest(probeRequest()));
        }
        ASSERT_TRUE(waitUntil(
            [&] { return acceptFailureReports(pid_) > shortagesBefore; },
            patience))
            << "no report of the shortage";
        // Handing a request to the daemon needs no new descriptor. A bridge
        // that kept retrying would report again meanwhile.
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ(codeThroughDaemon(steady), invalidCommand);
        }
        EXPECT_EQ(acceptFailureReports(pid_), shortagesBefore + 1);
        EXPECT_EQ(journalCount(pid_, recoveryReport, 6), recoveriesBefore);
    }
    // The clients are gone and the limit is back: the bridge accepts again.
    EXPECT_TRUE(waitUntil(
        [&] {
            return journalCount(pid_, recoveryReport, 6) ==
                   recoveriesBefore + 1;
        },
        patience));
    expectServing();
    EXPECT_TRUE(waitUntil([&] { return descriptorsAt(baseline_); }, patience))
        << openDescriptors(pid_) << " descriptors open, " << baseline_
        << " before";
    EXPECT_EQ(acceptFailureReports(pid_), shortagesBefore + 1);
}

} // namespace
