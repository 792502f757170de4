/*
 * Implements the non-template half of Message as thin wrappers over sd-bus calls on the held
 * pointer. Each wrapper passes the sd-bus return code to check(), which throws bus::Error naming
 * the call on failure and otherwise returns the code. Where sd-bus answers 0 because there is
 * nothing to read, enter or peek, the wrapper raises an -ENXIO error, so the header's templates
 * can treat every return as success. atEnd and enterDictEntry instead turn 0 into false, which the
 * array and map read loops use to stop.
 */
#include "bus/message.hpp"

namespace bus
{

namespace
{

// Maps a null C string to an empty std::string, since building a std::string from a null pointer
// is undefined.
std::string orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

std::string Message::member() const
{
    return orEmpty(sd_bus_message_get_member(message_));
}

std::string Message::interface() const
{
    return orEmpty(sd_bus_message_get_interface(message_));
}

std::string Message::path() const
{
    return orEmpty(sd_bus_message_get_path(message_));
}

std::string Message::signature() const
{
    // The flag 1 asks for the signature of the complete body rather than of the container
    // currently entered.
    return orEmpty(sd_bus_message_get_signature(message_, 1));
}

uint8_t Message::type() const
{
    uint8_t type = 0;
    check(sd_bus_message_get_type(message_, &type), "sd_bus_message_get_type");
    return type;
}

void Message::replyError(const std::string& name, const std::string& message)
{
    // The text goes through a "%s" format, so a percent sign in `message` is printed literally and
    // is not read as a directive.
    check(sd_bus_reply_method_errorf(message_, name.c_str(), "%s",
                                     message.c_str()),
          "sd_bus_reply_method_errorf");
}

bool Message::atEnd(bool complete) const
{
    // A positive return means the end was reached. With `complete` set, the test covers the whole
    // message instead of only the current container.
    return check(sd_bus_message_at_end(message_, complete ? 1 : 0),
                 "sd_bus_message_at_end") > 0;
}

void Message::rewind()
{
    // The flag 1 rewinds the complete body, not only the current container.
    check(sd_bus_message_rewind(message_, 1), "sd_bus_message_rewind");
}

void Message::skip(const std::string& signature)
{
    check(sd_bus_message_skip(message_, signature.c_str()),
          "sd_bus_message_skip");
}

void Message::openContainer(char type, const std::string& contents)
{
    check(sd_bus_message_open_container(message_, type, contents.c_str()),
          "sd_bus_message_open_container");
}

void Message::closeContainer()
{
    check(sd_bus_message_close_container(message_),
          "sd_bus_message_close_container");
}

void Message::enterContainer(char type, const std::string& contents)
{
    int r = sd_bus_message_enter_container(message_, type, contents.c_str());
    // A return of 0 means no container of this kind is there to enter. It is made an error so a
    // read never continues past a missing container.
    if (r == 0)
    {
        throw Error("sd_bus_message_enter_container", -ENXIO);
    }
    check(r, "sd_bus_message_enter_container");
}

bool Message::enterDictEntry(const std::string& contents)
{
    // Unlike enterContainer, 0 is the normal end of the enclosing array here and becomes false.
    // readOne's map loop relies on this to stop.
    return check(sd_bus_message_enter_container(
                     message_, SD_BUS_TYPE_DICT_ENTRY, contents.c_str()),
                 "sd_bus_message_enter_container") > 0;
}

void Message::exitContainer()
{
    check(sd_bus_message_exit_container(message_),
          "sd_bus_message_exit_container");
}

void Message::appendBasic(char type, const void* value)
{
    check(sd_bus_message_append_basic(message_, type, value),
          "sd_bus_message_append_basic");
}

void Message::readBasic(char type, void* value)
{
    int r = sd_bus_message_read_basic(message_, type, value);
    if (r == 0)
    {
        // Nothing left to read where a value was expected.
        throw Error("sd_bus_message_read_basic", -ENXIO);
    }
    check(r, "sd_bus_message_read_basic");
}

void Message::appendBytes(const std::vector<uint8_t>& bytes)
{
    // Sends the whole vector as one 'ay' array in a single call instead of element by element.
    check(
        sd_bus_message_append_array(message_, 'y', bytes.data(), bytes.size()),
        "sd_bus_message_append_array");
}

void Message::readBytes(std::vector<uint8_t>& bytes)
{
    const void* data = nullptr;
    size_t size = 0;
    int r = sd_bus_message_read_array(message_, 'y', &data, &size);
    if (r == 0)
    {
        throw Error("sd_bus_message_read_array", -ENXIO);
    }
    check(r, "sd_bus_message_read_array");
    // The bytes are copied into `bytes`, so the result does not depend on the memory `data` points
    // to.
    const auto* first = static_cast<const uint8_t*>(data);
    bytes.assign(first, first + size);
}

std::pair<char, std::string> Message::peekType()
{
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(message_, &type, &contents);
    if (r == 0)
    {
        throw Error("sd_bus_message_peek_type", -ENXIO);
    }
    check(r, "sd_bus_message_peek_type");
    // For a container, contents is its inner signature. For example, a variant holding a string
    // gives {'v', "s"}, which readVariant matches against its alternatives.
    return {type, orEmpty(contents)};
}

} // namespace bus
