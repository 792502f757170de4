// Inside the sandbox: the inventory commands 0x76, 0x77, 0x7B, 0x7C and 0x7F
// sent by ipmitool (or busctl, for records longer than ipmitool sends), with
// the inventory read back by busctl and the calls the stand-ins received.
#include "../spd_records.hpp"
#include "decoders/test_fixtures/ddr3_spd.hpp"
#include "sandbox_clients.hpp"
#include "support/command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

using namespace oem_sandbox;
using json = nlohmann::json;

// The five OEM command bytes this file drives; the sandbox clients add the OEM net function to
// each request.
constexpr uint8_t beginEnd = 0x76;
constexpr uint8_t dimmPresence = 0x77;
constexpr uint8_t pciInfo = 0x7B;
constexpr uint8_t cpuInfo = 0x7C;
constexpr uint8_t hddInfo = 0x7F;

// Completion code 0x00 with no response data. Every accepted inventory command answers this,
// including those the daemon then drops without a bus call, such as unknown root ports, disk
// controller 2 or an end marker.
const IpmiAnswer accepted{0x00, {}};

constexpr auto inventoryService = "xyz.openbmc_project.Inventory.Manager";
constexpr auto inventoryRoot = "/xyz/openbmc_project/inventory";
// Notify keys are this board-relative path plus the object name, while GetManagedObjects reports
// the same objects with inventoryRoot in front.
const std::string board = "/system/chassis/motherboard/";

constexpr auto item = "xyz.openbmc_project.Inventory.Item";
constexpr auto asset = "xyz.openbmc_project.Inventory.Decorator.Asset";
constexpr auto vendorInformation =
    "xyz.openbmc_project.Inventory.Decorator.VendorInformation";
constexpr auto revision = "xyz.openbmc_project.Inventory.Decorator.Revision";
constexpr auto replaceable =
    "xyz.openbmc_project.Inventory.Decorator.Replaceable";
constexpr auto cpuInfoInterface =
    "xyz.openbmc_project.Inventory.Decorator.CPUInfo";
constexpr auto pciInfoInterface = "xyz.openbmc_project.Inventory.pciinfo";
constexpr auto hddInfoInterface = "xyz.openbmc_project.Inventory.HarddriveInfo";

// busctl's form of a variant.
json text(const std::string& value)
{
    // json equality compares the type letter as well as the data, so both helpers must match
    // busctl's output exactly for expectations to equal inventory() and notified() results.
    return {{"type", "s"}, {"data", value}};
}

json flag(bool value)
{
    return {{"type", "b"}, {"data", value}};
}

// Every inventory object as busctl reads it from the inventory manager's
// object manager: absolute path -> interface -> property -> variant. The
// standard interfaces that sd-bus lists on every object are left out.
json inventory()
{
    // busctl's JSON reply lists the call's return values under data. GetManagedObjects returns a
    // single value, the path map, hence [0].
    auto objects = testing_support::busctlJson(
        {"call", inventoryService, inventoryRoot,
         "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"})["data"][0];
    // Binding by reference lets the erase below act on objects itself.
    for (auto& [path, interfaces] : objects.items())
    {
        for (const auto* standard :
             {"org.freedesktop.DBus.Introspectable",
              "org.freedesktop.DBus.Peer", "org.freedesktop.DBus.Properties"})
        {
            // Erasing a key that is absent removes nothing, so objects without that interface pass
            // through unchanged.
            interfaces.erase(standard);
        }
    }
    return objects;
}

// The object `name` under the board, null when there is none.
json boardObject(const std::string& name)
{
    // Re-reads the whole inventory on every call, so two calls in one test each see the state at
    // that moment.
    const auto objects = inventory();
    const auto found = objects.find(inventoryRoot + board + name);
    // A default json is null, which tests check with is_null() when an object must be missing.
    return found == objects.end() ? json() : *found;
}

// The look-ups and Notify calls that the stand-ins received, in order.
std::vector<ReceivedCall> inventoryCalls()
{
    std::vector<ReceivedCall> calls;
    for (auto& call : receivedCalls())
    {
        if (call.member == "GetObject" || call.member == "Notify")
        {
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

// The objects that the Notify calls carried, in order.
std::vector<json> notified()
{
    std::vector<json> objects;
    for (const auto& call : inventoryCalls())
    {
        if (call.member == "Notify")
        {
            // Notify's single argument is the object map keyed by board-relative path. at(0)
            // throws if the recorded arguments are empty.
            objects.push_back(json::parse(call.argumentsJson).at(0));
        }
    }
    return objects;
}

// A default-constructed value gives the empty strings of the absent form that command 0x76
// publishes.
struct DimmTexts
{
    std::string manufacturer, partNumber, serialNumber, capacity, type, version;
};

// Builds the five interfaces published for DIMM number dimm. PrettyName uses the same number, and
// FieldReplaceable is true whether or not the module is present.
json dimmObject(int dimm, bool present, const DimmTexts& texts)
{
    return {{item,
             {{"Present", flag(present)},
              {"PrettyName", text("DIMM_" + std::to_string(dimm))}}},
            {asset,
             {{"Manufacturer", text(texts.manufacturer)},
              {"PartNumber", text(texts.partNumber)},
              {"SerialNumber", text(texts.serialNumber)}}},
            {vendorInformation,
             {{"CustomField1", text(texts.capacity)},
              {"CustomField2", text(texts.type)}}},
            {revision, {{"Version", text(texts.version)}}},
            {replaceable, {{"FieldReplaceable", flag(true)}}}};
}

// When absent, all seven properties are empty strings and texts is never read, so {} works. When
// present, texts must hold at least seven entries in the order of names, or at() throws.
json pciObject(int index, bool present, const std::vector<std::string>& texts)
{
    const std::vector<std::string> names{
        "VendorID",   "DeviceID",  "SubsystemVID", "SubsystemDevID",
        "PortNumber", "PortSpeed", "PortWidth"};
    json info = json::object();
    for (size_t i = 0; i < names.size(); ++i)
    {
        info[names[i]] = text(present ? texts.at(i) : "");
    }
    return {{item,
             {{"Present", flag(present)},
              {"PrettyName", text("PCI_" + std::to_string(index))}}},
            {pciInfoInterface, info}};
}

// The absent form passes empty port, model and size.
json hddObject(int index, bool present, const std::string& port,
               const std::string& model, const std::string& size)
{
    return {{item,
             {{"Present", flag(present)},
              {"PrettyName", text("HDD_" + std::to_string(index))}}},
            {hddInfoInterface,
             {{"Port", text(port)},
              {"ModelName", text(model)},
              {"HDDsize", text(size)}}}};
}

// head is taken by value, so a temporary prefix such as the DIMM header {1, 0, 0} can be passed
// and a new buffer comes back.
Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Copies every byte, so a std::string built with an explicit length or an s literal keeps its
// embedded zero bytes.
Bytes bytesOf(const std::string& value)
{
    return {value.begin(), value.end()};
}

// A whole 0x7B record. Sent unchanged, it publishes PCI_1 with teslaT4Texts. Byte 8 is the one
// that onRootPort replaces.
const Bytes teslaT4OnPort1{0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12,
                           0xA2, 0x01, 0x03, 0x10, 0x00, 0x00, 0x00};

// A copy with only byte 8 changed, so every published text stays as in teslaT4Texts except the
// root port name.
Bytes onRootPort(uint8_t port)
{
    auto record = teslaT4OnPort1;
    record[8] = port;
    return record;
}

// The texts in pciObject's name order that teslaT4OnPort1 publishes. Tests change only entry 4,
// the port name.
const std::vector<std::string> teslaT4Texts{
    "NVIDIA",       "NVIDIA GPU Tesla T4",
    "NVIDIA",       "NVIDIA GPU Tesla T4",
    "Root Port 1A", "8 Gbps",
    "16x"};

class InventoryTest : public ::testing::Test
{
  protected:
    void SetUp() override { resetServices(); }
};

TEST_F(InventoryTest, ABeginPublishesEveryObjectAbsentInOrder)
{
    // Only log lines appended after this length are compared at the end, so lines from earlier
    // tests do not matter.
    const auto logBefore = daemonLog();
    EXPECT_EQ(ipmitoolRaw(beginEnd, {0x00}), accepted);

    // Eight updates, each a look-up of the inventory manager, then Notify.
    const std::vector<std::string> objects{"dimm0", "dimm1", "dimm2", "dimm3",
                                           "PCI_0", "PCI_1", "HDD_0", "HDD_1"};
    const auto calls = inventoryCalls();
    // ASSERT stops the test here because the loop below indexes calls[2 * i + 1], which would read
    // past the end if there were fewer calls.
    ASSERT_EQ(calls.size(), 2 * objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        SCOPED_TRACE(objects[i]);
        const auto& lookUp = calls[2 * i];
        EXPECT_EQ(lookUp.interface, "xyz.openbmc_project.ObjectMapper");
        EXPECT_EQ(lookUp.member, "GetObject");
        // Each look-up asks the object mapper which service serves the inventory root with the
        // manager interface.
        EXPECT_EQ(json::parse(lookUp.argumentsJson),
                  json::parse(R"(["/xyz/openbmc_project/inventory",
                                  ["xyz.openbmc_project.Inventory.Manager"]])"));
        const auto& notify = calls[2 * i + 1];
        EXPECT_EQ(notify.path, inventoryRoot);
        EXPECT_EQ(notify.interface, "xyz.openbmc_project.Inventory.Manager");
        EXPECT_EQ(notify.member, "Notify");
        EXPECT_EQ(notify.signature, "a{oa{sa{sv}}}");
        // Only the object's key is checked here. The first map is compared in full next, and the
        // others through inventory() below.
        EXPECT_TRUE(json::parse(notify.argumentsJson)
                        .at(0)
                        .contains(board + objects[i]));
    }
    // The first one whole, with every map in byte order of its keys.
    EXPECT_EQ(nlohmann::ordered_json::parse(calls[1].argumentsJson).dump(),
              nlohmann::ordered_json::parse(R"([{
        "/system/chassis/motherboard/dimm0": {
          "xyz.openbmc_project.Inventory.Decorator.Asset": {
            "Manufacturer": {"type": "s", "data": ""},
            "PartNumber": {"type": "s", "data": ""},
            "SerialNumber": {"type": "s", "data": ""}},
          "xyz.openbmc_project.Inventory.Decorator.Replaceable": {
            "FieldReplaceable": {"type": "b", "data": true}},
          "xyz.openbmc_project.Inventory.Decorator.Revision": {
            "Version": {"type": "s", "data": ""}},
          "xyz.openbmc_project.Inventory.Decorator.VendorInformation": {
            "CustomField1": {"type": "s", "data": ""},
            "CustomField2": {"type": "s", "data": ""}},
          "xyz.openbmc_project.Inventory.Item": {
            "Present": {"type": "b", "data": false},
            "PrettyName": {"type": "s", "data": "DIMM_0"}}}}])")
                  .dump());

    // What a reader sees: exactly the absent forms.
    json expected = json::object();
    // Builds the eight absent objects: dimm0 to dimm3, then PCI_0, PCI_1, HDD_0 and HDD_1.
    for (int n = 0; n < 4; ++n)
    {
        expected[inventoryRoot + board + "dimm" + std::to_string(n)] =
            dimmObject(n, false, {});
    }
    for (int n = 0; n < 2; ++n)
    {
        const auto index = std::to_string(n);
        expected[inventoryRoot + board + "PCI_" + index] =
            pciObject(n, false, {});
        expected[inventoryRoot + board + "HDD_" + index] =
            hddObject(n, false, "", "", "");
    }
    // json objects compare by key, so the order GetManagedObjects returns does not matter, but any
    // extra object would fail the comparison.
    EXPECT_EQ(inventory(), expected);

    // Each update's log line is matched literally and in the same order as the Notify calls above.
    EXPECT_EQ(daemonLog().substr(logBefore.size()),
              "Updating inventory properties for DIMM0\n"
              "Updating inventory properties for DIMM1\n"
              "Updating inventory properties for DIMM2\n"
              "Updating inventory properties for DIMM3\n"
              "Updating inventory properties for PCI0\n"
              "Updating inventory properties for PCI1\n"
              "Updating inventory properties for HDD_0\n"
              "Updating inventory properties for HDD_1\n");
}

TEST_F(InventoryTest, AnEndMakesNoCall)
{
    // First byte 0x01, or 0xFF followed by another byte, is acknowledged like a begin.
    EXPECT_EQ(ipmitoolRaw(beginEnd, {0x01}), accepted);
    EXPECT_EQ(ipmitoolRaw(beginEnd, {0xFF, 0x00}), accepted);
    // Not even the object-mapper look-up is made.
    EXPECT_TRUE(receivedCalls().empty());
}

TEST_F(InventoryTest, AUserSessionBeginsTheTransfer)
{
    // execute with userPrivilege sends the request at user level, and the full begin still
    // publishes all eight objects.
    EXPECT_EQ(execute(beginEnd, {0x00}, userPrivilege), accepted);
    EXPECT_EQ(notified().size(), 8u);
}

TEST_F(InventoryTest, RefusedRequestsPublishNothing)
{
    struct Refusal
    {
        const char* what;
        uint8_t cmd;
        Bytes request;
        std::string handler;
    };
    // Every case is rejected: 0x76 and 0x7C with no bytes, 0x77 with two bytes, byte 0 set to 2 or
    // byte 2 nonzero, 0x7B one byte short of or past fourteen, and 0x7F whose size length claims
    // more bytes than follow. The 0x7F strings take an explicit length because they begin with a
    // zero byte that would otherwise end the string.
    const std::vector<Refusal> refusals{
        {"0x76 empty", beginEnd, {}, "ipmiOEMBIOSSetBeginEndSendSPD"},
        {"0x77 with 2 bytes",
         dimmPresence,
         {0, 0},
         "ipmiOEMBIOSSetDIMMPresenceSPDInfo"},
        {"0x77 position 2",
         dimmPresence,
         {2, 0, 0, 0x0B},
         "ipmiOEMBIOSSetDIMMPresenceSPDInfo"},
        {"0x77 byte 2 set",
         dimmPresence,
         {0, 0, 1, 0x0B},
         "ipmiOEMBIOSSetDIMMPresenceSPDInfo"},
        {"0x7C empty", cpuInfo, {}, "ipmiOEMBIOSSetCPUInfo"},
        {"0x7C selector 7", cpuInfo, {7, 1}, "ipmiOEMBIOSSetCPUInfo"},
        {"0x7B with 13 bytes", pciInfo,
         Bytes(teslaT4OnPort1.begin(), teslaT4OnPort1.end() - 1),
         "ipmiOEMBIOSSetPCIInfo"},
        {"0x7B with 15 bytes", pciInfo, concat(teslaT4OnPort1, {0}),
         "ipmiOEMBIOSSetPCIInfo"},
        {"0x7F with 9 bytes", hddInfo,
         bytesOf(std::string("\x00\x03"
                             "ABC\x03"
                             "1TB",
                             9)),
         "ipmiOEMBIOSGetHDDInfo"},
        {"0x7F size text past the request", hddInfo,
         bytesOf(std::string("\x00\x03"
                             "ABC\x09"
                             "480GB",
                             11)),
         "ipmiOEMBIOSGetHDDInfo"},
    };
    // The journal count is read before and after each request, so older entries with the same text
    // do not matter. The expected text is the handler name plus ': Parameter out of range' at
    // priority 3.
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        const auto message = refusal.handler + ": Parameter out of range";
        const auto before = journalCount(message, 3);
        EXPECT_EQ(ipmitoolRaw(refusal.cmd, refusal.request),
                  (IpmiAnswer{0xC9, {}}));
        EXPECT_EQ(journalCount(message, 3), before + 1);
    }
    // Across all ten refusals, no look-up or Notify was made.
    EXPECT_TRUE(inventoryCalls().empty());
}

TEST_F(InventoryTest, SpdRecordsPublishTheirDecodedTexts)
{
    // The part number is passed with four trailing blanks, and the PartNumber published below has
    // none.
    const auto ddr4 = oem_test::ddr4Record("M393A4K40BB1-CRC    ");
    // The decoders read SPD bytes 0-181: ipmitool sends those.
    EXPECT_EQ(ipmitoolRaw(dimmPresence, concat({1, 0, 0}, ddr4)), accepted);
    EXPECT_EQ(
        ipmitoolRaw(dimmPresence, concat({1, 1, 0}, oem_test::aepRecord())),
        accepted);
    EXPECT_EQ(ipmitoolRaw(dimmPresence,
                          concat({0, 0, 0}, oem_test::unknownTypeRecord())),
              accepted);
    // The first two header bytes pick the DIMM as 2 × byte 0 + byte 1: {1, 0, 0} lands on dimm2,
    // {1, 1, 0} on dimm3 and {0, 0, 0} on dimm0.
    EXPECT_EQ(boardObject("dimm2"),
              dimmObject(2, true,
                         {"Samsung", "M393A4K40BB1-CRC", "031A2B3C", "32 GB",
                          "RDIMM (DDR4)", "1.2"}));
    EXPECT_EQ(boardObject("dimm3"),
              dimmObject(3, true,
                         {"Intel", "NMA1XXD512GPS", "89ABCDEF", "512 GB",
                          "RDIMM (AEP)", "1.1"}));
    // A record of unknown type still publishes manufacturer, serial and revision, with "DIMM not
    // supported" for part number, capacity and type.
    EXPECT_EQ(boardObject("dimm0"),
              dimmObject(0, true,
                         {"Hynix", "DIMM not supported", "00000A01",
                          "DIMM not supported", "DIMM not supported", "1.0"}));

    // A part number that is not UTF-8 replaces the texts of the same DIMM.
    EXPECT_EQ(ipmitoolRaw(dimmPresence,
                          concat({1, 0, 0}, oem_test::ddr4Record(
                                                "M393\xFF\xC3(\xE2\x82\xAC"))),
              accepted);
    // 0xFF is never valid UTF-8, and 0xC3 starts a two-byte sequence that '(' cannot continue, so
    // each becomes U+FFFD. The '(' and the three-byte euro sign pass through.
    EXPECT_EQ(boardObject("dimm2")[asset]["PartNumber"],
              text("M393\uFFFD\uFFFD(\u20AC"));
}

TEST_F(InventoryTest, ARealDdr3ModuleReadsAsItsDatasheet)
{
    // SK hynix HMT451S6MFR8C-PB, 4 GB DDR3-1600 SO-DIMM: the whole 256-byte
    // record, more than ipmitool sends in one request.
    const auto& spd = decoders::test_fixtures::hynixDdr3SoDimmSpd;
    // Header {0, 1, 0} selects dimm1 by the same 2 × byte 0 + byte 1 rule.
    EXPECT_EQ(
        execute(dimmPresence, concat({0, 1, 0}, {spd.begin(), spd.end()})),
        accepted);
    EXPECT_EQ(boardObject("dimm1"),
              dimmObject(1, true,
                         {"Hynix", "HMT451S6MFR8C-PB", "214F0E93", "4 GB",
                          "SO-DIMM (DDR3)", "1.2"}));
}

TEST_F(InventoryTest, ARecordCutShortReadsAsZeroBytes)
{
    // A header with no SPD bytes is accepted. Decoding every byte as zero gives manufacturer code
    // 0000h, serial 00000000 and revision 0.0.
    EXPECT_EQ(ipmitoolRaw(dimmPresence, {1, 1, 0}), accepted);
    EXPECT_EQ(
        boardObject("dimm3"),
        dimmObject(3, true,
                   {"Manufacturer: 0000h", "DIMM not supported", "00000000",
                    "DIMM not supported", "DIMM not supported", "0.0"}));
}

TEST_F(InventoryTest, PciRecordsFillTheObjectOfTheirRootPort)
{
    // No begin was sent, so the record creates only its own object and PCI_0 stays missing.
    EXPECT_EQ(ipmitoolRaw(pciInfo, teslaT4OnPort1), accepted);
    EXPECT_EQ(boardObject("PCI_1"), pciObject(1, true, teslaT4Texts));
    EXPECT_TRUE(boardObject("PCI_0").is_null());

    auto onPort2A = teslaT4Texts;
    onPort2A[4] = "Root Port 2A";
    // Port 5 fills PCI_0 with the port name "Root Port 2A".
    EXPECT_EQ(ipmitoolRaw(pciInfo, onRootPort(5)), accepted);
    EXPECT_EQ(boardObject("PCI_0"), pciObject(0, true, onPort2A));

    // Resets so that only the calls made for the ports below are counted.
    resetServices();
    // Each of these ports is acknowledged but maps to no object, so neither a look-up nor a Notify
    // follows.
    for (uint8_t port : {0, 2, 4, 10, 255})
    {
        EXPECT_EQ(ipmitoolRaw(pciInfo, onRootPort(port)), accepted)
            << "root port " << int(port);
    }
    EXPECT_TRUE(inventoryCalls().empty());
}

TEST_F(InventoryTest, DiskRecordsFillTheObjectOfTheirController)
{
    struct Disk
    {
        const char* what;
        std::string record;
        int index;
        std::string port, model, size;
    };
    using namespace std::string_literals;
    // Each record is a controller byte, model length, model bytes, size length and size bytes:
    // "\x00\x03" "ABC\x05" "480GB" is controller 0 (Sata), model ABC and size 480GB. Literals are
    // split after each hex escape because a following hex digit, such as the 4 of 480, would join
    // the escape. The s suffix keeps embedded zero bytes.
    const std::vector<Disk> disks{
        {"SATA",
         "\x00\x03"
         "ABC\x05"
         "480GB"s,
         0, "Sata", "ABC", "480GB"},
        {"sSATA",
         "\x01\x03"
         "ABC\x05"
         "480GB"s,
         1, "sSata", "ABC", "480GB"},
        {"zero byte inside the model",
         "\x00\x06"
         "AB\0CDE\x04"
         "1 TB"s,
         0, "Sata", "AB", "1 TB"},
        {"trailing blanks",
         "\x01\x09"
         "SSD 860  \x03"
         "2TB"s,
         1, "sSata", "SSD 860  ", "2TB"},
        {"model length 0",
         "\x00\x00\x08"
         "960 GB  "s,
         0, "Sata", "", "960 GB  "},
        {"bytes that are not UTF-8",
         "\x01\x05"
         "X\xFF\xC0YZ\x03"
         "1\xE9T"s,
         1, "sSata", "X\uFFFD\uFFFDYZ", "1\uFFFDT"},
    };
    // Controller 0 fills HDD_0 and controller 1 fills HDD_1. A zero byte ends the model early even
    // within its length, trailing blanks are kept, and bytes that are not UTF-8 become U+FFFD.
    for (const auto& disk : disks)
    {
        SCOPED_TRACE(disk.what);
        EXPECT_EQ(ipmitoolRaw(hddInfo, bytesOf(disk.record)), accepted);
        EXPECT_EQ(
            boardObject("HDD_" + std::to_string(disk.index)),
            hddObject(disk.index, true, disk.port, disk.model, disk.size));
    }

    // Controller 2 is acknowledged but publishes nothing.
    resetServices();
    EXPECT_EQ(ipmitoolRaw(hddInfo, bytesOf("\x02\x03"
                                           "ABC\x05"
                                           "480GB"s)),
              accepted);
    EXPECT_TRUE(inventoryCalls().empty());
}

TEST_F(InventoryTest, CpuParametersLandOnePerRequest)
{
    // Exactly 24 bytes, which selector 3 publishes whole. Selector 4 given one more byte publishes
    // an empty SkuRevision.
    const std::string sku24 = "Intel(R) Xeon(R) Gold 61";
    // Each request is a selector byte then a payload. Numbers are little-endian: {0xC8, 0x00}
    // gives 200 and {0xA5, 0, 0, 0x02} gives 0x020000A5. A PCH name stops at its first zero byte.
    // A three-byte microcode or a core count with no bytes leaves only Present, marked nullptr.
    const std::vector<std::pair<Bytes, json>> requests{
        {concat({0}, bytesOf("0x50657")), {{"Signature", text("0x50657")}}},
        {{1, 0xC8, 0x00}, {{"ProcessorCores", text("200")}}},
        {{2, 0xA5, 0x00, 0x00, 0x02},
         {{"MicrocodeVersion", text("0x020000A5")}}},
        {concat({3}, bytesOf(sku24)), {{"SkuNumber", text(sku24)}}},
        {concat({4}, bytesOf(sku24 + "4")), {{"SkuRevision", text("")}}},
        {concat({5}, bytesOf(std::string("C621\0xyz", 8))),
         {{"PchName", text("C621")}}},
        {{6, 'B', 0xFF, '1'}, {{"PchStepping", text("B\uFFFD1")}}},
        {{2, 0xA5, 0x00, 0x00}, nullptr},
        {{1}, nullptr},
    };
    std::vector<json> expected;
    for (const auto& [request, property] : requests)
    {
        EXPECT_EQ(ipmitoolRaw(cpuInfo, request), accepted);
        // Every request sends a Notify with Item.Present true. The CPUInfo interface is added only
        // when the request carries a usable property.
        json interfaces{{item, {{"Present", flag(true)}}}};
        if (!property.is_null())
        {
            interfaces[cpuInfoInterface] = property;
        }
        expected.push_back({{board + "cpu0", interfaces}});
    }
    // One Notify per request, in order, each carrying only that request's property.
    EXPECT_EQ(notified(), expected);

    // The inventory manager keeps every parameter on the one object.
    EXPECT_EQ(boardObject("cpu0"),
              json({{item, {{"Present", flag(true)}}},
                    {cpuInfoInterface,
                     {{"Signature", text("0x50657")},
                      {"ProcessorCores", text("200")},
                      {"MicrocodeVersion", text("0x020000A5")},
                      {"SkuNumber", text(sku24)},
                      {"SkuRevision", text("")},
                      {"PchName", text("C621")},
                      {"PchStepping", text("B\uFFFD1")}}}}));
}

// A noncharacter is well-formed UTF-8 that sd-bus refuses in a string: in any
// text from host bytes it is published as U+FFFD, and the rest of the
// update goes through.
TEST_F(InventoryTest, NoncharactersInHostTextsArePublishedAsReplacements)
{
    struct Field
    {
        const char* what;
        uint8_t cmd;
        Bytes request;
        std::string object, interface, property, published;
    };
    using namespace std::string_literals;
    // Each noncharacter is sent as its well-formed UTF-8 bytes. For the disk model, length 6
    // covers SSD plus the three bytes of U+FDD0, so a single U+FFFD replaces three bytes.
    const std::vector<Field> fields{
        {"DIMM part number, U+FDD0", dimmPresence,
         concat({1, 0, 0}, oem_test::ddr4Record("M393\xEF\xB7\x90-CRC")),
         "dimm2", asset, "PartNumber", "M393\uFFFD-CRC"},
        {"DIMM part number, U+10FFFF", dimmPresence,
         concat({0, 1, 0}, oem_test::ddr4Record("\xF4\x8F\xBF\xBF"
                                                "A4K40")),
         "dimm1", asset, "PartNumber", "\uFFFDA4K40"},
        {"disk model, U+FDD0", hddInfo,
         bytesOf("\x00\x06"
                 "SSD\xEF\xB7\x90\x05"
                 "480GB"s),
         "HDD_0", hddInfoInterface, "ModelName", "SSD\uFFFD"},
        {"disk size, U+1FFFE", hddInfo,
         bytesOf("\x01\x03"
                 "ABC\x07"
                 "1\xF0\x9F\xBF\xBE"
                 "TB"s),
         "HDD_1", hddInfoInterface, "HDDsize", "1\uFFFDTB"},
        {"CPU signature, U+FFFE", cpuInfo,
         concat({0}, bytesOf("0x\xEF\xBF\xBE")), "cpu0", cpuInfoInterface,
         "Signature", "0x\uFFFD"},
        {"CPU SKU number, U+FDEF", cpuInfo,
         concat({3}, bytesOf("Gold\xEF\xB7\xAF")), "cpu0", cpuInfoInterface,
         "SkuNumber", "Gold\uFFFD"},
        {"CPU SKU revision, U+FFFF", cpuInfo,
         concat({4}, bytesOf("\xEF\xBF\xBF"
                             "B1")),
         "cpu0", cpuInfoInterface, "SkuRevision", "\uFFFDB1"},
        {"PCH name, U+10FFFE", cpuInfo,
         concat({5}, bytesOf("C621\xF4\x8F\xBF\xBE")), "cpu0", cpuInfoInterface,
         "PchName", "C621\uFFFD"},
        {"PCH stepping, U+FDD0 twice", cpuInfo,
         concat({6}, bytesOf("\xEF\xB7\x90\xEF\xB7\x90")), "cpu0",
         cpuInfoInterface, "PchStepping", "\uFFFD\uFFFD"},
    };
    // Counted before the loop, so that no priority-3 line from the daemon may appear for any
    // field.
    const auto errorsBefore = daemonErrorCount();
    for (const auto& field : fields)
    {
        SCOPED_TRACE(field.what);
        EXPECT_EQ(ipmitoolRaw(field.cmd, field.request), accepted);
        EXPECT_EQ(boardObject(field.object)[field.interface][field.property],
                  text(field.published));
    }
    // Exactly one Notify per request, so each update went through whole.
    EXPECT_EQ(notified().size(), fields.size());
    EXPECT_EQ(daemonErrorCount(), errorsBefore);
}

TEST_F(InventoryTest, ARefusedNotifyIsJournalledAndTheBiosStillSucceeds)
{
    const std::string failure = "Error in inventory manager notify call";
    // Earlier WHAT values are kept so that only the three new entries are compared.
    const auto before = journalFieldValues(failure, 3, "WHAT");
    // The next three Notify calls fail: the PCI request's, then the begin's dimm0 and dimm1.
    injectError("xyz.openbmc_project.Inventory.Manager", "Notify",
                "xyz.openbmc_project.Common.Error.InternalFailure",
                "inventory refused for the test", 3);

    // The refused Notify is journalled, yet the request still answers 0x00.
    EXPECT_EQ(ipmitoolRaw(pciInfo, teslaT4OnPort1), accepted);
    // The begin step goes on after the two refused DIMMs.
    EXPECT_EQ(ipmitoolRaw(beginEnd, {0x00}), accepted);

    auto expected = before;
    // Each refusal adds one entry whose WHAT holds the call, the error name and its message.
    expected.insert(expected.end(), 3,
                    "sd_bus_call noreply: "
                    "xyz.openbmc_project.Common.Error.InternalFailure: "
                    "inventory refused for the test");
    EXPECT_EQ(journalFieldValues(failure, 3, "WHAT"), expected);
    // The T4 and DIMMs 0 and 1 never arrived; the rest of the begin did.
    const auto objects = inventory();
    // PCI_1 holds the begin's absent form because the T4 Notify was refused.
    EXPECT_EQ(boardObject("PCI_1"), pciObject(1, false, {}));
    EXPECT_FALSE(objects.contains(inventoryRoot + board + "dimm0"));
    EXPECT_FALSE(objects.contains(inventoryRoot + board + "dimm1"));
    EXPECT_EQ(boardObject("dimm2"), dimmObject(2, false, {}));
    EXPECT_EQ(boardObject("HDD_1"), hddObject(1, false, "", "", ""));
}

TEST_F(InventoryTest, NoInventoryServiceFailsTheRequestOnly)
{
    // One GetObject fails, so the next request finds no inventory service.
    injectError("xyz.openbmc_project.ObjectMapper", "GetObject",
                "xyz.openbmc_project.Common.Error.ResourceNotFound",
                "no inventory manager for the test", 1);
    // That request answers 0xFF and sends no Notify.
    EXPECT_EQ(ipmitoolRaw(pciInfo, teslaT4OnPort1), (IpmiAnswer{0xFF, {}}));
    EXPECT_TRUE(notified().empty());

    // The daemon goes on serving, and the next request is published.
    EXPECT_EQ(ipmitoolRaw(pciInfo, teslaT4OnPort1), accepted);
    // The same record is now published normally.
    EXPECT_EQ(boardObject("PCI_1"), pciObject(1, true, teslaT4Texts));
}

} // namespace
