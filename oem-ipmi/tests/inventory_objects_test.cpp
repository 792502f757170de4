// The inventory objects as the commands build them: interfaces, properties
// and the decoded texts.
#include "decoders/test_fixtures/ddr3_spd.hpp"
#include "inventory/get_hdd_info.hpp"
#include "inventory/set_cpu_info.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "inventory/set_pci_info.hpp"
#include "spd_records.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace bus
{

// Google Test finds this overload by argument-dependent lookup, so it must sit in namespace bus
// beside ObjectPath; failing comparisons then print each key as its path text.
inline void PrintTo(const ObjectPath& path, std::ostream* os)
{
    *os << path.str;
}

} // namespace bus

namespace
{

using ipmi::InterfaceMap;
using ipmi::ObjectMap;
using ipmi::PropertyMap;
using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

// Interface names that key the expected InterfaceMaps. Each must equal the string the builder
// uses, because whole ObjectMaps are compared with EXPECT_EQ and one differing key fails the case.
constexpr auto item = "xyz.openbmc_project.Inventory.Item";
constexpr auto asset = "xyz.openbmc_project.Inventory.Decorator.Asset";
constexpr auto vendorInformation =
    "xyz.openbmc_project.Inventory.Decorator.VendorInformation";
constexpr auto revision = "xyz.openbmc_project.Inventory.Decorator.Revision";
constexpr auto replaceable =
    "xyz.openbmc_project.Inventory.Decorator.Replaceable";
constexpr auto cpuInfo = "xyz.openbmc_project.Inventory.Decorator.CPUInfo";
constexpr auto pciInfo = "xyz.openbmc_project.Inventory.pciinfo";
constexpr auto hddInfo = "xyz.openbmc_project.Inventory.HarddriveInfo";

// Wraps one path and its interfaces into a single-entry ObjectMap, the shape each getXObjectMap
// result below is compared against.
ObjectMap object(const std::string& path, InterfaceMap interfaces)
{
    return {{bus::ObjectPath{path}, std::move(interfaces)}};
}

// --- DIMM ---------------------------------------------------------------

struct DimmTexts
{
    // Cases fill these by brace initialisation in declaration order, so reordering the members
    // would silently move each expected text to another property.
    std::string manufacturer, partNumber, serialNumber, capacity, type, version;
};

// Expected DIMM object at the fixed dimm7 path. Capacity and type land in CustomField1 and
// CustomField2, and FieldReplaceable is true whether or not the DIMM is present.
ObjectMap dimmObject(const std::string& name, bool present,
                     const DimmTexts& texts)
{
    return object(
        "/system/chassis/motherboard/dimm7",
        {{item, {{"Present", present}, {"PrettyName", name}}},
         {asset,
          {{"Manufacturer", texts.manufacturer},
           {"PartNumber", texts.partNumber},
           {"SerialNumber", texts.serialNumber}}},
         {vendorInformation,
          {{"CustomField1", texts.capacity}, {"CustomField2", texts.type}}},
         {revision, {{"Version", texts.version}}},
         {replaceable, {{"FieldReplaceable", true}}}});
}

TEST(DimmObjectTest, AnAbsentDimmHasEmptyTextsAndNoRecord)
{
    // A null record with present false expects the value-initialised DimmTexts, so all six texts
    // are empty strings while FieldReplaceable stays true.
    EXPECT_EQ(ipmi::getObjectMap("DIMM_7", "/system/chassis/motherboard/dimm7",
                                 nullptr, false),
              dimmObject("DIMM_7", false, {}));
}

struct DimmCase
{
    const char* what;
    Bytes spd;
    DimmTexts texts;
    // Names the case by its what text in test output instead of dumping the SPD bytes.
    friend void PrintTo(const DimmCase& c, std::ostream* os) { *os << c.what; }
};

class PresentDimmCase : public ::testing::TestWithParam<DimmCase>
{
};

TEST_P(PresentDimmCase, CarriesTheDecodedTexts)
{
    // Only the record's start pointer is passed, with no size.
    EXPECT_EQ(ipmi::getObjectMap("DIMM_7", "/system/chassis/motherboard/dimm7",
                                 GetParam().spd.data(), true),
              dimmObject("DIMM_7", true, GetParam().texts));
}

// The DDR4 part number is padded with four blanks and expected without them. In the non-UTF-8
// case, 0xFF and the 0xC3 lead byte followed by '(' each become one U+FFFD, while the complete E2
// 82 AC sequence stays the euro sign. A 182-byte zero record still yields texts: 'Manufacturer:
// 0000h', version '0.0' and 'DIMM not supported'.
INSTANTIATE_TEST_SUITE_P(
    Records, PresentDimmCase,
    ::testing::Values(
        DimmCase{"a real DDR3 SO-DIMM, as its data sheet reads",
                 Bytes(decoders::test_fixtures::hynixDdr3SoDimmSpd.begin(),
                       decoders::test_fixtures::hynixDdr3SoDimmSpd.end()),
                 {"Hynix", "HMT451S6MFR8C-PB", "214F0E93", "4 GB",
                  "SO-DIMM (DDR3)", "1.2"}},
        DimmCase{"DDR4",
                 oem_test::ddr4Record("M393A4K40BB1-CRC    "),
                 {"Samsung", "M393A4K40BB1-CRC", "031A2B3C", "32 GB",
                  "RDIMM (DDR4)", "1.2"}},
        DimmCase{"AEP",
                 oem_test::aepRecord(),
                 {"Intel", "NMA1XXD512GPS", "89ABCDEF", "512 GB", "RDIMM (AEP)",
                  "1.1"}},
        DimmCase{"device type 0x12",
                 oem_test::unknownTypeRecord(),
                 {"Hynix", "DIMM not supported", "00000A01",
                  "DIMM not supported", "DIMM not supported", "1.0"}},
        DimmCase{"part number bytes that are not UTF-8",
                 oem_test::ddr4Record("AB\xFF\xC3(\xE2\x82\xAC"),
                 {"Samsung", "AB\uFFFD\uFFFD(\u20AC", "031A2B3C", "32 GB",
                  "RDIMM (DDR4)", "1.2"}},
        DimmCase{"all zero",
                 Bytes(182),
                 {"Manufacturer: 0000h", "DIMM not supported", "00000000",
                  "DIMM not supported", "DIMM not supported", "0.0"}}));

// --- CPU ----------------------------------------------------------------

struct CpuCase
{
    const char* what;
    // First byte selects the CPU parameter; the rest is its data.
    Bytes request;
    // The one CPUInfo property expected, or nullopt when no CPUInfo interface may appear.
    std::optional<PropertyMap> cpuInfoProperties;
    friend void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.what; }
};

class CpuObjectCase : public ::testing::TestWithParam<CpuCase>
{
};

TEST_P(CpuObjectCase, CarriesOneParameter)
{
    const auto& request = GetParam().request;
    // For a CPU the Item interface carries only Present, with no PrettyName, unlike the DIMM, PCI
    // and disk objects.
    InterfaceMap expected{{item, {{"Present", true}}}};
    if (GetParam().cpuInfoProperties)
    {
        expected.emplace(cpuInfo, *GetParam().cpuInfoProperties);
    }
    // The object is always present, whatever the flag says.
    for (bool present : {true, false})
    {
        // The length excludes the selector byte: {1, 0x10, 0x00} is sent with length 2. Casting
        // before subtracting makes an empty request -1 rather than a wrapped size_t.
        EXPECT_EQ(ipmi::getCPUObjectMap(
                      "/system/chassis/motherboard/cpu0",
                      reinterpret_cast<const char*>(request.data()),
                      static_cast<int>(request.size()) - 1, present),
                  object("/system/chassis/motherboard/cpu0", expected));
    }
}

// Builds the selector byte followed by the text's bytes with no terminator, so zero bytes inside
// the text are sent as data.
Bytes textRequest(uint8_t selector, const std::string& text)
{
    // Sized first: GCC 12 for armhf warns falsely about inserting into a
    // one-byte vector.
    Bytes request(1 + text.size());
    request[0] = selector;
    std::copy(text.begin(), text.end(), request.begin() + 1);
    return request;
}

// Exactly 24 characters, the longest text kept whole; one more character makes the SKU revision
// case expect an empty property.
const std::string text24 = "Intel(R) Xeon(R) Gold 61";

// Selector 0 without data still sets an empty Signature, while selector 1 without data sets
// nothing. Core count 0xC8 must read 200, not -56. Microcode takes exactly four bytes, least
// significant first: A5 00 00 02 prints 0x020000A5 and FF FE 80 F0 prints 0xF080FEFF; three or
// five bytes give no property. Texts over 24 characters become empty and a zero byte ends the PCH
// name.
INSTANTIATE_TEST_SUITE_P(
    Parameters, CpuObjectCase,
    ::testing::Values(
        CpuCase{"signature", textRequest(0, "0x50657"),
                PropertyMap{{"Signature", "0x50657"s}}},
        CpuCase{
            "signature without value", {0}, PropertyMap{{"Signature", ""s}}},
        CpuCase{"core count",
                {1, 0x10, 0x00},
                PropertyMap{{"ProcessorCores", "16"s}}},
        CpuCase{"core count is unsigned",
                {1, 0xC8},
                PropertyMap{{"ProcessorCores", "200"s}}},
        CpuCase{"core count without value", {1}, std::nullopt},
        CpuCase{"microcode, little-endian",
                {2, 0xA5, 0x00, 0x00, 0x02},
                PropertyMap{{"MicrocodeVersion", "0x020000A5"s}}},
        CpuCase{"microcode, high bytes",
                {2, 0xFF, 0xFE, 0x80, 0xF0},
                PropertyMap{{"MicrocodeVersion", "0xF080FEFF"s}}},
        CpuCase{"microcode of 3 bytes", {2, 0xA5, 0x00, 0x00}, std::nullopt},
        CpuCase{"microcode of 5 bytes", {2, 1, 2, 3, 4, 5}, std::nullopt},
        CpuCase{"SKU number, 24 characters", textRequest(3, text24),
                PropertyMap{{"SkuNumber", text24}}},
        CpuCase{"SKU revision, 25 characters is empty",
                textRequest(4, text24 + "4"),
                PropertyMap{{"SkuRevision", ""s}}},
        CpuCase{"PCH name ends at a zero byte",
                textRequest(5, "C621A"s + '\0' + "xyz"),
                PropertyMap{{"PchName", "C621A"s}}},
        CpuCase{"PCH stepping, bytes that are not UTF-8",
                textRequest(6, "B\xFF"
                               "1"),
                PropertyMap{{"PchStepping", "B\uFFFD"
                                            "1"s}}},
        CpuCase{"selector 7 names no property", {7, 1}, std::nullopt}));

// A null request with length -1, so no selector at all, gives the Item interface alone.
TEST(CpuObjectTest, NoSelectorNoParameter)
{
    EXPECT_EQ(ipmi::getCPUObjectMap("/system/chassis/motherboard/cpu0", nullptr,
                                    -1, true),
              object("/system/chassis/motherboard/cpu0",
                     {{item, {{"Present", true}}}}));
}

// --- PCI ----------------------------------------------------------------

InterfaceMap pciInterfaces(const std::string& name, bool present,
                           std::array<std::string, 7> texts)
{
    // The seven texts fill the pciinfo properties in this order; a value-initialised array makes
    // all seven empty for an absent slot.
    return {{item, {{"Present", present}, {"PrettyName", name}}},
            {pciInfo,
             {{"VendorID", texts[0]},
              {"DeviceID", texts[1]},
              {"SubsystemVID", texts[2]},
              {"SubsystemDevID", texts[3]},
              {"PortNumber", texts[4]},
              {"PortSpeed", texts[5]},
              {"PortWidth", texts[6]}}}};
}

TEST(PciObjectTest, ATeslaT4OnRootPort1A)
{
    // Vendor, device, subsystem vendor and subsystem device are big-endian byte pairs, then come
    // port number, speed and width bytes; the last three bytes are non-zero yet change none of the
    // expected texts.
    const Bytes record{0x10, 0xDE, 0x1E, 0xB8, 0x10, 0xDE, 0x12,
                       0xA2, 0x01, 0x03, 0x10, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(ipmi::getPCIObjectMap("PCI_1",
                                    "/system/chassis/motherboard/PCI_1",
                                    record.data(), true),
              object("/system/chassis/motherboard/PCI_1",
                     pciInterfaces("PCI_1", true,
                                   {"NVIDIA", "NVIDIA GPU Tesla T4", "NVIDIA",
                                    "NVIDIA GPU Tesla T4", "Root Port 1A",
                                    "8 Gbps", "16x"})));
}

TEST(PciObjectTest, UnnamedIdentifiersInHexadecimal)
{
    // Identifiers without a known name print as four upper-case hex digits and an h: bytes 0x80
    // 0x86 give 8086h. Speed byte 0 reads 'Link not up' and width 3 reads 'Unknown'.
    const Bytes record{0x80, 0x86, 0x15, 0x72, 0x10, 0xDE, 0x1B,
                       0xB3, 0x05, 0x00, 0x03, 0,    0,    0};
    EXPECT_EQ(
        ipmi::getPCIObjectMap("PCI_0", "/system/chassis/motherboard/PCI_0",
                              record.data(), true),
        object("/system/chassis/motherboard/PCI_0",
               pciInterfaces("PCI_0", true,
                             {"8086h", "1572h", "NVIDIA", "1BB3h",
                              "Root Port 2A", "Link not up", "Unknown"})));
}

TEST(PciObjectTest, AnAbsentObjectHasEmptyTextsAndNoRecord)
{
    // A null record with present false leaves all seven pciinfo texts empty.
    EXPECT_EQ(ipmi::getPCIObjectMap(
                  "PCI_0", "/system/chassis/motherboard/PCI_0", nullptr, false),
              object("/system/chassis/motherboard/PCI_0",
                     pciInterfaces("PCI_0", false, {})));
}

// --- disks --------------------------------------------------------------

struct HddCase
{
    const char* what;
    // Port selector byte, model length and model bytes, then size length and size bytes, as the
    // cases lay them out.
    Bytes record;
    std::string port, model, size;
    friend void PrintTo(const HddCase& c, std::ostream* os) { *os << c.what; }
};

class HddObjectCase : public ::testing::TestWithParam<HddCase>
{
};

// Expected disk object at the fixed HDD_1 path with PrettyName HDD_1; only Present and the three
// HddInfo texts vary.
ObjectMap hddObject(bool present, const std::string& port,
                    const std::string& model, const std::string& size)
{
    return object(
        "/system/chassis/motherboard/HDD_1",
        {{item, {{"Present", present}, {"PrettyName", "HDD_1"s}}},
         {hddInfo, {{"Port", port}, {"ModelName", model}, {"HDDsize", size}}}});
}

TEST_P(HddObjectCase, CarriesTheRecordsTexts)
{
    EXPECT_EQ(
        ipmi::getHDDObjectMap("HDD_1", "/system/chassis/motherboard/HDD_1",
                              GetParam().record.data(), true),
        hddObject(true, GetParam().port, GetParam().model, GetParam().size));
}

// Callers pass std::string values made with the s suffix, so embedded zero bytes such as port 0
// reach the record; a plain C string would end at them.
Bytes bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Literals are split after each length byte because a hex escape takes every following hex digit:
// as one literal, \x05 followed by 480GB would be read as a single escape. Port byte 0 gives Sata
// and 1 sSata. A zero byte ends the model early, trailing blanks stay, and model length 0 goes
// straight to the size length.
INSTANTIATE_TEST_SUITE_P(Records, HddObjectCase,
                         ::testing::Values(HddCase{"SATA",
                                                   bytesOf("\x00\x03"
                                                           "ABC\x05"
                                                           "480GB"s),
                                                   "Sata", "ABC", "480GB"},
                                           HddCase{"sSATA",
                                                   bytesOf("\x01\x03"
                                                           "ABC\x05"
                                                           "480GB"s),
                                                   "sSata", "ABC", "480GB"},
                                           HddCase{"zero byte inside the model",
                                                   bytesOf("\x00\x06"
                                                           "AB\0CDE\x04"
                                                           "1 TB"s),
                                                   "Sata", "AB", "1 TB"},
                                           HddCase{"trailing blanks kept",
                                                   bytesOf("\x00\x06"
                                                           "SSD   \x02"
                                                           "2T"s),
                                                   "Sata", "SSD   ", "2T"},
                                           HddCase{"model length 0",
                                                   bytesOf("\x01\x00\x08"
                                                           "960 GB  "s),
                                                   "sSata", "", "960 GB  "},
                                           HddCase{"bytes that are not UTF-8",
                                                   bytesOf("\x00\x04"
                                                           "X\xFF\xC0Y\x03"
                                                           "1\xE9T"s),
                                                   "Sata", "X\uFFFD\uFFFDY",
                                                   "1\uFFFDT"}));

TEST(HddObjectTest, LongTextsAreCut)
{
    // Model length 0xC8 is 200 and size length 0x28 is 40; the builder keeps 127 model characters
    // and 29 size characters.
    auto record = bytesOf("\x00\xC8"s + std::string(200, 'm') + "\x28"s +
                          std::string(40, 's'));
    EXPECT_EQ(
        ipmi::getHDDObjectMap("HDD_1", "/system/chassis/motherboard/HDD_1",
                              record.data(), true),
        hddObject(true, "Sata", std::string(127, 'm'), std::string(29, 's')));
}

TEST(HddObjectTest, AnAbsentObjectHasEmptyTextsAndNoRecord)
{
    // Absent with a null record: Present is false and Port, ModelName and HDDsize are all empty.
    EXPECT_EQ(ipmi::getHDDObjectMap(
                  "HDD_1", "/system/chassis/motherboard/HDD_1", nullptr, false),
              hddObject(false, "", "", ""));
}

} // namespace
