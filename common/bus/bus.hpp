#pragma once

#include "bus/error.hpp"
#include "bus/message.hpp"

#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace bus
{

// Owns one reference on an sd_bus_slot; releasing it undoes what made it
// (a vtable, a match, an object manager).
class Slot
{
  public:
    Slot() = default;
    static Slot adopt(sd_bus_slot* slot)
    {
        Slot owned;
        owned.slot_ = slot;
        return owned;
    }
    Slot(Slot&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    Slot& operator=(Slot&& other) noexcept
    {
        std::swap(slot_, other.slot_);
        return *this;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { sd_bus_slot_unref(slot_); }

  private:
    sd_bus_slot* slot_ = nullptr;
};

// Owns one reference on an sd_bus connection.
class Bus
{
  public:
    Bus() = default;
    // The process's default bus (the system bus for a system service).
    static Bus openDefault();
    static Bus openSystem();
    // A client connection to the bus at `address` ("unix:path=...").
    static Bus openAddress(const std::string& address);
    // Takes a reference of its own on a connection that somebody else owns.
    static Bus reference(sd_bus* bus);

    Bus(Bus&& other) noexcept
        : bus_(std::exchange(other.bus_, nullptr)), opener_(other.opener_)
    {
    }
    Bus& operator=(Bus&& other) noexcept
    {
        std::swap(bus_, other.bus_);
        std::swap(opener_, other.opener_);
        return *this;
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus();

    sd_bus* get() const noexcept { return bus_; }
    std::string uniqueName() const;

    Message newMethodCall(const std::string& service, const std::string& path,
                          const std::string& interface,
                          const std::string& method);
    // Sends and waits for the reply with the default time-out; an error reply
    // or a failure throws Error with the text "sd_bus_call".
    Message call(Message& call);
    // As call(), dropping the reply; failures name "sd_bus_call noreply".
    void callNoReply(Message& call);
    // Sends without waiting (signals, replies).
    void send(Message& message);

    // The reply time-out of later calls on this connection.
    void setMethodCallTimeout(std::chrono::microseconds timeout);

    // Requests the well-known name with no flags: no queueing, no replacement.
    void requestName(const std::string& name);

    // One processing step; the message it may hand back is dropped.
    // Returns sd_bus_process()'s result (negative on failure).
    int processDiscard();
    // Waits for the next bus event; no time-out when `timeout` is empty.
    void wait(std::optional<std::chrono::microseconds> timeout = std::nullopt);

    void emitPropertiesChanged(const std::string& path,
                               const std::string& interface,
                               const std::vector<std::string>& properties);
    void emitObjectAdded(const std::string& path);
    void emitInterfacesAdded(const std::string& path,
                             const std::vector<std::string>& interfaces);
    void emitInterfacesRemoved(const std::string& path,
                               const std::vector<std::string>& interfaces);

  private:
    Bus(sd_bus* bus, bool opener) : bus_(bus), opener_(opener) {}
    sd_bus* bus_ = nullptr;
    // Only the handle that opened the connection flushes and closes it; a
    // reference just drops its count.
    bool opener_ = true;
};

// The standard org.freedesktop.DBus.ObjectManager at `path`, for as long as
// this object lives.
class ObjectManager
{
  public:
    ObjectManager(Bus& bus, const std::string& path);

  private:
    Slot slot_;
};

// Calls `callback` for every message matching `rule` while this object lives.
// The callback must not throw.
class Match
{
  public:
    using Callback = std::function<void(Message&)>;
    Match(Bus& bus, const std::string& rule, Callback callback);
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

  private:
    static int onMessage(sd_bus_message* message, void* userdata,
                         sd_bus_error* error);
    Callback callback_;
    Slot slot_;
};

// Sees every incoming message before it is dispatched while this object
// lives; a callback returning true has handled the message (replied to it),
// which then goes no further. The callback must not throw.
class Filter
{
  public:
    using Callback = std::function<bool(Message&)>;
    Filter(Bus& bus, Callback callback);
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

  private:
    static int onMessage(sd_bus_message* message, void* userdata,
                         sd_bus_error* error);
    Callback callback_;
    Slot slot_;
};

// Serves the bus until processing fails, then throws Error with the text
// "sd_bus_process discard". Never returns normally.
[[noreturn]] void serveForever(Bus& bus);

} // namespace bus
