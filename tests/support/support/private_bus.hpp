#pragma once

#include "bus/bus.hpp"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testing_support
{

// A dbus-daemon of its own for one test: permissive policy, listening on a
// socket in a temporary directory; stopped and removed on destruction.
class PrivateBusDaemon
{
  public:
    PrivateBusDaemon();
    PrivateBusDaemon(const PrivateBusDaemon&) = delete;
    PrivateBusDaemon& operator=(const PrivateBusDaemon&) = delete;
    ~PrivateBusDaemon();

    const std::string& address() const noexcept { return address_; }
    bus::Bus connect() const { return bus::Bus::openAddress(address_); }

  private:
    std::filesystem::path directory_;
    pid_t pid_ = -1;
    std::string address_;
};

// Serves one bus connection on a thread of its own: `setup` runs there first
// and returns whatever must live while serving (server objects); serving
// stops and that is destroyed when this object is.
class ServingThread
{
  public:
    using Setup = std::function<std::shared_ptr<void>(bus::Bus&)>;
    ServingThread(const std::string& address, Setup setup);
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;
    ~ServingThread();

    // The unique name of the serving connection.
    const std::string& name() const noexcept { return name_; }

  private:
    std::atomic<bool> stop_{false};
    std::string name_;
    std::thread thread_;
};

// Polls `condition` until it holds or `deadline` passes; returns its last
// value.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

// As waitUntil, processing `bus` between polls so its matches run.
bool waitUntil(bus::Bus& bus, const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

} // namespace testing_support
