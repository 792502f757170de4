#include "settings_clients.hpp"

#include "support/command.hpp"

#include <algorithm>
#include <stdexcept>

namespace oem_sandbox
{

namespace
{

using testing_support::busctlJson;
using testing_support::runCommand;

// busctl --system with `args`, for calls without a result.
void busctl(std::vector<std::string> args)
{
    // The busctl command and the system bus come first, so callers pass only the verb and its
    // operands.
    args.insert(args.begin(), {"busctl", "--system"});
    const auto result = runCommand(args);
    // A non-zero exit becomes an exception that carries busctl's standard error, so a test fails
    // at the call instead of running on against settings it did not change.
    if (result.status != 0)
    {
        throw std::runtime_error("busctl failed: " + result.err);
    }
}

std::vector<std::string> controlCall(const std::string& member,
                                     const std::string& signature)
{
    // Every control method is called on the settings service's name at the test control path; the
    // signature given here must match the operands that the caller appends next.
    return {"call",
            "xyz.openbmc_project.Settings",
            "/xyz/openbmc_project/test/control",
            "xyz.openbmc_project.Test.Control",
            member,
            signature};
}

} // namespace

void setSetting(const std::string& path, const std::string& interface,
                const std::string& property, const std::string& type,
                const std::string& value)
{
    auto args = controlCall("SetProperty", "ossv");
    args.insert(args.end(), {path, interface, property, type, value});
    busctl(args);
}

void removeSetting(const std::string& path, const std::string& interface,
                   const std::string& property)
{
    auto args = controlCall("RemoveProperty", "oss");
    args.insert(args.end(), {path, interface, property});
    busctl(args);
}

void injectEnumeration(const std::string& interface,
                       const std::string& property,
                       const std::vector<std::string>& values)
{
    auto args = controlCall("InjectEnumeration", "ssas");
    // busctl takes an array as its element count followed by the elements: values {"A", "B"} give
    // the operands interface, property, "2", "A", "B" for the "ssas" signature.
    args.insert(args.end(),
                {interface, property, std::to_string(values.size())});
    args.insert(args.end(), values.begin(), values.end());
    busctl(args);
}

nlohmann::json setting(const std::string& path, const std::string& interface,
                       const std::string& property)
{
    return busctlJson({"get-property", "xyz.openbmc_project.Settings", path,
                       interface, property})["data"];
}

void writeSetting(const std::string& path, const std::string& interface,
                  const std::string& property, const std::string& type,
                  const std::string& value)
{
    busctl({"set-property", "xyz.openbmc_project.Settings", path, interface,
            property, type, value});
}

void injectDelay(const std::string& interface, const std::string& member,
                 std::chrono::milliseconds delay, uint32_t count)
{
    auto args = controlCall("InjectDelay", "ssuu");
    // The delay crosses the bus as a count of milliseconds in a "u": seconds(27) becomes "27000".
    args.insert(args.end(), {interface, member, std::to_string(delay.count()),
                             std::to_string(count)});
    busctl(args);
}

std::vector<ReceivedCall> callsFrom(size_t first)
{
    auto calls = receivedCalls();
    // std::min caps the erase at the list's size, so a `first` past the end gives an empty list:
    // with 5 recorded calls and first 7, all 5 are erased.
    calls.erase(calls.begin(),
                calls.begin() +
                    static_cast<std::ptrdiff_t>(std::min(first, calls.size())));
    return calls;
}

std::vector<std::string> membersOf(const std::vector<ReceivedCall>& calls)
{
    std::vector<std::string> members;
    for (const auto& call : calls)
    {
        members.push_back(call.member);
    }
    return members;
}

std::vector<nlohmann::json> argumentsOf(const std::vector<ReceivedCall>& calls,
                                        const std::string& member)
{
    std::vector<nlohmann::json> arguments;
    for (const auto& call : calls)
    {
        if (call.member == member)
        {
            // nlohmann::json::parse throws if a recorded argument text is not valid JSON, which
            // fails the test.
            arguments.push_back(nlohmann::json::parse(call.argumentsJson));
        }
    }
    return arguments;
}

std::string chassisPowerState()
{
    // busctlJson's "data" field converts to std::string here, so the value must be a JSON string.
    return busctlJson({"get-property", "xyz.openbmc_project.State.Chassis",
                       "/xyz/openbmc_project/state/chassis0",
                       "xyz.openbmc_project.State.Chassis",
                       "CurrentPowerState"})["data"];
}

} // namespace oem_sandbox
