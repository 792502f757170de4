#pragma once

#include "core/dummy_wire.hpp"
#include "daemon/event_loop.hpp"
#include "daemon/unique_fd.hpp"

#include <filesystem>
#include <list>
#include <memory>

namespace ipmid
{

constexpr auto dummySocketPath = "/tmp/.ipmi_dummy";

// The entry point of ipmitool's "-I dummy" interface: a Unix stream socket
// whose clients send request frames and get one response frame each, in
// order, with Administrator privilege; the "bye" request ends a client's
// session. Clients are served side by side, so one that stalls mid-frame
// holds up nobody else; one that disconnects or sends garbage only loses its
// own session.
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
    void close(Session& session);

    EventLoop& loop_;
    std::filesystem::path path_;
    UniqueFd listener_;
    IoWatch listenerWatch_;
    std::list<std::unique_ptr<Session>> sessions_;
    // Sessions that ended inside their own callback; released afterwards.
    std::list<std::unique_ptr<Session>> ended_;
    AfterEachIteration releaseEnded_;
};

} // namespace ipmid
