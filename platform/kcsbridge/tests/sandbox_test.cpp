// Runs inside the sandbox: the bridge hands ipmitool's requests to the IPMI
// daemon unchanged, as "execute" calls that busctl capture records, and
// answers the host whatever the daemon does: the stand-in daemon first, then
// no daemon at all, then a daemon of this test's own that answers with D-Bus
// errors or not at all.
#include "bus/bus.hpp"
#include "dummy_socket_client.hpp"
#include "kcsbridge/host_forwarder.hpp"
#include "support/command.hpp"
#include "support/ipmi_clients.hpp"
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <system_error>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <mutex>
#include <spawn.h>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// Declared here so posix_spawnp hands busctl this process's environment.
extern char** environ;

namespace
{

using namespace std::chrono_literals;
using dummy_socket::DummySocketClient;
using testing_support::Bytes;
using testing_support::ipmiExecute;
using testing_support::ipmitoolRaw;
using testing_support::waitUntil;

constexpr uint8_t oemNetfn = 0x3A;

// Asks the bus daemon whether any connection owns the IPMI host service name; each call opens its
// own system bus connection.
bool hostNameOwned()
{
    auto bus = bus::Bus::openSystem();
    auto call =
        bus.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameHasOwner");
    call.append(std::string(kcsbridge::hostServiceName));
    return bus.call(call).read<bool>();
}

// `busctl capture` writing to a file while this object lives.
class Capture
{
  public:
    // Runs busctl with its standard output sent to path_, truncated and created with mode 0600;
    // posix_spawnp looks busctl up in PATH. A spawn error number is thrown as std::system_error.
    explicit Capture(std::string path) : path_(std::move(path))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* argv[] = {"busctl", "--system", "capture", nullptr};
        const int error = posix_spawnp(&pid_, "busctl", &actions, nullptr,
                                       const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
        {
            throw std::system_error(error, std::generic_category(),
                                    "busctl capture");
        }
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() { stop(); }

    // SIGINT lets busctl end its capture before exiting, and waitpid reaps it. Resetting pid_ to 0
    // makes a second stop, such as the one in the destructor, do nothing.
    void stop()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGINT);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

    // How often `text` occurs in what has been captured so far.
    size_t count(const std::string& text) const
    {
        // Rereads the whole file on each call, so later calls see everything written since. The
        // search restarts one byte after each hit, so overlapping hits count: "aa" occurs twice in
        // "aaa".
        std::ifstream file(path_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        size_t found = 0;
        for (auto at = bytes.find(text); at != std::string::npos;
             at = bytes.find(text, at + 1))
        {
            ++found;
        }
        return found;
    }

  private:
    std::string path_;
    pid_t pid_ = 0;
};

// The signatures of an execute call and of its method return.
constexpr auto callSignature = "yyyaya{sv}";
// These signature strings appear as text in the capture file, so counting them counts execute
// calls and their replies.
constexpr auto replySignature = "(yyyyay)";

TEST(BridgeWithStandInTest, AnswersAreTheDaemonsOwn)
{
    const std::vector<std::pair<uint8_t, Bytes>> requests{
        {0x81, {}},     // no handler: 0xC1
        {0x7D, {0x01}}, // the BMC's firmware version
        {0x77, {0x00}}, // a DIMM record cut short
    };
    for (const auto& [cmd, data] : requests)
    {
        SCOPED_TRACE(static_cast<int>(cmd));
        // The daemon's own answer, fetched over the bus with lun 0, is compared with what the host
        // side gets for the same command and data.
        const auto direct = ipmiExecute(oemNetfn, 0, cmd, data);
        const auto viaHost = ipmitoolRaw(oemNetfn, cmd, data);
        // An absent completion code means ipmitool printed none; err then holds what it reported.
        ASSERT_TRUE(viaHost.cc.has_value()) << viaHost.err;
        EXPECT_EQ(*viaHost.cc, direct.cc);
        EXPECT_EQ(viaHost.data, direct.data);
    }
}

TEST(BridgeWithStandInTest, EveryHostRequestCrossesTheBusAsExecute)
{
    Capture capture("/tmp/host-requests.pcap");
    // The capture records once busctl has become a monitor, and every call
    // it holds has its reply.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            // A request is sent on each try until busctl records replies and every recorded call
            // has its reply. This shows that capture is running and that no call is in flight
            // before the baseline is taken.
            ipmitoolRaw(oemNetfn, 0x81, {});
            return capture.count(replySignature) > 0 &&
                   capture.count(replySignature) ==
                       capture.count(callSignature);
        },
        30s));
    // Baseline counts, so only the calls sent below are compared.
    const size_t calls = capture.count(callSignature);
    const size_t members = capture.count("execute");

    constexpr size_t sent = 3;
    for (size_t i = 0; i < sent; ++i)
    {
        // Command 0x81 has no handler, so the daemon answers 0xC1; the data byte differs on each
        // request.
        EXPECT_EQ(ipmitoolRaw(oemNetfn, 0x81, {static_cast<uint8_t>(i)}).cc,
                  0xC1);
    }
    // ipmitool's probes before each request stay on the host's side.
    EXPECT_TRUE(waitUntil(
        [&]
        {
            // Equality rather than at-least, so any extra call that crosses the bus makes the wait
            // fail.
            return capture.count(callSignature) == calls + sent &&
                   capture.count(replySignature) == calls + sent;
        },
        30s))
        << capture.count(callSignature) << " calls, "
        << capture.count(replySignature) << " replies, " << calls << " before";
    // The member name grows by exactly three occurrences as well, tying each new call to execute.
    EXPECT_EQ(capture.count("execute"), members + sent);
}

TEST(BridgeWithoutDaemonTest, RequestsGetUnspecifiedErrorAtOnce)
{
    const pid_t daemon = dummy_socket::daemonPid();
    // The wait for the name to be released keeps the request below from still reaching the dying
    // daemon.
    ASSERT_EQ(kill(daemon, SIGTERM), 0);
    ASSERT_TRUE(waitUntil([] { return !hostNameOwned(); }));

    EXPECT_EQ(ipmitoolRaw(oemNetfn, 0x81, {}).cc, 0xFF);
    // Well before the bridge's time limit: the bus says there is no owner.
    DummySocketClient client;
    // The deadline is half of the bridge's own limit. A bridge that waited out its limit would
    // make receiveResponse throw std::runtime_error and fail the test.
    const auto response = client.exchange(
        {.netfn = oemNetfn, .lun = 0, .cmd = 0x81, .targetCmd = 0, .data = {}},
        std::chrono::duration_cast<std::chrono::milliseconds>(
            kcsbridge::answerTimeLimit / 2));
    EXPECT_EQ(response.completionCode, 0xFF);
    // The response netfn is the request netfn with its low bit set: 0x3A | 1 = 0x3B.
    EXPECT_EQ(response.netfn, oemNetfn | 1);
    EXPECT_EQ(response.cmd, 0x81);
}

// A daemon of the test's own under the IPMI daemon's name, each command a
// way of answering: a plain reply that shows what arrived, D-Bus errors, and
// no answer at all.
class FakeDaemon
{
  public:
    // Command numbers that select how handle answers: replies and silent here, and the keys of
    // errors below.
    static constexpr uint8_t replies = 0x01;
    static constexpr uint8_t silent = 0x05;
    struct ErrorReply
    {
        std::string name;
        // What the host gets for it.
        uint8_t completionCode;
    };
    // Each D-Bus error name is paired with the completion code the host is expected to receive for
    // it.
    static const inline std::map<uint8_t, ErrorReply> errors{
        {0x02, {"org.freedesktop.DBus.Error.AccessDenied", 0xD4}},
        {0x03, {"org.freedesktop.DBus.Error.InvalidArgs", 0xCC}},
        {0x04, {"xyz.openbmc_project.Common.Error.InternalFailure", 0xFF}},
    };

    struct Received
    {
        uint8_t netfn;
        uint8_t lun;
        uint8_t cmd;
        Bytes data;
        std::map<std::string, std::variant<int32_t, std::monostate>> options;
        std::string signature;
    };

    // Blocks until serve has requested the name; a failure before that goes through the promise
    // and is rethrown by started.get().
    FakeDaemon()
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        // The thread touches ready only until it sets a value or an exception, both before
        // started.get() returns, so referencing this local is enough.
        thread_ = std::thread([this, &ready] { serve(ready); });
        started.get();
    }
    FakeDaemon(const FakeDaemon&) = delete;
    FakeDaemon& operator=(const FakeDaemon&) = delete;
    ~FakeDaemon()
    {
        // serve checks stopping_ after every wait of at most 50 ms, so join returns soon after.
        stopping_ = true;
        thread_.join();
    }

    // Returns a copy taken under the lock, since handle appends on the serve thread.
    std::vector<Received> received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // The reply data of the plain reply: every byte value once.
    static Bytes replyData()
    {
        Bytes data(256);
        for (size_t i = 0; i < data.size(); ++i)
        {
            // Byte 0 is 0xFF and byte 255 is 0x00, so every value appears once.
            data[i] = static_cast<uint8_t>(255 - i);
        }
        return data;
    }

  private:
    void serve(std::promise<void>& ready)
    {
        bool announced = false;
        try
        {
            auto bus = bus::Bus::openSystem();
            // Each message arriving on this connection goes to handle, which returns false for
            // anything but an execute call.
            bus::Filter filter(bus, [this, &bus](bus::Message& message)
                               { return handle(bus, message); });
            // The name is requested before ready is set, so the constructor returns only after
            // requestName has succeeded.
            bus.requestName(kcsbridge::hostServiceName);
            ready.set_value();
            announced = true;
            while (!stopping_)
            {
                // Keeps processing while processDiscard reports progress, then waits for more.
                while (bus.processDiscard() > 0)
                {
                }
                // The wait is bounded so stopping_ is seen within 50 ms.
                bus.wait(50ms);
            }
        }
        catch (...)
        {
            // Once ready has a value, a later exception is dropped; setting the promise a second
            // time would throw std::future_error.
            if (!announced)
            {
                ready.set_exception(std::current_exception());
            }
        }
    }

    bool handle(bus::Bus& bus, bus::Message& message)
    {
        if (message.type() != SD_BUS_MESSAGE_METHOD_CALL ||
            message.member() != "execute")
        {
            return false;
        }
        // The signature is taken before reading, so a test can compare the bridge's call with
        // callSignature.
        Received call{};
        call.signature = message.signature();
        message.read(call.netfn, call.lun, call.cmd, call.data, call.options);
        {
            std::lock_guard lock(mutex_);
            received_.push_back(call);
        }
        // Storing the message in held_ and sending nothing leaves the call pending until the
        // FakeDaemon is destroyed, so the bridge must give up on it on its own.
        if (call.cmd == silent)
        {
            held_.push_back(message); // never answered
            return true;
        }
        if (auto error = errors.find(call.cmd); error != errors.end())
        {
            message.replyError(error->second.name, "refused by the test");
            return true;
        }
        // The plain reply is a method return carrying netfn | 1, the same lun and command,
        // completion code 0x00, and the 256 bytes of replyData.
        sd_bus_message* raw = nullptr;
        bus::check(sd_bus_message_new_method_return(message.get(), &raw),
                   "sd_bus_message_new_method_return");
        auto reply = bus::Message::adopt(raw);
        reply.append(std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, Bytes>{
            static_cast<uint8_t>(call.netfn | 1), call.lun, call.cmd, 0x00,
            replyData()});
        bus.send(reply);
        return true;
    }

    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::vector<Received> received_;
    std::vector<bus::Message> held_;
};

class BridgeWithFakeDaemonTest : public testing::Test
{
  protected:
    // One FakeDaemon serves every test in the suite. Before creating it, any other owner of the
    // name is stopped, so the fake can take the name.
    static void SetUpTestSuite()
    {
        // The stand-in is gone after the test before; in any order, it goes.
        if (hostNameOwned())
        {
            kill(dummy_socket::daemonPid(), SIGTERM);
            ASSERT_TRUE(waitUntil([] { return !hostNameOwned(); }));
        }
        daemon_ = new FakeDaemon;
    }
    static void TearDownTestSuite()
    {
        delete daemon_;
        daemon_ = nullptr;
    }
    static inline FakeDaemon* daemon_ = nullptr;
};

TEST_F(BridgeWithFakeDaemonTest, RequestAndReplyPassUnchanged)
{
    Bytes data(300);
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    // Recorded before sending, so the checks below index only this test's calls.
    const size_t before = daemon_->received().size();
    DummySocketClient client;
    const auto response = client.exchange({.netfn = oemNetfn,
                                           .lun = 2,
                                           .cmd = FakeDaemon::replies,
                                           .targetCmd = 0,
                                           .data = data});
    EXPECT_EQ(response.netfn, oemNetfn | 1);
    EXPECT_EQ(response.lun, 2);
    EXPECT_EQ(response.cmd, FakeDaemon::replies);
    EXPECT_EQ(response.completionCode, 0x00);
    EXPECT_EQ(response.data, FakeDaemon::replyData());

    // ipmitool prints the same bytes.
    const auto printed = ipmitoolRaw(oemNetfn, FakeDaemon::replies, {0x5A});
    EXPECT_EQ(printed.cc, 0x00) << printed.err;
    EXPECT_EQ(printed.data, FakeDaemon::replyData());

    const auto received = daemon_->received();
    // Exactly two calls arrive, the direct exchange and the ipmitool request; the ipmitool request
    // must not add a second call.
    ASSERT_EQ(received.size(), before + 2);
    const auto& first = received[before];
    EXPECT_EQ(first.signature, callSignature);
    EXPECT_EQ(first.netfn, oemNetfn);
    EXPECT_EQ(first.lun, 2);
    EXPECT_EQ(first.cmd, FakeDaemon::replies);
    EXPECT_EQ(first.data, data);
    // A system-interface request carries no options.
    EXPECT_TRUE(first.options.empty());
    EXPECT_EQ(received[before + 1].data, Bytes{0x5A});
}

TEST_F(BridgeWithFakeDaemonTest, ErrorRepliesBecomeCompletionCodes)
{
    for (const auto& [cmd, error] : FakeDaemon::errors)
    {
        SCOPED_TRACE(error.name);
        EXPECT_EQ(ipmitoolRaw(oemNetfn, cmd, {0x01}).cc, error.completionCode);
    }
}

// A request the daemon never answers delays only its own session, and that session stays usable
// afterwards.
TEST_F(BridgeWithFakeDaemonTest, SilentDaemonCostsOnlyItsOwnRequest)
{
    DummySocketClient waiting;
    waiting.sendRequest({.netfn = oemNetfn,
                         .lun = 0,
                         .cmd = FakeDaemon::silent,
                         .targetCmd = 0,
                         .data = {}});
    // Waits until the daemon has the silent request, so the requests below reach it afterwards.
    ASSERT_TRUE(waitUntil(
        [&]
        {
            const auto received = daemon_->received();
            return !received.empty() &&
                   received.back().cmd == FakeDaemon::silent;
        }));
    // Others are served meanwhile.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ipmitoolRaw(oemNetfn, FakeDaemon::replies, {}).cc, 0x00);
    }
    // The deadline is the bridge's limit plus 30 s of margin; the bridge is expected to answer
    // 0xFF for the unanswered request on its own.
    const auto response = waiting.receiveResponse(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            kcsbridge::answerTimeLimit + 30s));
    EXPECT_EQ(response.cmd, FakeDaemon::silent);
    EXPECT_EQ(response.completionCode, 0xFF);
    // The session goes on.
    EXPECT_EQ(waiting
                  .exchange({.netfn = oemNetfn,
                             .lun = 0,
                             .cmd = FakeDaemon::replies,
                             .targetCmd = 0,
                             .data = {}})
                  .completionCode,
              0x00);
}

} // namespace
