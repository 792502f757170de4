/*
 * Runs a private dbus-daemon for tests and serves objects on it from a background thread.
 * PrivateBusDaemon writes a permissive configuration into a fresh temporary directory and starts
 * the daemon listening on a socket there. It returns only after a client connection succeeds, and
 * its destructor stops the daemon and removes the directory. ServingThread opens its own
 * connection to an address, lets a setup callback register objects on it, and keeps dispatching
 * until destroyed. waitUntil polls a condition until a deadline, optionally dispatching a bus's
 * pending messages before each check.
 */
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <fstream>
#include <future>
#include <spawn.h>
#include <stdexcept>

extern char** environ;

namespace testing_support
{

namespace
{

// @SOCKET@ is replaced by the socket path; the policy lets every user own any name and send and
// receive every message type.
constexpr auto busConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

std::filesystem::path makeTemporaryDirectory()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "private-bus-XXXXXX")
            .string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created directory's
    // path.
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

} // namespace

PrivateBusDaemon::PrivateBusDaemon() : directory_(makeTemporaryDirectory())
{
    const auto socket = directory_ / "bus";
    std::string config = busConfig;
    // 8 is the length of "@SOCKET@".
    config.replace(config.find("@SOCKET@"), 8, socket.string());
    const auto configPath = directory_ / "bus.conf";
    std::ofstream(configPath) << config;

    std::string configArg = "--config-file=" + configPath.string();
    // --nofork keeps the spawned process as the daemon itself, so pid_ is what the destructor
    // signals and reaps.
    const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork",
                          "--nopidfile", nullptr};
    // The daemon's own chatter goes to a log beside its socket.
    const auto log = (directory_ / "daemon.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int r = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr,
                         const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
    {
        throw std::system_error(r, std::generic_category(),
                                "spawn dbus-daemon");
    }
    address_ = "unix:path=" + socket.string();
    // The daemon is ready once a client gets through the handshake.
    bool ready = waitUntil(
        [this]
        {
            try
            {
                // Only bus::Error counts as not ready yet and is retried; any other exception
                // escapes the constructor.
                connect();
                return true;
            }
            catch (const bus::Error&)
            {
                return false;
            }
        });
    if (!ready)
    {
        throw std::runtime_error("private dbus-daemon did not come up");
    }
}

PrivateBusDaemon::~PrivateBusDaemon()
{
    if (pid_ > 0)
    {
        // SIGTERM followed by a blocking waitpid, so the daemon is reaped before its socket
        // directory is removed.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    // Errors are ignored so that the destructor does not throw.
    std::filesystem::remove_all(directory_, ignored);
}

ServingThread::ServingThread(const std::string& address, Setup setup)
{
    // The promise lives on this stack frame and is captured by reference, which works because the
    // constructor waits on its future before returning.
    std::promise<std::string> started;
    auto startedName = started.get_future();
    thread_ = std::thread(
        [this, address, setup = std::move(setup), &started]() mutable
        {
            // keep holds whatever setup returns for as long as the loop runs, so the registered
            // objects stay alive while they are served.
            std::shared_ptr<void> keep;
            bus::Bus bus;
            try
            {
                bus = bus::Bus::openAddress(address);
                keep = setup(bus);
                // Exactly one of set_value and set_exception runs, so get() below returns once
                // setup has returned or thrown.
                started.set_value(bus.uniqueName());
            }
            catch (...)
            {
                started.set_exception(std::current_exception());
                return;
            }
            while (!stop_)
            {
                // A negative result ends serving; otherwise the thread waits up to 20 ms for
                // traffic, which bounds how long stop_ goes unchecked.
                if (bus.processDiscard() < 0)
                {
                    break;
                }
                bus.wait(std::chrono::milliseconds(20));
            }
        });
    try
    {
        name_ = startedName.get();
    }
    catch (...)
    {
        // The thread has already returned after set_exception, so join does not block, and the
        // setup error is rethrown to the caller.
        thread_.join();
        throw;
    }
}

ServingThread::~ServingThread()
{
    // The thread sees stop_ after at most one 20 ms wait, and is then joined.
    stop_ = true;
    thread_.join();
}

bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
        {
            // One last check at the deadline, so a condition that became true during the final
            // sleep still counts.
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool waitUntil(bus::Bus& bus, const std::function<bool()>& condition,
               std::chrono::milliseconds deadline)
{
    return waitUntil(
        [&]
        {
            // Drains every pending message on this bus first, so replies and signals are processed
            // on the calling thread before the condition is checked.
            while (bus.processDiscard() > 0)
            {
            }
            return condition();
        },
        deadline);
}

} // namespace testing_support
