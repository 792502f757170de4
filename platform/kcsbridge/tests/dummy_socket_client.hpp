#pragma once

// A raw client of the host channel's ipmitool socket, the pids of the bridge
// that serves it and of the IPMI daemon behind, and descriptor limits for
// flooding it.

#include "kcsbridge/dummy_wire.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace dummy_socket
{

// One connection to the dummy-interface socket, closed on destruction.
class DummySocketClient
{
  public:
    // Connects; throws std::system_error when it cannot.
    DummySocketClient();
    DummySocketClient(DummySocketClient&& other) noexcept;
    DummySocketClient& operator=(DummySocketClient&&) = delete;
    DummySocketClient(const DummySocketClient&) = delete;
    DummySocketClient& operator=(const DummySocketClient&) = delete;
    ~DummySocketClient();

    // Sends all of `bytes`; throws std::system_error when it cannot.
    void sendBytes(const std::vector<uint8_t>& bytes);
    // Sends without blocking until the socket is full; the count sent.
    size_t sendWhatFits(const std::vector<uint8_t>& bytes);
    void sendRequest(const kcsbridge::dummy::Request& request);
    // The next response, waiting up to `deadline`; throws
    // std::runtime_error when none arrives or the bridge closes first.
    kcsbridge::dummy::Response receiveResponse(
        std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Sends the request and waits up to `deadline` for its response.
    kcsbridge::dummy::Response
    exchange(const kcsbridge::dummy::Request& request,
             std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // True when the bridge closes the connection within `deadline` having
    // sent nothing more.
    bool closedByDaemon(
        std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // The pid of the process serving the socket, the bridge.
    pid_t serverPid() const;

    // Sends the request that ends the session and waits until the bridge
    // has closed its end; throws std::runtime_error when it does not in
    // time.
    void sayBye(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  private:
    // Appends what arrives before `end`; false when the bridge closed the
    // connection. Throws std::runtime_error when nothing arrives in time.
    bool receiveMore(std::chrono::steady_clock::time_point end);

    int fd_;
    std::vector<uint8_t> received_;
};

// ipmitool's probe of netfn 0x2C, which the bridge refuses with 0xC1 itself.
kcsbridge::dummy::Request probeRequest();

// The pid of the bridge serving the socket; throws std::system_error when
// there is none.
pid_t bridgePid();

// The pid of the IPMI daemon, the owner of its bus name; throws
// bus::Error when it has none.
pid_t daemonPid();

// Lets this process open as many descriptors as its hard limit allows.
void raiseOwnDescriptorLimit();

// Sets the soft descriptor limit of another process while it lives, and
// gives back the earlier one on destruction. Throws std::system_error when
// the limit cannot be set.
class DescriptorLimit
{
  public:
    DescriptorLimit(pid_t pid, size_t soft);
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    ~DescriptorLimit();

  private:
    pid_t pid_;
    unsigned long long earlierSoft_;
    unsigned long long hard_;
};

} // namespace dummy_socket
