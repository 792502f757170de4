/*
 * Converts a message body to JSON by walking it with sd-bus's peek, enter and exit calls, guided
 * only by the type signatures found in the message. Reader::readAll reads siblings until the end
 * of the current container, and readNext recurses into arrays, dicts, variants and structs, always
 * pairing each enter with an exit. renderArguments rewinds before and after reading, so callers
 * may render a message and still read it themselves.
 */
#include "message_json.hpp"

#include <systemd/sd-bus.h>

#include <string>

namespace standin
{

namespace
{

class Reader
{
  public:
    explicit Reader(sd_bus_message* message) : message_(message) {}

    // Every remaining value of the current container.
    nlohmann::ordered_json readAll()
    {
        auto values = nlohmann::ordered_json::array();
        char type = 0;
        const char* contents = nullptr;
        // Peek returns 0 at the end of the current container, which ends the loop. Contents is
        // null for basic types, so an empty string is passed on.
        while (bus::check(sd_bus_message_peek_type(message_, &type, &contents),
                          "sd_bus_message_peek_type") > 0)
        {
            values.push_back(readNext(type, contents ? contents : ""));
        }
        return values;
    }

  private:
    nlohmann::ordered_json readNext(char type, const std::string& contents)
    {
        switch (type)
        {
        case SD_BUS_TYPE_ARRAY:
            // A dict's element signature starts with '{', for example "{sv}" for a{sv}; any other
            // array becomes a JSON array.
            return contents.starts_with('{') ? readDict(contents)
                                             : readArray(contents);
        case SD_BUS_TYPE_VARIANT:
        {
            enter(type, contents);
            auto data = readAll();
            exit();
            // A variant holds exactly one value: a variant of "s" carrying "x" yields
            // {"type":"s","data":"x"}.
            return {{"type", contents}, {"data", data.at(0)}};
        }
        case SD_BUS_TYPE_STRUCT:
        {
            enter(type, contents);
            auto fields = readAll();
            exit();
            return fields;
        }
        default:
            return readBasic(type);
        }
    }

    nlohmann::ordered_json readArray(const std::string& contents)
    {
        enter(SD_BUS_TYPE_ARRAY, contents);
        auto elements = readAll();
        exit();
        return elements;
    }

    nlohmann::ordered_json readDict(const std::string& contents)
    {
        // Strips the braces so that "{sv}" gives "sv", the signature needed to enter each dict
        // entry.
        const auto entry = contents.substr(1, contents.size() - 2);
        enter(SD_BUS_TYPE_ARRAY, contents);
        auto dict = nlohmann::ordered_json::object();
        // Entering returns 0 when no entries remain, which ends the loop before the outer exit.
        while (bus::check(sd_bus_message_enter_container(
                              message_, SD_BUS_TYPE_DICT_ENTRY, entry.c_str()),
                          "sd_bus_message_enter_container") > 0)
        {
            auto pair = readAll();
            exit();
            // A repeated key keeps its first position and takes the last value.
            dict[keyText(pair.at(0))] = pair.at(1);
        }
        exit();
        return dict;
    }

    static std::string keyText(const nlohmann::ordered_json& key)
    {
        // Non-string keys use their JSON text, so an integer key 5 becomes "5".
        return key.is_string() ? key.get<std::string>() : key.dump();
    }

    nlohmann::ordered_json readBasic(char type)
    {
        // sd_bus_message_read_basic writes into whichever member matches the type; a D-Bus boolean
        // is read as an int. The {} zero-initialises the value.
        union
        {
            int boolean;
            uint8_t byte;
            int16_t int16;
            uint16_t uint16;
            int32_t int32;
            uint32_t uint32;
            int64_t int64;
            uint64_t uint64;
            double real;
            const char* text;
        } value{};
        bus::check(sd_bus_message_read_basic(message_, type, &value),
                   "sd_bus_message_read_basic");
        switch (type)
        {
        case SD_BUS_TYPE_BOOLEAN:
            return value.boolean != 0;
        case SD_BUS_TYPE_BYTE:
            return value.byte;
        case SD_BUS_TYPE_INT16:
            return value.int16;
        case SD_BUS_TYPE_UINT16:
            return value.uint16;
        case SD_BUS_TYPE_INT32:
        // For a Unix fd, this is the descriptor number as received in this process.
        case SD_BUS_TYPE_UNIX_FD:
            return value.int32;
        case SD_BUS_TYPE_UINT32:
            return value.uint32;
        case SD_BUS_TYPE_INT64:
            return value.int64;
        case SD_BUS_TYPE_UINT64:
            return value.uint64;
        case SD_BUS_TYPE_DOUBLE:
            return value.real;
        default:
            // string, object path, signature
            return value.text;
        }
    }

    void enter(char type, const std::string& contents)
    {
        bus::check(
            sd_bus_message_enter_container(message_, type, contents.c_str()),
            "sd_bus_message_enter_container");
    }

    void exit()
    {
        bus::check(sd_bus_message_exit_container(message_),
                   "sd_bus_message_exit_container");
    }

    sd_bus_message* message_;
};

} // namespace

nlohmann::ordered_json renderArguments(bus::Message& message)
{
    message.rewind();
    // The Reader only borrows the raw message pointer for the duration of this call.
    auto arguments = Reader(message.get()).readAll();
    message.rewind();
    return arguments;
}

} // namespace standin
