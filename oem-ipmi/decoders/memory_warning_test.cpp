/*
 * Checks the decoder against textTable, a separate transcription of every fixed text, so a slip in
 * either copy shows up as a mismatch. decode() runs the decoder into a guard-filled buffer and
 * returns the result with the text up to the first NUL. expectedText() derives the wanted text
 * from textTable in the decoder's own order of precedence: the formatted major 88 first, then an
 * exact (major, minor) row, then the major code's default row, then the fallback built by
 * fallbackText(). The tests compare the two over all 65,536 code pairs, check which major codes
 * count as known, run edge cases and check snprintf-style truncation for short, zero and negative
 * sizes.
 */
#include "decoders/memory_warning.hpp"

#include <algorithm>
#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Marks the text a major code gives for every minor code it does not list.
constexpr int unlisted = -1;

// One expected text. It holds a minor code's own text when minor is 0 to 255, or the major code's
// default when minor is `unlisted`.
struct TextRow
{
    // Major code, 0 to 255.
    int major;
    // Minor code 0 to 255, or `unlisted` (-1). No real minor code can equal -1, so expectedText()
    // never matches a default row as an exact row.
    int minor;
    // Views a string literal, which lets the whole table be constexpr.
    std::string_view text;
};

// Every fixed text, one row per listed minor code and one per default,
// transcribed separately from the decoder's own tables. Major 0x58 formats its
// text and is checked on its own.
// clang-format off
constexpr auto textTable = std::to_array<TextRow>({
    {2, unlisted, "UDIMM is plugged into a RDIMM/LRDIMM only board"},
    {3, unlisted, "SODIMM is plugged into a RDIMM/LRDIMM only board"},
    {4, unlisted, "Support for 4Gb devices has been fused off"},
    {5, unlisted, "Support for 8Gb devices has been fused off"},
    {6, unlisted, "IMC was disabled by MRC"},
    {7, 2, "Max number of ranks exceeded on the channel. Entire channel has been disabled"},
    {7, 3, "Quad Rank DIMM is not at Slot0 while SR/DR DIMMs are present in the channel. Entire channel has been disabled"},
    {7, 4, "Incompatible DDR DIMM module (type/org/tech/speed etc. not supported). Entire channel has been disabled"},
    {7, 5, "The number of ranks on this device is not supported"},
    {7, 6, "This DIMM does not support DDR3-1067 or higher"},
    {7, 7, "LRDIMM A16 usage is not symmetrical on channel"},
    {7, 8, "Configuration is not supported. Map out this channel"},
    {7, 9, "ECC and non ECC dimms were mixed. ECC is disabled for the entire system if one DIMM is found that does not support it"},
    {7, 10, "LRDIMM x4 & x8 mixing not supported"},
    {7, unlisted, "DIMM is not compatible with the IMC memory controller"},
    {9, 1, "Unable to enable Lockstep mode because ECC is disabled. Switch to independent channel mode"},
    {9, 2, "Mismatched DIMM pairs found across channels"},
    {9, 3, "Memory test failed"},
    {9, unlisted, "Lockstep Channel mode was requested but could not be honored"},
    {10, 1, "3-DIMM-Per-Channel and Quad Rank DIMM were found on the same CPU socket (unsupported config). Channel with Quad Rank DIMM is disabled by MRC"},
    {10, 2, "DIMM was disabled by the MRC as a result of previous DIMM in the channel being disabled due to error (the DIMM itself is not necessarily bad)"},
    {10, unlisted, "DIMM was disabled by MRC"},
    {11, unlisted, "DIMM was disabled due to MemTest errors"},
    {12, 1, "Unable to enable Mirror mode because ECC is disabled."},
    {12, 2, "Mismatched DIMM pairs found across channels. Switch to independent channel mode"},
    {12, 3, "Mirror mode was disabled due to memory test failure"},
    {12, unlisted, "Mirror mode was requested but could not be honored. Memtest failure resulted in a channel being disabled. Switch to independent channel mode"},
    {13, unlisted, "Memory decode limit was reached before all memory could be allocated"},
    {14, 1, "Number of SAD rules exceeded"},
    {14, 2, "Number of TAD rules exceeded"},
    {14, 3, "Number of RIR rules exceeded"},
    {14, 4, "Negative TAD offset"},
    {14, 5, "TAD Limit > SAD Limit"},
    {14, 6, "Interleave 3 Way"},
    {14, unlisted, "Interleave mode failure"},
    {16, 1, "WARN_SPARE_DISABLE_MINOR_RK_SPARE"},
    {16, unlisted, "Unable to enable Spare mode because ECC is disabled. Switch to independent channel mode"},
    {18, 1, "Unused memory is populated on channel 2 in mirror mode"},
    {18, 2, "Unused memory is populated on channel 2 in Lockstep mode"},
    {18, unlisted, "Unused memory is populated on channel 2 in Lockstep or Mirroring mode"},
    {19, 0, "Fault Parts Tracking Rd-Dq-by correctable error"},
    {19, 1, "Fault Parts Tracking Rd-Dq-by uncorrectable error"},
    {19, unlisted, "A read DQ/DQS failure has occurred during training. Channel is disabled"},
    {20, 1, "Round Trip delay exceeds the limit"},
    {20, unlisted, "A tRLCoarse failure has occurred during DDR training. Channel is disabled"},
    {21, 0, "Fault parts Tracking write Fly-by correctable error"},
    {21, unlisted, "A write leveling failure has occurred during training"},
    {22, unlisted, "A write DQ/DQS failure has occurred during training"},
    {23, 1, "DIMM is populated out of order and that it will not be used.<br> If slot 0 is empty then the channel gets disabled"},
    {23, 2, "Lockstep/Mirror mode not enabled due to unused DIMM on Channel 2, and MRC input RAS_TO_INDP_EN=1"},
    {23, unlisted, "Improper DIMM population"},
    {24, 1, "A DIMM without Temp Sensor was found"},
    {24, 2, "A DIMM failed Temp Sensor circuit test"},
    {24, unlisted, "CLTT was requested but could not be honored"},
    {25, unlisted, "Indicates throttling is not sufficient for this DIMM dur to MRC calculation"},
    {26, unlisted, "A DIMM of an unknown category is found when looking up a pre-defined category table. Use a default category"},
    {27, unlisted, "DQS training failure encountered"},
    {28, unlisted, "Hardware Memtest failed and the DIMM is disabled"},
    {29, unlisted, "Page override"},
    {30, unlisted, "DIMM Vref controller circuit (DCP) not detected"},
    {32, unlisted, "Low voltage DDR3/DDR4 problem encountered"},
    {33, unlisted, "2 Low Voltage Quad Rank detected"},
    {34, unlisted, "Low Voltage 3 DPC (DIMM Per Channel) detected"},
    {36, 1, "DQ swizzle uncorrectable error"},
    {36, unlisted, "DQ swizzle failure"},
    {38, unlisted, "CMD CLK eye width too small. Channel is disabled"},
    {40, unlisted, "Invalid FNV OP code"},
    {41, 2, "Minimum eye width too small"},
    {41, 3, "ODT timing overflow"},
    {41, unlisted, "Memory training error"},
    {42, 1, "WARN_NO_MEMORY_MINOR_NO_MEMORY"},
    {42, 2, "WARN_NO_MEMORY_MINOR_ALL_CH_DISABLED"},
    {42, 3, "WARN_NO_MEMORY_MINOR_ALL_CH_DISABLED_MIXED"},
    {42, unlisted, "WARN_NO_DDR_MEMORY"},
    {43, 1, "WARN_RCVNTAP_CMDDELAY_EXCEEDED"},
    {43, unlisted, "WARN_ROUNDTRIP_ERROR"},
    {44, 1, "WARN_SNC24_MODEL_ERROR"},
    {44, 2, "WARN_QUAD_HEMI_MODEL_ERROR"},
    {44, 3, "WARN_SNC24_DIMM_POPULATION_MISMATCH"},
    {44, 4, "WARN_SNC24_INCOMPATIBLE_DDR_CAPACITY"},
    {44, 5, "WARN_SNC24_INCOMPATIBLE_MCDRAM_CAPACITY"},
    {44, 6, "WARN_MCDRAM_CONFIG_NOT_SUPPORTED"},
    {44, 7, "WARN_SNC24_TILE_POPULATION_MISMATCH"},
    {44, unlisted, "WARN_MEMORY_MODEL_ERROR"},
    {45, 1, "WARN_OVERRIDE_TO_FLAT_NO_MCDRAM_MEMORY"},
    {45, 2, "WARN_OVERRIDE_TO_FLAT_NO_DDR_MEMORY"},
    {45, 3, "WARN_OVERRIDE_TO_HYBRID_CACHESIZE_1_2"},
    {45, unlisted, "WARN_OVERRIDE_MEMORY_MODE"},
    {46, unlisted, "WARN_MEM_INIT"},
    {47, 1, "WARN_SENS_AMP_CH_FAILIURE"},
    {47, unlisted, "WARN_SENS_AMP_TRAINING"},
    {48, 19, "FPT: failed Read DqDqs"},
    {48, 20, "FPT: failed Receive Enable"},
    {48, 21, "FPT: failed Write Levelling"},
    {48, 22, "FPT: failed Write DqDqs"},
    {48, 27, "FPT minor correctable memtest"},
    {48, 28, "FPT minor correctable memtest"},
    {48, unlisted, "FPT correctable error"},
    {49, 0, "FPT: failed Write FlyBy"},
    {49, 19, "FPT: failed Read DqDqs"},
    {49, 20, "Receive Enable training failure"},
    {49, 21, "FPT: failed Write Levelling"},
    {49, 22, "FPT: failed Write DqDqs"},
    {49, 27, "FPT: failed DQS Test"},
    {49, 28, "FPT minor correctable memtest"},
    {49, 36, "WARN_FPT_MINOR_LRDIMM_TRAINING"},
    {49, 37, "WARN_FPT_MINOR_VREF_TRAINING"},
    {49, 38, "WARN_FPT_MINOR_LRDIMM_RCVEN_PHASE_TRAINING"},
    {49, 39, "WARN_FPT_MINOR_LRDIMM_RCVEN_CYCLE_TRAINING"},
    {49, 40, "WARN_FPT_MINOR_LRDIMM_READ_DELAY_TRAINING"},
    {49, 41, "WARN_FPT_MINOR_LRDIMM_WL_TRAINING"},
    {49, 42, "WARN_FPT_MINOR_LRDIMM_COARSE_WL_TRAINING"},
    {49, 43, "WARN_FPT_MINOR_LRDIMM_WRITE_DELAY_TRAINING"},
    {49, unlisted, "FPT uncorrectable error"},
    {50, 1, "WARN_TWR_LIMIT_REACHED"},
    {50, 2, "WARN_TWR_LIMIT_ON_LOCKSTEP_CH"},
    {50, unlisted, "WARN_CH_DISABLED"},
    {51, unlisted, "Memory decode limit was reached before all memory could be allocated"},
    {52, 1, "WARN_RT_DIFF_MINOR_EXCEED"},
    {52, unlisted, "WARN_RT_DIFF_EXCEED"},
    {53, unlisted, "WARN_PPR_FAILED"},
    {54, 1, "WARN_MINOR_REGISTER_OVERFLOW"},
    {54, unlisted, "WARN_REGISTER_OVERFLOW"},
    {55, 1, "WARN_SWIZZLE_PATTERN_MISMATCH"},
    {55, unlisted, "WARN_SWIZZLE_DISCOVERY_TRAINING"},
    {56, 1, "WARN_TRAIL_ODT_LIMIT_REACHED"},
    {56, unlisted, "WARN_WRCRC_DISABLE"},
    {57, 1, "WARN_DT_ERROR"},
    {57, 2, "WARN_MEDIA_READY_ERROR"},
    {57, 3, "WARN_POLLING_LOOP_TIMEOUT"},
    {57, 4, "WARN_OPCODE_INDEX_LOOKUP"},
    {57, unlisted, "WARN_FNV_BSR"},
    {58, 1, "WARN_ADDDC_MINOR_DISABLE"},
    {58, unlisted, "WARN_ADDDC_DISABLE"},
    {59, 2, "WARN_SDDC_MINOR_DISABLE"},
    {59, unlisted, "WARN_SDDC_DISABLE"},
    {60, 0, "WARN_FW_CLK_MOVEMENT"},
    {60, 1, "WARN_FW_BCOM_MARGINING"},
    {60, unlisted, "WARN_FW_OUT_OF_DATE"},
    {64, 1, "If MEM_OVERRIDE_EN is enabled but the DIMM configuration has changed, this warning indicates that the MRC has disabled memory overrides"},
    {64, unlisted, "Timing overrides are enabled but the DIMM configuration has changed. Memory overrides will be disabled"},
    {80, unlisted, "MC uncorrectable error"},
    {112, unlisted, "ERR_DIMM_CHANNEL"},
    {116, unlisted, "ERR_BIST_CHECK"},
    {232, 1, "No memory was detected via SPD read"},
    {232, 2, "Memory on all channels of all sockets are disabled due to hardware memtest error"},
    {232, 3, "No memory installed. All channels are disabled"},
    {232, unlisted, "ERR_NO_MEMORY"},
    {233, unlisted, "Memory locked due to LT Bricking"},
    {234, 1, "ERR_RD_DQ_DQS"},
    {234, 2, "ERR_RC_EN"},
    {234, 3, "ERR_WR_LEVEL"},
    {234, 4, "ERR_WR_DQ_DQS"},
    {234, unlisted, "ERR_DDR_INIT"},
    {235, 1, "Software memtest failure"},
    {235, 2, "Hardware memtest failed"},
    {235, 3, "Hardware Memtest failure in Lockstep Channel mode requiring a channel to be disabled"},
    {235, unlisted, "Memory test failure"},
    {236, 1, "ERR_DIMM_PLL_LOCK_ERROR"},
    {236, unlisted, "ERR_VENDOR_SPECIFIC"},
    {237, 1, "Different dimm types are detected installed in the system"},
    {237, 2, "Violation of population rules"},
    {237, 3, "The 3rd DIMM slot can not be populated when QR DIMMs are installed"},
    {237, 4, "UDIMMs and SODIMMs are not supported in the third DIMM slot"},
    {237, 5, "Unsupported DIMM Voltage"},
    {237, 6, "DDR3 and DDR4 dimms cannot be mixed"},
    {237, 7, "Mixing of 256 byte and 512 byte SPD devices is not supported"},
    {237, 8, "Mixing of 3DS and non 3DS LRDIMM is not supported"},
    {237, 9, "ERR_INVALID_DDR4_SPD_CONTENT"},
    {237, 10, "ERR_SMBUS_READ_FAILURE"},
    {237, 11, "ERR_MIXED_MEM_AEP_AND_UDIMM"},
    {237, 12, "ERR_NVMDIMM_NOT_SUPPORTED"},
    {237, 13, "ERR_CPU_CAP_NVMDIMM_NOT_SUPPORTED"},
    {237, unlisted, "UDIMMs and RDIMMs are both present DIMM vendor-specific errors"},
    {238, 1, "ERR_MRC_DIR_NONECC"},
    {238, unlisted, "Number of HAs found in system greater than MAX_HA defined in MRC build"},
    {239, 1, "Boot mode is unknown"},
    {239, 2, "Sub boot mode is unknown"},
    {239, 3, "ERR_INVALID_HOST_ADDR"},
    {239, 4, "ERR_ARRAY_OUT_OF_BOUNDS"},
    {239, 5, "ERR_IMC_NUMBER_EXCEEDED"},
    {239, 6, "ERR_ODT_STRUCT"},
    {239, unlisted, "Indicates a CLTT table structure error. A DIMM is populated in the 3rd slot when quad rank DIMM is present in the channel"},
    {240, 1, "Invalid VR mode, unable to set DRAM VDD"},
    {240, unlisted, "ERR_SET_VDD"},
    {241, unlisted, "Failure occurred reserving memory for IOT"},
    {242, 1, "ERR_RC_INTERNAL_HBM"},
    {242, unlisted, "ERR_RC_INTERNAL"},
    {243, 1, "ERR_INVALID_WRITE_REG_BDF"},
    {243, 2, "ERR_INVALID_WRITE_REG_OFFSET"},
    {243, 3, "ERR_INVALID_READ_REG_BDF"},
    {243, 4, "ERR_INVALID_READ_REG_OFFSET"},
    {243, 5, "ERR_INVALID_WRITE_REG_SIZE"},
    {243, 6, "ERR_INVALID_READ_REG_SIZE"},
    {243, 7, "ERR_UNKNOWN_REG_TYPE"},
    {243, unlisted, "ERR_INVALID_REG_ACCESS"},
    {244, 1, "Unsupported MC frequency set"},
    {244, unlisted, "ERR_SET_MC_FREQ"},
    {245, 1, "Unable to get current MC frequency"},
    {245, unlisted, "ERR_READ_MC_FREQ"},
    {246, 1, "TSOD_POLLING_ENABLED_READ"},
    {246, 2, "TSOD_POLLING_ENABLED_WRITE"},
    {246, 3, "ERR_LRDIMM_SMBUS_READ_FAILURE"},
    {246, unlisted, "ERR_SMBUS"},
    {247, 1, "PCU_NOT_RESPONDING"},
    {247, unlisted, "ERR_PCU"},
    {248, 1, "NGN_DRIVER_NOT_RESPONSIBLE"},
    {248, 2, "NGN_ARRAY_OUT_OF_BOUNDS"},
    {248, 3, "NGN_PMEM_CONFIG_ERROR"},
    {248, 4, "INTERLEAVE_EXCEED"},
    {248, 5, "NGN_BYTES_MISMATCH"},
    {248, 6, "NGN_SKU_MISMATCH"},
    {248, unlisted, "ERR_NGN"},
    {249, 1, "ERR_RIR_RULES_EXCEEDED"},
    {249, unlisted, "ERR_INTERLEAVE_FAILURE"},
    {250, 1, "ERR_SKU_LIMIT_VIOLATION"},
    {250, unlisted, "ERR_SKU_LIMIT"},
});
// clang-format on

constexpr int upiLinkFailureMajor = 88;

// The major codes without any text of their own, as inclusive ranges.
constexpr auto unknownMajorRanges = std::to_array<std::pair<int, int>>({
    {0, 1},
    {8, 8},
    {15, 15},
    {17, 17},
    {31, 31},
    {35, 35},
    {37, 37},
    {39, 39},
    {61, 63},
    {65, 79},
    {81, 87},
    {89, 111},
    {113, 115},
    {117, 231},
    {251, 255},
});

// Guard byte that the decoder never writes: shows which bytes were left alone.
constexpr char untouched = '\x7f';
// Far larger than the longest text, so decode() gives room for every text in full. If a text ever
// outgrew it, the exhaustive test would see a result larger than the stored text.
constexpr size_t bufferSize = 512;

// What one decoder call gave: its return value and the text it stored.
struct Decoded
{
    // The decoder's return value, expected to equal text.size() whenever the whole text fitted.
    int32_t result;
    // The characters before the first NUL in the buffer.
    std::string text;
};

// Runs the decoder once with the whole buffer and collects what it stored. Callers pass major and
// minor in 0 to 255, so the narrowing casts below keep them unchanged.
Decoded decode(int major, int minor)
{
    std::array<char, bufferSize> buffer{};
    // The buffer is filled with the guard byte rather than zeros, so any NUL found later was
    // stored by the decoder and is not a leftover from the initialiser.
    buffer.fill(untouched);
    const int32_t result = oem_orsk_parse_warning_message(
        static_cast<uint8_t>(major), static_cast<uint8_t>(minor), buffer.data(),
        static_cast<int32_t>(buffer.size()));
    // find stops at the terminator that snprintf writes. Had no NUL been written, end would be
    // buffer.end() and the text would be all 512 guard bytes, which no expected text matches.
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {result, std::string(buffer.begin(), end)};
}

// Two uppercase hex digits of a value in 0 to 255, as "%02X" prints it. For 251, 251 / 16 = 15
// gives 'F' and 251 % 16 = 11 gives 'B', so the result is "FB".
std::string twoHexDigits(int value)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[static_cast<size_t>(value / 16)],
            digits[static_cast<size_t>(value % 16)]};
}

// Builds the decoder's text for an unknown major code independently, so a change to the decoder's
// format string shows up. For (8, 2) it gives "Cannot decode error code [Major-code:0x08;
// Minor-code:0x02]".
std::string fallbackText(int major, int minor)
{
    return "Cannot decode error code [Major-code:0x" + twoHexDigits(major) +
           "; Minor-code:0x" + twoHexDigits(minor) + "]";
}

// True when the major code falls inside one of the inclusive ranges. 88 lies between the ranges
// 81-87 and 89-111, so it counts as known.
bool isUnknownMajor(int major)
{
    return std::ranges::any_of(
        unknownMajorRanges, [major](const auto& range)
        { return range.first <= major && major <= range.second; });
}

// The text the table above gives for a pair.
std::string expectedText(int major, int minor)
{
    // Checked first, as the decoder does. std::to_string prints the minor code in decimal like
    // "%d", so minor 255 gives "(Port: 255)".
    if (major == upiLinkFailureMajor)
    {
        return "WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: " +
               std::to_string(minor) + ")";
    }
    // Remembers the major code's default row while the scan goes on. An exact row therefore wins
    // wherever it stands in the table relative to the default.
    const TextRow* otherwise = nullptr;
    for (const TextRow& row : textTable)
    {
        if (row.major == major && row.minor == minor)
        {
            // An exact row ends the search at once.
            return std::string(row.text);
        }
        if (row.major == major && row.minor == unlisted)
        {
            otherwise = &row;
        }
    }
    // No row at all for the major code means it is unknown. For (8, 2) the result is the fallback
    // text showing 0x08 and 0x02.
    return otherwise != nullptr ? std::string(otherwise->text)
                                : fallbackText(major, minor);
}

// Tries all 256 × 256 pairs and demands both the expected text and a result equal to its length.
// The length check also proves that every text fitted in bufferSize.
TEST(MemoryWarningDecoder, EveryPairGivesItsTextAndItsLength)
{
    // Gathers every failing pair with what it got and what it expected, so one run reports all
    // failures instead of stopping at the first.
    std::vector<std::string> mismatches;
    for (int major = 0; major <= 255; ++major)
    {
        for (int minor = 0; minor <= 255; ++minor)
        {
            const Decoded decoded = decode(major, minor);
            const std::string expected = expectedText(major, minor);
            // A result other than the stored length means the text was cut short, or the decoder
            // reported a length it did not write.
            if (decoded.text != expected ||
                decoded.result != static_cast<int32_t>(decoded.text.size()))
            {
                mismatches.push_back(std::to_string(major) + "/" +
                                     std::to_string(minor) + ": got \"" +
                                     decoded.text + "\" (result " +
                                     std::to_string(decoded.result) +
                                     "), expected \"" + expected + "\"");
            }
        }
    }
    EXPECT_THAT(mismatches, IsEmpty());
}

// Checks that unknownMajorRanges and the major codes of textTable (plus 88) split 0 to 255 between
// them with no gap or overlap. It also checks that the decoder falls back for exactly the unknown
// major codes.
TEST(MemoryWarningDecoder, ExactlyTheListedMajorCodesAreKnown)
{
    std::set<int> known{upiLinkFailureMajor};
    for (const TextRow& row : textTable)
    {
        known.insert(row.major);
    }
    // 75 major codes have table rows, plus the formatted 88.
    EXPECT_EQ(known.size(), 76U);

    std::vector<int> misclassified;
    for (int major = 0; major <= 255; ++major)
    {
        // No major code in textTable lists minor 0x5A (90). A known major code therefore gives its
        // default text or the port text, never the fallback.
        const bool decodedAsUnknown =
            decode(major, 0x5A).text == fallbackText(major, 0x5A);
        // The first half compares the decoder with the ranges and the second compares the table
        // with the ranges. A major code found in both the table and the ranges, or in neither,
        // fails the second half.
        if (decodedAsUnknown != isUnknownMajor(major) ||
            known.contains(major) == isUnknownMajor(major))
        {
            misclassified.push_back(major);
        }
    }
    EXPECT_THAT(misclassified, IsEmpty());
}

// Minor 0 usually falls to the default text. This pins down the few major codes that list it, so
// adding or dropping a row for minor 0 is noticed.
TEST(MemoryWarningDecoder, OnlyFewMajorCodesGiveMinorZeroItsOwnText)
{
    // Minor 255 is listed nowhere, so it shows each major code's default.
    std::vector<int> majors;
    for (int major = 0; major <= 255; ++major)
    {
        // 88 and the unknown major codes are left out because their texts include the minor code
        // itself, so minor 0 and minor 255 always differ for them.
        if (decode(major, 0).text != decode(major, 255).text &&
            major != upiLinkFailureMajor && !isUnknownMajor(major))
        {
            majors.push_back(major);
        }
    }
    // The four major codes whose textTable rows list minor 0.
    EXPECT_THAT(majors, ElementsAre(19, 21, 49, 60));
}

// One parameter of MemoryWarningEdgeCase: a code pair and the exact text it must give.
struct EdgeCase
{
    int major;
    int minor;
    std::string_view text;
};

// clang-format off
constexpr auto edgeCases = std::to_array<EdgeCase>({
    {7, 0, "DIMM is not compatible with the IMC memory controller"},
    {7, 1, "DIMM is not compatible with the IMC memory controller"},
    {7, 2, "Max number of ranks exceeded on the channel. Entire channel has been disabled"},
    {7, 10, "LRDIMM x4 & x8 mixing not supported"},
    {7, 11, "DIMM is not compatible with the IMC memory controller"},
    {9, 0, "Lockstep Channel mode was requested but could not be honored"},
    {19, 0, "Fault Parts Tracking Rd-Dq-by correctable error"},
    {21, 0, "Fault parts Tracking write Fly-by correctable error"},
    {49, 0, "FPT: failed Write FlyBy"},
    {60, 0, "WARN_FW_CLK_MOVEMENT"},
    {59, 1, "WARN_SDDC_DISABLE"},
    {59, 2, "WARN_SDDC_MINOR_DISABLE"},
    {48, 23, "FPT correctable error"},
    {48, 26, "FPT correctable error"},
    {48, 27, "FPT minor correctable memtest"},
    {48, 28, "FPT minor correctable memtest"},
    {48, 20, "FPT: failed Receive Enable"},
    {49, 20, "Receive Enable training failure"},
    {13, 7, "Memory decode limit was reached before all memory could be allocated"},
    {51, 7, "Memory decode limit was reached before all memory could be allocated"},
    {23, 1, "DIMM is populated out of order and that it will not be used.<br> If slot 0 is empty then the channel gets disabled"},
    {25, 0, "Indicates throttling is not sufficient for this DIMM dur to MRC calculation"},
    {47, 1, "WARN_SENS_AMP_CH_FAILIURE"},
    {88, 0, "WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: 0)"},
    {88, 3, "WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: 3)"},
    {88, 255, "WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: 255)"},
    {8, 2, "Cannot decode error code [Major-code:0x08; Minor-code:0x02]"},
    {250, 0, "ERR_SKU_LIMIT"},
    {250, 1, "ERR_SKU_LIMIT_VIOLATION"},
    {251, 1, "Cannot decode error code [Major-code:0xFB; Minor-code:0x01]"},
    {0, 0, "Cannot decode error code [Major-code:0x00; Minor-code:0x00]"},
    {1, 0x2A, "Cannot decode error code [Major-code:0x01; Minor-code:0x2A]"},
    {255, 255, "Cannot decode error code [Major-code:0xFF; Minor-code:0xFF]"},
});
// clang-format on

void PrintTo(const EdgeCase& edge, std::ostream* os)
{
    *os << "major " << edge.major << " minor " << edge.minor;
}

// Fixture that TEST_P needs to carry an EdgeCase as its parameter; it adds nothing of its own.
class MemoryWarningEdgeCase : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P(MemoryWarningEdgeCase, GivesItsText)
{
    const EdgeCase& edge = GetParam();
    // Uses the full 512-byte buffer, so every edge-case text fits untruncated.
    const Decoded decoded = decode(edge.major, edge.minor);
    EXPECT_EQ(decoded.text, edge.text);
    // The result must be the full length of the expected text, terminator not counted.
    EXPECT_EQ(decoded.result, static_cast<int32_t>(edge.text.size()));
}

// Creates one test instance per row of edgeCases; PrintTo above names each row by its codes in
// failure output.
INSTANTIATE_TEST_SUITE_P(Codes, MemoryWarningEdgeCase,
                         ::testing::ValuesIn(edgeCases));

// The ranges are the minor codes for which major 49 lists no text. It lists 0, 19 to 22, 27, 28
// and 36 to 43, and every minor code between or after those must give its default.
TEST(MemoryWarningDecoder, Major49GivesItsDefaultOutsideItsList)
{
    const auto ranges = std::to_array<std::pair<int, int>>(
        {{1, 18}, {23, 26}, {29, 35}, {44, 255}});
    for (const auto& [first, last] : ranges)
    {
        for (int minor = first; minor <= last; ++minor)
        {
            EXPECT_EQ(decode(49, minor).text, "FPT uncorrectable error")
                << "minor " << minor;
        }
    }
}

// Passes a size of 10 with a 16-byte buffer. The decoder keeps 9 characters and a NUL and returns
// 47, the full length of the major 2 text. Bytes 10 to 15 keep the guard, so nothing was written
// past the size given.
TEST(MemoryWarningDecoder, ShortBufferKeepsAPrefixAndReportsTheFullLength)
{
    std::array<char, 16> buffer{};
    buffer.fill(untouched);
    // Major 2 has only a default text, so minor 0 gives it.
    EXPECT_EQ(oem_orsk_parse_warning_message(2, 0, buffer.data(), 10), 47);
    EXPECT_EQ(std::string_view(buffer.data()), "UDIMM is ");
    EXPECT_TRUE(std::all_of(buffer.begin() + 10, buffer.end(),
                            [](char c) { return c == untouched; }));
}

// Sizes of 0 and below, down to INT32_MIN, must store nothing yet still return the full length.
// The decoder clamps them to 0 before calling snprintf.
TEST(MemoryWarningDecoder, NoRoomStoresNothing)
{
    for (const int32_t len : {0, -1, -256, INT32_MIN})
    {
        std::array<char, 16> buffer{};
        buffer.fill(untouched);
        EXPECT_EQ(oem_orsk_parse_warning_message(2, 0, buffer.data(), len), 47)
            << "len " << len;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(),
                                [](char c) { return c == untouched; }))
            << "len " << len;
        // With no room to write, a null buffer is allowed. Major 0x58 (88) shows that the
        // formatted text also reports its full length, here with port 7.
        EXPECT_EQ(
            oem_orsk_parse_warning_message(0x58, 7, nullptr, len),
            std::string_view("WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: 7)")
                .size())
            << "len " << len;
    }
}

// For a text of `full` characters decoded into `len` bytes: the first
// min(len - 1, full) characters, a NUL, and nothing written past it.
bool isBoundedPrefix(const std::array<char, bufferSize>& buffer, int32_t len,
                     const std::string& full)
{
    // A size of 0 stores not even a terminator, so the whole buffer must still hold the guard.
    if (len == 0)
    {
        return std::all_of(buffer.begin(), buffer.end(),
                           [](char c) { return c == untouched; });
    }
    // A size of len keeps at most len - 1 characters. For len 10 and a 47-character text, stored =
    // 9 and the NUL lands at index 9.
    const size_t stored = std::min(static_cast<size_t>(len) - 1, full.size());
    // The casts give the iterator offsets a signed type.
    return std::equal(full.begin(), full.begin() + static_cast<long>(stored),
                      buffer.begin()) &&
           buffer[stored] == '\0' &&
           std::all_of(buffer.begin() + static_cast<long>(stored) + 1,
                       buffer.end(), [](char c) { return c == untouched; });
}

// For each pair, tries every size from 0 up to full + 1, the smallest size that holds the text and
// its NUL. Each call must return the full length and leave a bounded prefix.
TEST(MemoryWarningDecoder, EveryBufferSizeKeepsAPrefixOfEveryText)
{
    std::vector<std::string> failures;
    for (int major = 0; major <= 255; ++major)
    {
        for (int minor = 0; minor <= 255; ++minor)
        {
            // The untruncated text from decode() is the reference for every shorter size.
            const Decoded complete = decode(major, minor);
            const auto full = static_cast<int32_t>(complete.text.size());
            for (int32_t len = 0; len <= full + 1; ++len)
            {
                std::array<char, bufferSize> buffer{};
                buffer.fill(untouched);
                const int32_t result = oem_orsk_parse_warning_message(
                    static_cast<uint8_t>(major), static_cast<uint8_t>(minor),
                    buffer.data(), len);
                // A failure is either a result other than the full length or a buffer that is not
                // the bounded prefix, for example a byte written past the NUL.
                if (result != full ||
                    !isBoundedPrefix(buffer, len, complete.text))
                {
                    failures.push_back(std::to_string(major) + "/" +
                                       std::to_string(minor) + " len " +
                                       std::to_string(len));
                }
            }
        }
    }
    EXPECT_THAT(failures, IsEmpty());
}

} // namespace
