/*
 * Wraps sd-event in RAII owners: EventLoop holds the thread's default loop, BusAttachment serves a
 * bus from it, ExitOnSignals ends it on signals, and IoWatch and Timer turn fd readiness and
 * timeouts into std::function calls. IoWatch and Timer register themselves as the userdata of an
 * sd-event source and come back through a static trampoline into runCallback, so no C++ exception
 * crosses sd-event's C frames. Every sd-* call goes through check, which turns a negative errno
 * result into std::system_error.
 */
#include "loop/event_loop.hpp"

#include "loop/error_report.hpp"

#include <signal.h>
#include <system_error>

#include <cerrno>
#include <exception>
#include <time.h>

namespace loop
{

namespace
{

// Callbacks run under sd-event's C frames, which no exception may cross: a
// failure is reported and the source is switched off.
template <typename Callback>
int runCallback(const Callback& callback)
{
    // Returns 0 on success; the -EIO from a caught std::exception is what makes sd-event disable
    // the dispatching source.
    try
    {
        callback();
        return 0;
    }
    catch (const std::exception& e)
    {
        reportError(std::string("event callback failed: ") + e.what());
        return -EIO;
    }
}

// sd-* calls return a negative errno on failure, so -12 becomes a std::system_error with code 12
// whose text names `call`; a zero or positive result passes through unchanged.
int check(int result, const char* call)
{
    if (result < 0)
    {
        throw std::system_error(-result, std::generic_category(), call);
    }
    return result;
}

} // namespace

EventLoop::EventLoop()
{
    // The reference taken here is dropped in the destructor; if this throws, the destructor never
    // runs.
    check(sd_event_default(&event_), "sd_event_default");
}

EventLoop::~EventLoop()
{
    sd_event_unref(event_);
}

int EventLoop::run()
{
    // A non-negative result is the code the loop was asked to exit with, for example 0 from
    // ExitOnSignals.
    return check(sd_event_loop(event_), "sd_event_loop");
}

BusAttachment::BusAttachment(EventLoop& loop, bus::Bus& bus) : bus_(bus.get())
{
    check(sd_bus_attach_event(bus_, loop.get(), SD_EVENT_PRIORITY_NORMAL),
          "sd_bus_attach_event");
    // Makes the loop exit once this connection is closed, so that losing the bus ends run().
    check(sd_bus_set_exit_on_disconnect(bus_, 1),
          "sd_bus_set_exit_on_disconnect");
}

BusAttachment::~BusAttachment()
{
    sd_bus_detach_event(bus_);
}

ExitOnSignals::ExitOnSignals(EventLoop& loop,
                             std::initializer_list<int> signals)
{
    // Signals are blocked before any signal source is added, because sd-event reads them from a
    // signalfd, which only sees blocked signals. An empty list blocks nothing and adds no source.
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : signals)
    {
        sigaddset(&mask, signal);
    }
    if (sigprocmask(SIG_BLOCK, &mask, nullptr) != 0)
    {
        // sigprocmask reports failure through errno rather than a negative return, so check cannot
        // be used here.
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    for (int signal : signals)
    {
        sd_event_source* source = nullptr;
        // Without a handler sd-event ends the loop with the userdata as code.
        check(
            sd_event_add_signal(loop.get(), &source, signal, nullptr, nullptr),
            "sd_event_add_signal");
        // The handles disable and release each source when this object dies; the process signal
        // mask is left as it is.
        sources_.emplace_back(source);
    }
}

IoWatch::IoWatch(EventLoop& loop, int fd, uint32_t events, Callback callback)
    : callback_(std::move(callback))
{
    sd_event_source* source = nullptr;
    // `this` is the userdata, so the watch must not move; deleting the copy operations also
    // suppresses the implicit move ones.
    check(sd_event_add_io(loop.get(), &source, fd, events, &IoWatch::onReady,
                          this),
          "sd_event_add_io");
    // Ownership is taken only after a successful add; on failure check throws first and no handle
    // is stored.
    source_.reset(source);
}

void IoWatch::pause()
{
    check(sd_event_source_set_enabled(source_.get(), SD_EVENT_OFF),
          "sd_event_source_set_enabled");
}

void IoWatch::resume()
{
    check(sd_event_source_set_enabled(source_.get(), SD_EVENT_ON),
          "sd_event_source_set_enabled");
}

int IoWatch::onReady(sd_event_source*, int, uint32_t revents, void* userdata)
{
    auto* self = static_cast<IoWatch*>(userdata);
    return runCallback([&] { self->callback_(revents); });
}

Timer::Timer(EventLoop& loop, Callback callback)
    : callback_(std::move(callback))
{
    sd_event_source* source = nullptr;
    check(sd_event_add_time_relative(loop.get(), &source, CLOCK_MONOTONIC, 0, 0,
                                     &Timer::onTime, this),
          "sd_event_add_time_relative");
    source_.reset(source);
    stop();
}

// Setting the time first and then enabling with ONESHOT replaces any pending expiry. For example,
// 1500 ms becomes 1500000 µs from now.
void Timer::start(std::chrono::microseconds delay)
{
    check(sd_event_source_set_time_relative(
              source_.get(), static_cast<uint64_t>(delay.count())),
          "sd_event_source_set_time_relative");
    // ONESHOT lets sd-event switch the source off after one dispatch, so each start() yields at
    // most one call.
    check(sd_event_source_set_enabled(source_.get(), SD_EVENT_ONESHOT),
          "sd_event_source_set_enabled");
}

void Timer::stop()
{
    check(sd_event_source_set_enabled(source_.get(), SD_EVENT_OFF),
          "sd_event_source_set_enabled");
}

int Timer::onTime(sd_event_source*, uint64_t, void* userdata)
{
    auto* self = static_cast<Timer*>(userdata);
    // A failure is reported; the timer stays usable.
    runCallback([&] { self->callback_(); });
    // Returning 0 even after a failure keeps sd-event from disabling the source, so a later
    // start() still works.
    return 0;
}

} // namespace loop
