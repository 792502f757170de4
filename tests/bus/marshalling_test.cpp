// Values survive a trip through a real dbus-daemon: the client appends them
// to a call, the server echoes the body back unchanged, the client reads the
// reply.
#include "bus/bus.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace
{

using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;

// echoBody answers every call to this path, whatever the interface or member, so these names are
// just labels on the call.
constexpr auto path = "/test/echo";
constexpr auto interface = "test.Echo";

using PropertyValue =
    std::variant<bool, uint8_t, int32_t, uint32_t, int64_t, uint64_t, double,
                 std::string, bus::ObjectPath, std::vector<std::string>>;
using PropertyMap = std::map<std::string, PropertyValue>;
using InterfaceMap = std::map<std::string, PropertyMap>;
using ObjectMap = std::map<bus::ObjectPath, InterfaceMap>;

// Members are built in declaration order. The daemon has to come first so its address exists when
// the server and client connect.
class MarshallingTest : public ::testing::Test
{
  protected:
    MarshallingTest()
        : server(daemon.address(),
                 [](bus::Bus& bus)
                 {
                     // A plain object callback: any signature is accepted and
                     // the reply body is a copy of the call's.
                     sd_bus_slot* slot = nullptr;
                     // The callback is registered for every message sent to `path`, with no method
                     // table, so calls with any signature reach it.
                     bus::check(sd_bus_add_object(bus.get(), &slot, path,
                                                  &MarshallingTest::echoBody,
                                                  nullptr),
                                "sd_bus_add_object");
                     return std::make_shared<bus::Slot>(bus::Slot::adopt(slot));
                 }),
          client(daemon.connect())
    {
    }

    // Builds a method return and copies the whole call body into it. It then sends the reply on
    // the call's own bus. A negative return makes sd-bus answer with an error, and 1 marks the
    // call as handled.
    static int echoBody(sd_bus_message* call, void*, sd_bus_error*)
    {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(call, &reply);
        if (r >= 0)
        {
            r = sd_bus_message_copy(reply, call, 1);
        }
        if (r >= 0)
        {
            r = sd_bus_send(nullptr, reply, nullptr);
        }
        // The reference is released on every path; sd-bus accepts a null message here.
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    template <typename... Ts>
    bus::Message echo(const Ts&... values)
    {
        auto call =
            client.newMethodCall(server.name(), path, interface, "Echo");
        call.append(values...);
        return client.call(call);
    }

    template <typename T>
    void expectRoundTrip(const T& value)
    {
        bus::Message reply = echo(value);
        // The reply's signature must be exactly T's, so a value cannot come back under a wider
        // type.
        EXPECT_EQ(reply.signature(), bus::signatureOf<T>());
        EXPECT_EQ(reply.read<T>(), value);
        // Nothing may remain after the value.
        EXPECT_TRUE(reply.atEnd(true));
    }

    PrivateBusDaemon daemon;
    ServingThread server;
    bus::Bus client;
};

TEST_F(MarshallingTest, BasicTypesKeepTheirValuesAndSignatures)
{
    expectRoundTrip(true);
    expectRoundTrip(false);
    expectRoundTrip(uint8_t{0xFF});
    expectRoundTrip(int16_t{-32768});
    expectRoundTrip(uint16_t{65535});
    expectRoundTrip(int32_t{-7});
    expectRoundTrip(std::numeric_limits<uint32_t>::max());
    expectRoundTrip(std::numeric_limits<int64_t>::min());
    expectRoundTrip(std::numeric_limits<uint64_t>::max());
    expectRoundTrip(2.5);
    expectRoundTrip(std::string{});
    // Quotes, shell-like text and non-ASCII UTF-8 bytes must all survive unchanged.
    expectRoundTrip(std::string("blanks, \"quotes\", $(x) and \xc3\xa9"));
    expectRoundTrip(bus::ObjectPath{"/xyz/openbmc_project/inventory"});
}

TEST_F(MarshallingTest, ContainersKeepOrderAndContents)
{
    expectRoundTrip(std::vector<std::string>{});
    // Duplicates, empty strings and unsorted order are all preserved.
    expectRoundTrip(std::vector<std::string>{"b", "a", "", "b"});
    expectRoundTrip(std::vector<uint8_t>{});
    // A 65536-byte array, much larger than the other cases. i * 7 wraps to 8 bits, so i = 37 gives
    // 259, which is stored as 3.
    std::vector<uint8_t> bytes(65536);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    expectRoundTrip(bytes);
    // An empty string is a valid map key.
    expectRoundTrip(std::map<std::string, std::string>{{"k", "v"}, {"", ""}});
    expectRoundTrip(std::tuple<uint8_t, std::string, bool>{3, "x", true});
    expectRoundTrip(std::vector<std::tuple<bus::ObjectPath, uint32_t>>{
        {bus::ObjectPath{"/a"}, 1}, {bus::ObjectPath{"/b"}, 2}});
}

TEST_F(MarshallingTest, VariantsTakeTheAlternativeOfTheSentType)
{
    // Each value travels as a "v" variant and comes back as the alternative it was sent as. int32
    // 1 and uint32 1 stay distinct because their signatures differ.
    for (const PropertyValue& value :
         {PropertyValue{true}, PropertyValue{uint8_t{1}},
          PropertyValue{int32_t{1}}, PropertyValue{uint32_t{1}},
          PropertyValue{int64_t{-1}}, PropertyValue{uint64_t{1}},
          PropertyValue{0.25}, PropertyValue{std::string("1")},
          PropertyValue{bus::ObjectPath{"/1"}},
          PropertyValue{std::vector<std::string>{"1"}}})
    {
        auto reply = echo(value);
        EXPECT_EQ(reply.signature(), "v");
        EXPECT_EQ(reply.read<PropertyValue>(), value);
    }
}

TEST_F(MarshallingTest, NestedInventoryMapsSurviveWhole)
{
    // This nests the same way an inventory Notify does: objects, then interfaces, then properties
    // with variant values.
    ObjectMap objects{
        {bus::ObjectPath{"/system/chassis/motherboard/dimm0"},
         {{"xyz.openbmc_project.Inventory.Item",
           {{"Present", true}, {"PrettyName", std::string("DIMM 0")}}},
          {"xyz.openbmc_project.Inventory.Decorator.Asset",
           {{"SerialNumber", std::string("0x1234")},
            {"Size", uint32_t{16384}}}}}},
        {bus::ObjectPath{"/system/chassis/motherboard/dimm1"},
         {{"xyz.openbmc_project.Inventory.Item", {{"Present", false}}}}},
    };
    auto reply = echo(objects);
    EXPECT_EQ(reply.signature(), "a{oa{sa{sv}}}");
    EXPECT_EQ(reply.read<ObjectMap>(), objects);
}

TEST_F(MarshallingTest, UnknownVariantTypesAreSkippedOnlyWithAFallback)
{
    using Tolerant = std::variant<std::monostate, bool, std::string>;
    using Strict = std::variant<bool, std::string>;
    // uint64 ("t") has no alternative in Tolerant, so it becomes std::monostate while reading
    // continues to the entries after it.
    std::map<std::string, PropertyValue> sent{{"Known", std::string("kept")},
                                              {"Unknown", uint64_t{5}}};

    auto reply = echo(sent);
    auto read = reply.read<std::map<std::string, Tolerant>>();
    EXPECT_EQ(read.at("Known"), Tolerant{std::string("kept")});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read.at("Unknown")));

    auto again = echo(PropertyValue{uint64_t{5}}, std::string("after"));
    // Strict has no fallback, so the same unknown type throws.
    EXPECT_THROW(again.read<Strict>(), bus::Error);
}

TEST_F(MarshallingTest, ReadingTheWrongTypeOrPastTheEndThrows)
{
    auto reply = echo(std::string("text"));
    EXPECT_THROW(reply.read<uint32_t>(), bus::Error);
    // After the failed read, rewind returns to the start so the string can still be read. A second
    // read then goes past the end and throws.
    reply.rewind();
    EXPECT_EQ(reply.read<std::string>(), "text");
    EXPECT_THROW(reply.read<std::string>(), bus::Error);
}

} // namespace
