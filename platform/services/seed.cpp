/*
 * Turns the seed's JSON into a Seed: settings objects owned by the settings service, one chassis
 * state object, and the units that StartUnit accepts. Each level is checked to be a JSON object
 * before its items are read. Properties are typed through valueFromJson and marked writable. Paths
 * and names go through ObjectStore::validate, so a bad seed fails while loading rather than when
 * the store is reset. Item errors are rethrown as std::invalid_argument, with the place of the
 * item in front; loadSeed adds reading and parsing the file, which fail as std::runtime_error.
 */
#include "seed.hpp"

#include "names.hpp"

#include <fstream>
#include <stdexcept>

namespace standin
{

namespace
{

// Returns its argument unchanged so callers can iterate it directly; `where` only labels the
// error.
const nlohmann::json& objectAt(const nlohmann::json& json,
                               const std::string& where)
{
    if (!json.is_object())
    {
        throw std::invalid_argument(where + ": expected a JSON object");
    }
    return json;
}

Properties parseProperties(const nlohmann::json& json, const std::string& where)
{
    Properties properties;
    for (const auto& [name, typed] : objectAt(json, where).items())
    {
        try
        {
            // A type or value error comes back prefixed with its place and property name, for
            // example "/a xyz.X Enabled: " followed by the original message.
            properties.emplace(name, Property{valueFromJson(typed), true});
        }
        catch (const std::invalid_argument& e)
        {
            throw std::invalid_argument(where + " " + name + ": " + e.what());
        }
    }
    return properties;
}

// Checks the names with the store's rules so that a bad seed fails at start.
void checkNames(const std::string& path, const Interfaces& interfaces)
{
    try
    {
        ObjectStore::validate(path, interfaces);
    }
    catch (const bus::Error& e)
    {
        // Only the message is kept, so every bad item reaches parseSeed's caller as the same
        // exception type.
        throw std::invalid_argument(e.message());
    }
}

} // namespace

Seed parseSeed(const nlohmann::json& json)
{
    // Called only for its check: even an empty seed must be an object, and "{}" gives no settings
    // objects, the chassis on and the default unit.
    objectAt(json, "seed");
    Seed seed;
    if (json.contains("settings"))
    {
        for (const auto& [path, interfaces] :
             objectAt(json.at("settings"), "settings").items())
        {
            ObjectState object{service::settings, {}};
            for (const auto& [name, properties] :
                 objectAt(interfaces, path).items())
            {
                object.interfaces.emplace(
                    name, parseProperties(properties, path + " " + name));
            }
            checkNames(path, object.interfaces);
            seed.objects.emplace(path, std::move(object));
        }
    }

    // A given "chassis" replaces this default as a whole, so a chassis member without
    // CurrentPowerState leaves the object without that property.
    Properties chassis{
        {chassisPowerState, Property{std::string(chassisPowerOn), true}}};
    if (json.contains("chassis"))
    {
        chassis = parseProperties(json.at("chassis"), "chassis");
        checkNames(path::chassis, {{interface::chassis, chassis}});
    }
    // insert_or_assign lets the chassis object replace any settings object that was seeded at the
    // same path.
    seed.objects.insert_or_assign(
        path::chassis,
        ObjectState{service::chassis, {{interface::chassis, chassis}}});

    seed.units = {hardPowerOffTarget};
    if (json.contains("units"))
    {
        const auto& units = json.at("units");
        if (!units.is_array())
        {
            throw std::invalid_argument("units: expected a JSON array");
        }
        // Given units replace the default list, so "units": [] leaves StartUnit knowing no unit at
        // all.
        seed.units.clear();
        for (const auto& unit : units)
        {
            if (!unit.is_string())
            {
                throw std::invalid_argument("units: expected unit names, got " +
                                            unit.dump());
            }
            seed.units.push_back(unit.get<std::string>());
        }
    }
    return seed;
}

Seed loadSeed(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream)
    {
        throw std::runtime_error("cannot read seed " + file.string());
    }
    nlohmann::json json;
    try
    {
        json = nlohmann::json::parse(stream);
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw std::runtime_error("seed " + file.string() + ": " + e.what());
    }
    return parseSeed(json);
}

} // namespace standin
