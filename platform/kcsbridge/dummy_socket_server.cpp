#include "kcsbridge/dummy_socket_server.hpp"

#include "logging/journal.hpp"
#include "loop/error_report.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

namespace kcsbridge
{

namespace
{

// The most bytes taken from a client per wake-up.
constexpr size_t receiveChunk = 64 * 1024;
// The most clients accepted, and sessions served, per wake-up, so that the
// bus and the listener get their turns in a flood.
constexpr size_t batchSize = 64;
// Accepting is retried this long after a failure, doubling up to the last,
// unless a session ends first and frees a descriptor.
constexpr std::chrono::milliseconds firstRetryDelay{10};
constexpr std::chrono::milliseconds lastRetryDelay{1000};
// ipmitool probes for a DCMI group extension first; the BMC has none.
constexpr uint8_t probeNetfn = 0x2C;
constexpr uint8_t invalidCommand = 0xC1;

using loop::UniqueFd;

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

UniqueFd createPoll()
{
    UniqueFd poll(epoll_create1(EPOLL_CLOEXEC));
    if (poll.get() < 0)
    {
        throw systemError("epoll_create1");
    }
    return poll;
}

} // namespace

// One client connection, registered in the server's epoll set while it
// lives: request bytes gathered until a frame is complete, the frame handed
// to the IPMI daemon, and its response sent in full before the next frame is
// taken. While the daemon has the request, only a hang-up is watched.
class DummySocketServer::Session
{
  public:
    // Throws std::system_error when the socket cannot join the epoll set.
    Session(DummySocketServer& server, UniqueFd fd)
        : server_(server), fd_(std::move(fd))
    {
        control(EPOLL_CTL_ADD, EPOLLIN);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        epoll_ctl(server_.sessionPoll_.get(), EPOLL_CTL_DEL, fd_.get(),
                  nullptr);
    }

    // Serves what the socket is ready for, receiving through `buffer`;
    // false once the session is over (the client left or said "bye", or the
    // connection broke).
    bool serve(uint32_t events, std::span<uint8_t> buffer)
    {
        if (waiting_)
        {
            return (events & (EPOLLHUP | EPOLLERR)) == 0;
        }
        if (!unsent_.empty())
        {
            if (!sendUnsent())
            {
                return false;
            }
        }
        else if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0)
        {
            if (!receive(buffer))
            {
                return false;
            }
        }
        return goOn();
    }

    // Sends the daemon's answer to the waiting request and goes on with
    // the frames that came with it; false once the session is over.
    bool answer(sd_bus_message* reply)
    {
        waiting_ = false;
        unsent_ = dummy::encodeResponse(
            HostForwarder::responseTo(pendingRequest_, reply));
        sentCount_ = 0;
        release(pendingRequest_.data);
        return sendUnsent() && goOn();
    }

  private:
    static int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto* self = static_cast<Session*>(userdata);
        // The session may end in there; sd-bus keeps the slot until return.
        self->server_.answered(self->fd_.get(), reply);
        return 0;
    }

    bool goOn()
    {
        if (!answerReceivedFrames())
        {
            return false;
        }
        // While the daemon has the request, only a hang-up is watched.
        uint32_t wanted = 0;
        if (!waiting_)
        {
            wanted = unsent_.empty() ? EPOLLIN : EPOLLOUT;
        }
        if (wanted != watched_)
        {
            control(EPOLL_CTL_MOD, wanted);
        }
        return true;
    }

    void control(int operation, uint32_t events)
    {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd_.get();
        if (epoll_ctl(server_.sessionPoll_.get(), operation, fd_.get(),
                      &event) != 0)
        {
            throw systemError("epoll_ctl");
        }
        watched_ = events;
    }

    // Takes what the client sent, keeping only the bytes that arrived;
    // false when the session is over.
    bool receive(std::span<uint8_t> buffer)
    {
        const ssize_t count =
            recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count > 0)
        {
            received_.insert(received_.end(), buffer.begin(),
                             buffer.begin() + count);
            return true;
        }
        // End of stream (perhaps mid-frame) or a broken connection.
        return count < 0 && (errno == EAGAIN || errno == EINTR);
    }

    // Takes complete frames one by one while their responses go out at
    // once: the probe is refused here, any other request goes to the daemon
    // and the next frame waits for its answer. False when the session is
    // over.
    bool answerReceivedFrames()
    {
        size_t taken = 0;
        while (unsent_.empty() && !waiting_)
        {
            auto decoded = dummy::decodeRequest(
                std::span<const uint8_t>(received_).subspan(taken));
            if (!decoded)
            {
                break;
            }
            taken += decoded->size;
            if (dummy::isBye(decoded->frame))
            {
                return false;
            }
            if (decoded->frame.netfn == probeNetfn)
            {
                unsent_ = dummy::encodeResponse(
                    dummy::errorResponse(decoded->frame, invalidCommand));
                sentCount_ = 0;
                if (!sendUnsent())
                {
                    return false;
                }
                continue;
            }
            pendingRequest_ = std::move(decoded->frame);
            pendingCall_ = server_.forwarder_.forward(pendingRequest_,
                                                      &Session::onReply, this);
            waiting_ = true;
        }
        if (taken == received_.size())
        {
            release(received_);
        }
        else
        {
            received_.erase(received_.begin(), received_.begin() + taken);
        }
        return true;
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
                return errno == EAGAIN || errno == EINTR;
            }
            sentCount_ += count;
        }
        release(unsent_);
        return true;
    }

    // An idle session keeps no buffer.
    static void release(std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t>().swap(bytes);
    }

    DummySocketServer& server_;
    UniqueFd fd_;
    uint32_t watched_ = 0;
    std::vector<uint8_t> received_;
    std::vector<uint8_t> unsent_;
    size_t sentCount_ = 0;
    // The request the daemon has, while `waiting_`; released on destruction,
    // so that an answer for a session that has ended is never delivered.
    bool waiting_ = false;
    dummy::Request pendingRequest_;
    bus::Slot pendingCall_;
};

DummySocketServer::DummySocketServer(loop::EventLoop& loop,
                                     std::filesystem::path path,
                                     HostForwarder& forwarder)
    : path_(std::move(path)), forwarder_(forwarder), listener_(listenAt(path_)),
      sessionPoll_(createPoll()), receiveBuffer_(receiveChunk),
      listenerWatch_(loop, listener_.get(), EPOLLIN,
                     [this](uint32_t) { acceptClients(); }),
      sessionsWatch_(loop, sessionPoll_.get(), EPOLLIN,
                     [this](uint32_t) { serveReadySessions(); }),
      acceptRetry_(loop, [this] { resumeAccepting(); }),
      retryDelay_(firstRetryDelay)
{
}

DummySocketServer::~DummySocketServer()
{
    unlink(path_.c_str());
}

void DummySocketServer::acceptClients()
{
    for (size_t i = 0; i < batchSize; ++i)
    {
        UniqueFd client(accept4(listener_.get(), nullptr, nullptr,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (client.get() < 0)
        {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
            {
                if (shortageReported_)
                {
                    logging::log(logging::Priority::info,
                                 "accepting ipmitool clients again");
                    shortageReported_ = false;
                    retryDelay_ = firstRetryDelay;
                }
                return;
            }
            if (error == ECONNABORTED || error == EINTR)
            {
                continue; // that client is gone; the next may be waiting
            }
            pauseAccepting(
                std::system_error(error, std::generic_category(), "accept4"));
            return;
        }
        const int fd = client.get();
        try
        {
            sessions_.emplace(
                fd, std::make_unique<Session>(*this, std::move(client)));
        }
        catch (const std::system_error& e)
        {
            pauseAccepting(e);
            return;
        }
    }
}

void DummySocketServer::serveReadySessions()
{
    std::array<epoll_event, batchSize> ready;
    const int count =
        epoll_wait(sessionPoll_.get(), ready.data(), ready.size(), 0);
    if (count < 0)
    {
        if (errno == EINTR)
        {
            return;
        }
        throw systemError("epoll_wait");
    }
    // Each socket appears once per batch, and only its own session ends
    // while it is served.
    for (int i = 0; i < count; ++i)
    {
        const int fd = ready[i].data.fd;
        bool goesOn = false;
        try
        {
            goesOn = sessions_.at(fd)->serve(ready[i].events, receiveBuffer_);
        }
        catch (const std::exception& e)
        {
            loop::reportError(std::string("ipmitool client session ended: ") +
                              e.what());
        }
        if (!goesOn)
        {
            endSession(fd);
        }
    }
}

void DummySocketServer::answered(int fd, sd_bus_message* reply)
{
    bool goesOn = false;
    try
    {
        goesOn = sessions_.at(fd)->answer(reply);
    }
    catch (const std::exception& e)
    {
        loop::reportError(std::string("ipmitool client session ended: ") +
                          e.what());
    }
    if (!goesOn)
    {
        endSession(fd);
    }
}

void DummySocketServer::endSession(int fd)
{
    sessions_.erase(fd);
    // A descriptor is free now.
    resumeAccepting();
}

void DummySocketServer::pauseAccepting(const std::system_error& failure)
{
    listenerWatch_.pause();
    accepting_ = false;
    if (!shortageReported_)
    {
        loop::reportError(
            std::string("not accepting ipmitool clients for now: ") +
            failure.what());
        shortageReported_ = true;
    }
    acceptRetry_.start(retryDelay_);
    retryDelay_ = std::min(retryDelay_ * 2, lastRetryDelay);
}

void DummySocketServer::resumeAccepting()
{
    if (!accepting_)
    {
        acceptRetry_.stop();
        listenerWatch_.resume();
        accepting_ = true;
    }
}

} // namespace kcsbridge
