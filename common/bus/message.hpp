/*
 * Declares Message, which holds one reference on an sd_bus_message, and the templates that map C++
 * values onto D-Bus types. append() and read() fan out, one argument at a time, to appendOne and
 * readOne. These pick a branch at compile time from the decayed type: basic types go through
 * appendBasic/readBasic with the letter from detail::basicCode, while vectors, maps, variants and
 * tuples open or enter the matching container and recurse on their elements. Container signatures
 * come from signatureOf, so a C++ type and its wire form stay in step. Reads consume the body in
 * order, and rewind() starts over.
 */
#pragma once

#include "bus/error.hpp"
#include "bus/types.hpp"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <string>
#include <tuple>

namespace bus
{

// Owns one reference on an sd_bus_message and reads or writes its contents
// with C++ types. Every failure throws bus::Error naming the sd-bus call.
class Message
{
  public:
    // Holds no message. adopt() starts from this state and then fills message_ in.
    Message() = default;
    // Takes a reference of its own on `message`.
    explicit Message(sd_bus_message* message)
        : message_(sd_bus_message_ref(message))
    {
    }
    // Takes over a reference that the caller already holds.
    static Message adopt(sd_bus_message* message)
    {
        // Built empty and then assigned, so no extra reference is taken. The caller's reference
        // becomes the one this object's destructor releases.
        Message owned;
        owned.message_ = message;
        return owned;
    }

    // Copying adds one more reference to the same sd_bus_message, so both copies share one read
    // position.
    Message(const Message& other) : Message(other.message_) {}
    // The source is left holding null, so the reference is released only once, by this object.
    Message(Message&& other) noexcept
        : message_(std::exchange(other.message_, nullptr))
    {
    }
    // Copy-and-swap: `other` is already a copy or a moved-from value, and after the swap its
    // destructor drops the reference this object held before.
    Message& operator=(Message other) noexcept
    {
        std::swap(message_, other.message_);
        return *this;
    }
    ~Message() { sd_bus_message_unref(message_); }

    // The pointer is still owned by this Message, so the caller must not unref it.
    sd_bus_message* get() const noexcept { return message_; }

    std::string member() const;
    std::string interface() const;
    std::string path() const;
    // The signature of the whole body.
    std::string signature() const;
    // SD_BUS_MESSAGE_METHOD_CALL, SD_BUS_MESSAGE_SIGNAL, ...
    uint8_t type() const;
    // Sends the error reply `name` with `message` to this method call.
    void replyError(const std::string& name, const std::string& message);

    // True when the current container (or the whole body) has been read.
    bool atEnd(bool complete = false) const;
    // Back to the start of the body, for reading it again.
    void rewind();
    // Skips the next complete value of the given signature.
    void skip(const std::string& signature);

    // The fold appends the values left to right, so append(a, b) writes a and then b. It returns
    // *this so calls can be chained.
    template <typename... Ts>
    Message& append(const Ts&... values)
    {
        (appendOne(values), ...);
        return *this;
    }

    // Reads into the variables in argument order, which must match the order of the body.
    template <typename... Ts>
    void read(Ts&... values)
    {
        (readOne(values), ...);
    }

    template <typename T>
    T read()
    {
        // T must be default-constructible. Value-initialisation starts numbers at 0 before readOne
        // fills them.
        T value{};
        readOne(value);
        return value;
    }

    // Reads the whole remaining body into a tuple of the given types.
    template <typename... Ts>
    std::tuple<Ts...> readAll()
    {
        // Every element is default-constructed first, then filled in order through read(). A type
        // readOne cannot handle fails to compile through its static_assert.
        std::tuple<Ts...> values;
        std::apply([this](auto&... v) { read(v...); }, values);
        return values;
    }

  private:
    void openContainer(char type, const std::string& contents);
    void closeContainer();
    void enterContainer(char type, const std::string& contents);
    // Returns false at the end of the enclosing array.
    bool enterDictEntry(const std::string& contents);
    void exitContainer();
    void appendBasic(char type, const void* value);
    void readBasic(char type, void* value);
    void appendBytes(const std::vector<uint8_t>& bytes);
    void readBytes(std::vector<uint8_t>& bytes);
    // Type code and contents of the next value.
    std::pair<char, std::string> peekType();

    template <typename T>
    void appendOne(const T& value);
    template <typename T>
    void readOne(T& value);
    template <typename... Ts>
    void readVariant(std::variant<Ts...>& value);

    // Null only for a default-constructed or moved-from Message.
    sd_bus_message* message_ = nullptr;
};

template <typename T>
void Message::appendOne(const T& value)
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>)
    {
        // 'b' expects an int, so the bool is widened to 0 or 1 first.
        int asInt = value ? 1 : 0;
        appendBasic('b', &asInt);
    }
    else if constexpr (std::is_same_v<U, std::string>)
    {
        // For 's' and 'o', sd-bus takes the character pointer itself rather than the address of a
        // variable. This branch therefore comes before isBasic, which is also true for
        // std::string.
        appendBasic('s', value.c_str());
    }
    else if constexpr (std::is_same_v<U, ObjectPath>)
    {
        appendBasic('o', value.str.c_str());
    }
    else if constexpr (detail::isBasic<U>)
    {
        // Numbers pass their address, and basicCode gives the letter; for example, uint32_t gives
        // 'u'.
        appendBasic(detail::basicCode<U>(), &value);
    }
    else if constexpr (std::is_same_v<U, std::vector<uint8_t>>)
    {
        // Checked before the generic vector branch, so byte arrays go out in one append_array
        // call.
        appendBytes(value);
    }
    else if constexpr (detail::IsVector<U>::value)
    {
        // The array contents are the element signature. For example, std::vector<std::string>
        // opens 'a' with "s".
        openContainer('a', signatureOf<typename U::value_type>());
        for (const auto& element : value)
        {
            appendOne(element);
        }
        closeContainer();
    }
    else if constexpr (detail::IsMap<U>::value)
    {
        // For std::map<std::string, int32_t>, entry is "si". The array then opens with "{si}", and
        // each 'e' container opens with "si".
        const std::string entry = signatureOf<typename U::key_type>() +
                                  signatureOf<typename U::mapped_type>();
        openContainer('a', "{" + entry + "}");
        for (const auto& [key, mapped] : value)
        {
            openContainer('e', entry);
            appendOne(key);
            appendOne(mapped);
            closeContainer();
        }
        closeContainer();
    }
    else if constexpr (detail::IsVariant<U>::value)
    {
        std::visit(
            [this](const auto& alternative)
            {
                using A = std::decay_t<decltype(alternative)>;
                if constexpr (std::is_same_v<A, std::monostate>)
                {
                    // std::monostate has the empty signature and no wire form, so a variant
                    // holding it cannot be appended.
                    throw Error("sd_bus_message_append", -EINVAL);
                }
                else
                {
                    // The variant opens with the signature of the alternative it currently holds,
                    // for example "s" for a std::string.
                    openContainer('v', signatureOf<A>());
                    appendOne(alternative);
                    closeContainer();
                }
            },
            value);
    }
    else if constexpr (detail::IsTuple<U>::value)
    {
        const std::string contents = signatureOf<U>();
        // signatureOf wraps a tuple in parentheses, but the struct container wants only the
        // inside, so "(si)" becomes "si".
        openContainer('r', contents.substr(1, contents.size() - 2));
        std::apply([this](const auto&... e) { (appendOne(e), ...); }, value);
        closeContainer();
    }
    else
    {
        // sizeof(U) == 0 is never true, but it depends on U, so the assertion fires only when an
        // unsupported type is instantiated.
        static_assert(sizeof(U) == 0, "type cannot be appended");
    }
}

template <typename T>
void Message::readOne(T& value)
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>)
    {
        // Read as an int and mapped to bool, so any non-zero value counts as true.
        int asInt = 0;
        readBasic('b', &asInt);
        value = asInt != 0;
    }
    else if constexpr (std::is_same_v<U, std::string> ||
                       std::is_same_v<U, ObjectPath>)
    {
        // sd-bus stores a const char* into `text`. It is copied into the std::string or ObjectPath
        // before any further read.
        const char* text = nullptr;
        readBasic(detail::basicCode<U>(), static_cast<void*>(&text));
        if constexpr (std::is_same_v<U, ObjectPath>)
            value.str = text;
        else
            value = text;
    }
    else if constexpr (detail::isBasic<U>)
    {
        readBasic(detail::basicCode<U>(), &value);
    }
    else if constexpr (std::is_same_v<U, std::vector<uint8_t>>)
    {
        readBytes(value);
    }
    else if constexpr (detail::IsVector<U>::value)
    {
        // Cleared first, so reading into a used vector replaces its contents rather than extending
        // them.
        value.clear();
        enterContainer('a', signatureOf<typename U::value_type>());
        // Without the complete flag, atEnd tests only the current array. An empty array therefore
        // ends the loop at once.
        while (!atEnd())
        {
            // The element is default-constructed in place and then filled, so element types need a
            // default constructor.
            value.emplace_back();
            readOne(value.back());
        }
        exitContainer();
    }
    else if constexpr (detail::IsMap<U>::value)
    {
        value.clear();
        const std::string entry = signatureOf<typename U::key_type>() +
                                  signatureOf<typename U::mapped_type>();
        enterContainer('a', "{" + entry + "}");
        // Past the last entry enterDictEntry returns false, which ends the loop without an error.
        while (enterDictEntry(entry))
        {
            typename U::key_type key{};
            typename U::mapped_type mapped{};
            readOne(key);
            readOne(mapped);
            // Leaves the dict entry before the next one is entered.
            exitContainer();
            // When a key arrives twice, the later value wins.
            value.insert_or_assign(std::move(key), std::move(mapped));
        }
        exitContainer();
    }
    else if constexpr (detail::IsVariant<U>::value)
    {
        readVariant(value);
    }
    else if constexpr (detail::IsTuple<U>::value)
    {
        const std::string contents = signatureOf<U>();
        // Trims the parentheses in the same way as the append side.
        enterContainer('r', contents.substr(1, contents.size() - 2));
        std::apply([this](auto&... e) { (readOne(e), ...); }, value);
        exitContainer();
    }
    else
    {
        static_assert(sizeof(U) == 0, "type cannot be read");
    }
}

// Reads a variant into the first alternative whose signature matches the
// value's. A value of any other type is skipped into std::monostate when the
// variant has that alternative, and is an error otherwise.
template <typename... Ts>
void Message::readVariant(std::variant<Ts...>& value)
{
    // Peeks without consuming. The next value must be a variant, and its contents are the
    // signature of what it holds, for example "s".
    auto [type, contents] = peekType();
    if (type != 'v')
    {
        throw Error("sd_bus_message_read", -ENXIO);
    }
    bool matched = false;
    // Called once per alternative by the fold below. `matched` lets only the first alternative
    // whose signature equals contents take the value.
    auto tryAlternative = [&]<typename A>(A*)
    {
        // monostate has the empty signature and is handled only after every other alternative has
        // been tried.
        if constexpr (!std::is_same_v<A, std::monostate>)
        {
            if (!matched && signatureOf<A>() == contents)
            {
                matched = true;
                enterContainer('v', contents);
                A alternative{};
                readOne(alternative);
                exitContainer();
                value = std::move(alternative);
            }
        }
    };
    (tryAlternative(static_cast<Ts*>(nullptr)), ...);
    if (matched)
    {
        return;
    }
    // When no alternative fits and monostate is among them, the whole 'v' value is skipped, so the
    // read position still moves past it. Otherwise the read fails.
    if constexpr ((std::is_same_v<Ts, std::monostate> || ...))
    {
        skip("v");
        value = std::monostate{};
    }
    else
    {
        throw Error("sd_bus_message_read", -ENXIO);
    }
}

} // namespace bus
