#include "daemon/dummy_socket_server.hpp"

#include "daemon/command_runner.hpp"
#include "daemon/error_report.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>

#include <cerrno>
#include <cstring>

namespace ipmid
{

namespace
{

// The most bytes taken from a client per wake-up.
constexpr size_t receiveChunk = 64 * 1024;

std::system_error systemError(const std::string& what)
{
    return std::system_error(errno, std::generic_category(), what);
}

UniqueFd listenAt(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(address.sun_path))
    {
        throw std::system_error(ENAMETOOLONG, std::generic_category(),
                                "socket path " + path.native());
    }
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);

    UniqueFd listener(
        socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (listener.get() < 0)
    {
        throw systemError("socket");
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        throw systemError("unlink " + path.native());
    }
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address),
             sizeof(address)) != 0)
    {
        throw systemError("bind " + path.native());
    }
    if (listen(listener.get(), SOMAXCONN) != 0)
    {
        throw systemError("listen " + path.native());
    }
    return listener;
}

dummy::Response answer(const dummy::Request& request)
{
    // The system interface is trusted as an Administrator.
    Outcome outcome =
        runCommand(request.netfn, request.cmd, request.data, PRIVILEGE_ADMIN);
    return {
        .netfn = static_cast<uint8_t>(request.netfn | 1),
        .cmd = request.cmd,
        .seq = 0,
        .lun = request.lun,
        .completionCode = outcome.completionCode,
        .data = std::move(outcome.data),
    };
}

} // namespace

// One client connection: request bytes gathered until a frame is complete,
// its response sent in full before the next frame is read.
class DummySocketServer::Session
{
  public:
    Session(DummySocketServer& server, UniqueFd fd)
        : server_(server), fd_(std::move(fd)),
          watch_(server.loop_, fd_.get(), EPOLLIN,
                 [this](uint32_t events) { onReady(events); })
    {
    }

    // Ignores events from now on; the server releases the session later.
    void end() { watch_.stop(); }

  private:
    void onReady(uint32_t events)
    {
        if (!unsent_.empty())
        {
            if (!sendUnsent())
            {
                return;
            }
        }
        else if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0)
        {
            if (!receive())
            {
                return;
            }
        }
        answerReceivedFrames();
    }

    // Takes what the client sent; false when the session is over.
    bool receive()
    {
        received_.erase(received_.begin(), received_.begin() + answered_);
        answered_ = 0;
        const size_t held = received_.size();
        received_.resize(held + receiveChunk);
        ssize_t count = recv(fd_.get(), received_.data() + held, receiveChunk,
                             MSG_DONTWAIT);
        const int error = errno;
        received_.resize(held + (count > 0 ? count : 0));
        if (count > 0 || (count < 0 && error == EAGAIN))
        {
            return true;
        }
        // End of stream (perhaps mid-frame) or a broken connection.
        server_.close(*this);
        return false;
    }

    // Answers complete frames one by one while responses go out at once;
    // a response that cannot go out yet waits for the socket to drain.
    void answerReceivedFrames()
    {
        while (unsent_.empty())
        {
            auto decoded = dummy::decodeRequest(
                std::span<const uint8_t>(received_).subspan(answered_));
            if (!decoded)
            {
                break;
            }
            answered_ += decoded->size;
            if (dummy::isBye(decoded->frame))
            {
                server_.close(*this);
                return;
            }
            unsent_ = dummy::encodeResponse(answer(decoded->frame));
            sentCount_ = 0;
            if (!sendUnsent())
            {
                return;
            }
        }
        watch_.watch(unsent_.empty() ? EPOLLIN : EPOLLOUT);
    }

    // Sends what it can of the response; false when the session is over.
    bool sendUnsent()
    {
        while (sentCount_ < unsent_.size())
        {
            ssize_t count =
                send(fd_.get(), unsent_.data() + sentCount_,
                     unsent_.size() - sentCount_, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count < 0)
            {
                if (errno == EAGAIN)
                {
                    return true;
                }
                server_.close(*this);
                return false;
            }
            sentCount_ += count;
        }
        unsent_.clear();
        return true;
    }

    DummySocketServer& server_;
    UniqueFd fd_;
    IoWatch watch_;
    std::vector<uint8_t> received_;
    // Bytes at the front of received_ whose frames are answered; dropped
    // before more are received.
    size_t answered_ = 0;
    std::vector<uint8_t> unsent_;
    size_t sentCount_ = 0;
};

DummySocketServer::DummySocketServer(EventLoop& loop,
                                     std::filesystem::path path)
    : loop_(loop), path_(std::move(path)), listener_(listenAt(path_)),
      listenerWatch_(loop, listener_.get(), EPOLLIN,
                     [this](uint32_t) { acceptClients(); }),
      releaseEnded_(loop, [this] { ended_.clear(); })
{
}

DummySocketServer::~DummySocketServer()
{
    unlink(path_.c_str());
}

void DummySocketServer::acceptClients()
{
    while (true)
    {
        UniqueFd client(accept4(listener_.get(), nullptr, nullptr,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (client.get() < 0)
        {
            if (errno != EAGAIN && errno != ECONNABORTED)
            {
                reportError(systemError("accept4").what());
            }
            return;
        }
        sessions_.push_back(
            std::make_unique<Session>(*this, std::move(client)));
    }
}

void DummySocketServer::close(Session& session)
{
    session.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
    {
        if (it->get() == &session)
        {
            ended_.splice(ended_.end(), sessions_, it);
            return;
        }
    }
}

} // namespace ipmid
