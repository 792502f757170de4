#pragma once

// SPD records for the DIMM inventory tests.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace oem_test
{

// A record of the 182 bytes that the decoders read: zero but for `fields`
// (offset, value) and the part number, written from byte 128 on.
inline std::vector<uint8_t>
spdRecord(std::initializer_list<std::pair<size_t, uint8_t>> fields,
          std::string_view partNumber)
{
    std::vector<uint8_t> record(182);
    for (const auto& [offset, value] : fields)
    {
        record.at(offset) = value;
    }
    std::copy(partNumber.begin(), partNumber.end(), record.begin() + 128);
    return record;
}

// 32 GB DDR4 RDIMM: revision 1.2, 8 Gbit dies, two ranks of x4, 64 bits
// with ECC, Samsung, serial 031A2B3C.
inline std::vector<uint8_t> ddr4Record(std::string_view partNumber)
{
    return spdRecord({{1, 0x12},
                      {2, 0x0C},
                      {3, 0x01},
                      {4, 0x45},
                      {12, 0x08},
                      {13, 0x0B},
                      {117, 0x80},
                      {118, 0xCE},
                      {122, 0x03},
                      {123, 0x1A},
                      {124, 0x2B},
                      {125, 0x3C}},
                     partNumber);
}

// 512 GB AEP module: revision 1.1, RDIMM, 64-bit width, capacity code 0x30,
// Intel, serial 89ABCDEF.
inline std::vector<uint8_t> aepRecord()
{
    return spdRecord({{1, 0x11},
                      {2, 0x0D},
                      {3, 0x01},
                      {178, 0x30},
                      {181, 0x03},
                      {117, 0x80},
                      {118, 0x89},
                      {122, 0x89},
                      {123, 0xAB},
                      {124, 0xCD},
                      {125, 0xEF}},
                     "NMA1XXD512GPS       ");
}

// Device type 0x12, which the decoders do not know: revision 1.0, Hynix,
// serial 00000A01, a DDR3-like body.
inline std::vector<uint8_t> unknownTypeRecord()
{
    return spdRecord({{1, 0x10},
                      {2, 0x12},
                      {3, 0x01},
                      {4, 0x03},
                      {7, 0x09},
                      {8, 0x0B},
                      {117, 0x80},
                      {118, 0xAD},
                      {124, 0x0A},
                      {125, 0x01}},
                     "HMA82GR7AFR8N-VK    ");
}

} // namespace oem_test
