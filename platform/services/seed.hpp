#pragma once

#include "object_store.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin
{

// What the stand-in services start with, and return to on Reset.
struct Seed
{
    // Settings objects and the chassis state object.
    Objects objects;
    // Units that StartUnit knows.
    std::vector<std::string> units;
};

// A seed from its JSON form:
//   {"settings": {path: {interface: {property: {"type": sig, "value": v}}}},
//    "chassis": {property: {"type": sig, "value": v}},
//    "units": [unit, ...]}
// Every member is optional: no settings objects; the chassis powered on
// ("CurrentPowerState" "xyz.openbmc_project.State.Chassis.PowerState.On");
// the units ["obmc-chassis-hard-poweroff@0.target"]. Throws
// std::invalid_argument naming the first item that is wrong.
Seed parseSeed(const nlohmann::json& json);

// parseSeed() of a file; throws std::runtime_error when it cannot be read or
// is no JSON, std::invalid_argument as parseSeed().
Seed loadSeed(const std::filesystem::path& file);

} // namespace standin
