#pragma once

#include "core/dummy_wire.hpp"
#include "daemon/event_loop.hpp"
#include "daemon/unique_fd.hpp"

#include <system_error>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ipmid
{

constexpr auto dummySocketPath = "/tmp/.ipmi_dummy";

// The entry point of ipmitool's "-I dummy" interface: a Unix stream socket
// whose clients send request frames and get one response frame each, in
// order, with Administrator privilege; the "bye" request ends a client's
// session. Clients are served side by side, so one that stalls mid-frame
// holds up nobody else; one that disconnects or sends garbage only loses its
// own session.
//
// Under floods the rest of the daemon stays served: clients are accepted and
// served a bounded batch per wake-up, an ended session gives back its
// descriptor and memory at once, a session holds only the bytes it has not
// answered yet, and when no descriptor is left for a new client the server
// stops accepting (reported once) until one is free again.
class DummySocketServer
{
  public:
    // Listens at `path`, replacing a socket left there by an earlier run.
    // Throws std::system_error when it cannot.
    DummySocketServer(EventLoop& loop, std::filesystem::path path);
    DummySocketServer(const DummySocketServer&) = delete;
    DummySocketServer& operator=(const DummySocketServer&) = delete;
    // Stops listening and removes the socket file.
    ~DummySocketServer();

  private:
    class Session;

    void acceptClients();
    void serveReadySessions();
    void endSession(int fd);
    void pauseAccepting(const std::system_error& failure);
    void resumeAccepting();

    std::filesystem::path path_;
    UniqueFd listener_;
    // The epoll set of the sessions' sockets.
    UniqueFd sessionPoll_;
    // Declared before the watches, whose callbacks use them.
    std::unordered_map<int, std::unique_ptr<Session>> sessions_;
    std::vector<uint8_t> receiveBuffer_;
    IoWatch listenerWatch_;
    IoWatch sessionsWatch_;
    Timer acceptRetry_;
    bool accepting_ = true;
    // Set from the report of a failing accept until the backlog is drained.
    bool shortageReported_ = false;
    std::chrono::milliseconds retryDelay_;
};

} // namespace ipmid
