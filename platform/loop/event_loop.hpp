#pragma once

#include "bus/bus.hpp"

#include <systemd/sd-event.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace loop
{

namespace detail
{
struct SourceRelease
{
    void operator()(sd_event_source* source) const
    {
        sd_event_source_disable_unref(source);
    }
};
using SourceHandle = std::unique_ptr<sd_event_source, SourceRelease>;
} // namespace detail

// The thread's sd-event loop. Every failure of sd-event throws
// std::system_error naming the call.
class EventLoop
{
  public:
    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;
    ~EventLoop();

    sd_event* get() const noexcept { return event_; }

    // Runs until exit is requested; returns the exit code.
    int run();

  private:
    sd_event* event_ = nullptr;
};

// Serves `bus` from the loop while this object lives; the loop ends when the
// bus connection is lost.
class BusAttachment
{
  public:
    BusAttachment(EventLoop& loop, bus::Bus& bus);
    BusAttachment(const BusAttachment&) = delete;
    BusAttachment& operator=(const BusAttachment&) = delete;
    ~BusAttachment();

  private:
    sd_bus* bus_;
};

// Ends the loop with exit code 0 on any of `signals`, which it blocks for
// the whole process so that the loop receives them.
class ExitOnSignals
{
  public:
    ExitOnSignals(EventLoop& loop, std::initializer_list<int> signals);

  private:
    std::vector<detail::SourceHandle> sources_;
};

// Calls back when the file descriptor is ready for the watched events
// (EPOLLIN, EPOLLOUT). The callback must not destroy this watch; a callback
// that throws is reported and its watch switched off.
class IoWatch
{
  public:
    using Callback = std::function<void(uint32_t readyEvents)>;
    IoWatch(EventLoop& loop, int fd, uint32_t events, Callback callback);
    IoWatch(const IoWatch&) = delete;
    IoWatch& operator=(const IoWatch&) = delete;

    // Stops calling back until resume().
    void pause();
    void resume();

  private:
    static int onReady(sd_event_source* source, int fd, uint32_t revents,
                       void* userdata);
    Callback callback_;
    detail::SourceHandle source_;
};

// Calls back once, a given time after each start(); idle until started. The
// clock is set up here, so that starting needs no new file descriptor. A
// callback that throws is reported.
class Timer
{
  public:
    using Callback = std::function<void()>;
    Timer(EventLoop& loop, Callback callback);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Calls back `delay` from now, in place of any pending call.
    void start(std::chrono::microseconds delay);
    // Drops the pending call, if any.
    void stop();

  private:
    static int onTime(sd_event_source* source, uint64_t usec, void* userdata);
    Callback callback_;
    detail::SourceHandle source_;
};

} // namespace loop
