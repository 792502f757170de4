#pragma once

#include "bus/server.hpp"
#include "object_store.hpp"

#include <cstdint>

namespace standin
{

// The logging service: "Create" (ssa{ss}) on
// "xyz.openbmc_project.Logging.Create" at "/xyz/openbmc_project/logging"
// makes the entry "/xyz/openbmc_project/logging/entry/<id>" (ids from 1) with
// "xyz.openbmc_project.Logging.Entry": Id u, Timestamp t (ms since the
// epoch), Severity s, Message s, Resolved b (writable), AdditionalData a{ss}.
// A severity other than "xyz.openbmc_project.Logging.Entry.Level.<Level>"
// gets xyz.openbmc_project.Common.Error.InvalidArgument.
class LoggingService
{
  public:
    LoggingService(bus::Bus& bus, ObjectStore& store);

    // The next entry is number 1 again (the entries go with the store).
    void reset();

  private:
    void create(const std::string& message, const std::string& severity,
                const std::map<std::string, std::string>& additionalData);

    ObjectStore& store_;
    uint32_t nextId_ = 1;
    bus::Interface create_;
};

} // namespace standin
