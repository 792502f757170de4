/*
 * Sends IPMI requests to the execute method of xyz.openbmc_project.Ipmi.Server in three ways, for
 * tests. One ipmiExecute goes through busctl on the system bus and can pass a privilege option.
 * The other builds the call with sd-bus on a given connection and sends no options. Both unpack
 * the reply struct of netfn, lun, cmd, cc and data. ipmitoolRaw runs ipmitool with the dummy
 * interface and recovers cc from its exit status or stderr.
 */
#include "support/ipmi_clients.hpp"

#include "bus/error.hpp"
#include "support/command.hpp"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace testing_support
{

namespace
{

std::string hexByte(uint8_t value)
{
    char text[8];
    // Two lowercase hex digits after 0x, e.g. 10 becomes "0x0a"; the 8-byte buffer fits those 4
    // characters and the terminator.
    std::snprintf(text, sizeof(text), "0x%02x", value);
    return text;
}

} // namespace

ExecuteReply ipmiExecute(uint8_t netfn, uint8_t lun, uint8_t cmd,
                         const Bytes& data, std::optional<int> privilege)
{
    // busctl takes the signature and then every argument as text, with the ay given as a count
    // followed by each byte, e.g. netfn 6, lun 0, cmd 1 and data {0x20} give "6 0 1 1 32".
    std::vector<std::string> args{"call",
                                  "xyz.openbmc_project.Ipmi.Host",
                                  "/xyz/openbmc_project/Ipmi",
                                  "xyz.openbmc_project.Ipmi.Server",
                                  "execute",
                                  "yyyaya{sv}",
                                  std::to_string(netfn),
                                  std::to_string(lun),
                                  std::to_string(cmd),
                                  std::to_string(data.size())};
    for (uint8_t byte : data)
    {
        args.push_back(std::to_string(byte));
    }
    // The a{sv} is a count of entries followed by each key, its variant type and its value: either
    // one "privilege" entry of type i or none at all.
    if (privilege)
    {
        args.insert(args.end(),
                    {"1", "privilege", "i", std::to_string(*privilege)});
    }
    else
    {
        args.push_back("0");
    }
    // One struct, as the BMC's daemon replies.
    const auto reply = busctlJson(args);
    // busctl --json=short reports the reply's signature under type and its values under data; the
    // struct is data[0], whose fields are netfn, lun, cmd, cc and the byte array.
    if (reply["type"] != "(yyyyay)")
    {
        throw std::runtime_error("execute replied " + reply.dump());
    }
    const auto& fields = reply["data"][0];
    return {fields[0], fields[1], fields[2], fields[3], fields[4].get<Bytes>()};
}

ExecuteReply ipmiExecute(bus::Bus& bus, uint8_t netfn, uint8_t lun, uint8_t cmd,
                         const Bytes& data)
{
    auto call = bus.newMethodCall("xyz.openbmc_project.Ipmi.Host",
                                  "/xyz/openbmc_project/Ipmi",
                                  "xyz.openbmc_project.Ipmi.Server", "execute");
    // call.append adds the three bytes and the byte array; the empty a{sv} is appended with raw
    // sd-bus since it has no entries to pass.
    call.append(netfn, lun, cmd, data);
    // No options: the system interface.
    if (int r = sd_bus_message_append(call.get(), "a{sv}", 0); r < 0)
    {
        throw bus::Error("sd_bus_message_append", r);
    }
    auto reply = bus.call(call);
    if (reply.signature() != "(yyyyay)")
    {
        throw std::runtime_error("execute replied " + reply.signature());
    }
    ExecuteReply result{};
    const void* bytes = nullptr;
    size_t size = 0;
    // The reply is read in signature order: enter the struct, read the four bytes, then read the
    // array.
    if (int r = sd_bus_message_enter_container(reply.get(), 'r', "yyyyay");
        r < 0)
    {
        throw bus::Error("sd_bus_message_enter_container", r);
    }
    if (int r = sd_bus_message_read(reply.get(), "yyyy", &result.netfn,
                                    &result.lun, &result.cmd, &result.cc);
        r < 0)
    {
        throw bus::Error("sd_bus_message_read", r);
    }
    if (int r = sd_bus_message_read_array(reply.get(), 'y', &bytes, &size);
        r < 0)
    {
        throw bus::Error("sd_bus_message_read_array", r);
    }
    // The array pointer refers into the reply message, so the bytes are copied out before reply is
    // released.
    const auto* first = static_cast<const uint8_t*>(bytes);
    result.data.assign(first, first + size);
    return result;
}

IpmitoolResult ipmitoolRaw(uint8_t netfn, uint8_t cmd, const Bytes& data)
{
    std::vector<std::string> argv{"ipmitool", "-I",           "dummy",
                                  "raw",      hexByte(netfn), hexByte(cmd)};
    for (uint8_t byte : data)
    {
        argv.push_back(hexByte(byte));
    }
    const auto result = runCommand(argv);
    IpmitoolResult parsed{result.status, std::nullopt, {}, result.err};
    // Exit status 0 means cc 0x00, and stdout holds the response bytes as hex words, e.g. " 0a 1f"
    // gives {0x0a, 0x1f}.
    if (result.status == 0)
    {
        parsed.cc = 0x00;
        std::istringstream words(result.out);
        for (std::string word; words >> word;)
        {
            parsed.data.push_back(
                static_cast<uint8_t>(std::stoi(word, nullptr, 16)));
        }
        return parsed;
    }
    std::smatch code;
    // On failure, cc is taken from "rsp=0x.." in stderr when present, e.g. "rsp=0xc1" gives 0xc1;
    // otherwise cc stays empty and only the status and stderr are reported.
    if (std::regex_search(result.err, code, std::regex("rsp=0x([0-9a-f]{2})")))
    {
        parsed.cc = static_cast<uint8_t>(std::stoi(code[1], nullptr, 16));
    }
    return parsed;
}

} // namespace testing_support
