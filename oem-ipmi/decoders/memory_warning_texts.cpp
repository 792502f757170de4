/*
 * Maps a memory warning's (major, minor) code pair to a fixed English text held in two
 * compile-time tables. fixedText() first binary-searches defaultTexts for the major code and
 * returns nullptr when it is absent, which the caller turns into its fallback message. Only then
 * does it search listedTexts for the exact pair, returning the major code's default when the pair
 * is not listed. Both searches rely on sorted tables; static_asserts check that order at compile
 * time, along with no duplicates and a default for each listed major code. A misplaced row
 * therefore breaks the build rather than a lookup.
 */
#include "decoders/memory_warning_texts.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace decoders::memory_warning
{
namespace
{

// A text of its own for one minor code of a major code.
struct ListedText
{
    // Major code of the row. Rows for the same major code sit together in minor order.
    uint8_t major;
    // Minor code that gets its own text. Any minor code not listed for this major falls back to
    // the major code's DefaultText.
    uint8_t minor;
    // String literal with static storage, which fixedText() returns as is.
    const char* text;
};

// The text of a major code for every minor code it does not list.
struct DefaultText
{
    // Major code. Having a row here is what makes the major code known to fixedText().
    uint8_t major;
    // Text for every minor code of this major code that has no ListedText row.
    const char* text;
};

// Sorted by (major, minor); the lookups below rely on it. One row per line.
// clang-format off
constexpr auto listedTexts = std::to_array<ListedText>({
    {0x07, 2, "Max number of ranks exceeded on the channel. Entire channel has been disabled"},
    {0x07, 3, "Quad Rank DIMM is not at Slot0 while SR/DR DIMMs are present in the channel. Entire channel has been disabled"},
    {0x07, 4, "Incompatible DDR DIMM module (type/org/tech/speed etc. not supported). Entire channel has been disabled"},
    {0x07, 5, "The number of ranks on this device is not supported"},
    {0x07, 6, "This DIMM does not support DDR3-1067 or higher"},
    {0x07, 7, "LRDIMM A16 usage is not symmetrical on channel"},
    {0x07, 8, "Configuration is not supported. Map out this channel"},
    {0x07, 9, "ECC and non ECC dimms were mixed. ECC is disabled for the entire system if one DIMM is found that does not support it"},
    {0x07, 10, "LRDIMM x4 & x8 mixing not supported"},
    {0x09, 1, "Unable to enable Lockstep mode because ECC is disabled. Switch to independent channel mode"},
    {0x09, 2, "Mismatched DIMM pairs found across channels"},
    {0x09, 3, "Memory test failed"},
    {0x0A, 1, "3-DIMM-Per-Channel and Quad Rank DIMM were found on the same CPU socket (unsupported config). Channel with Quad Rank DIMM is disabled by MRC"},
    {0x0A, 2, "DIMM was disabled by the MRC as a result of previous DIMM in the channel being disabled due to error (the DIMM itself is not necessarily bad)"},
    {0x0C, 1, "Unable to enable Mirror mode because ECC is disabled."},
    {0x0C, 2, "Mismatched DIMM pairs found across channels. Switch to independent channel mode"},
    {0x0C, 3, "Mirror mode was disabled due to memory test failure"},
    {0x0E, 1, "Number of SAD rules exceeded"},
    {0x0E, 2, "Number of TAD rules exceeded"},
    {0x0E, 3, "Number of RIR rules exceeded"},
    {0x0E, 4, "Negative TAD offset"},
    {0x0E, 5, "TAD Limit > SAD Limit"},
    {0x0E, 6, "Interleave 3 Way"},
    {0x10, 1, "WARN_SPARE_DISABLE_MINOR_RK_SPARE"},
    {0x12, 1, "Unused memory is populated on channel 2 in mirror mode"},
    {0x12, 2, "Unused memory is populated on channel 2 in Lockstep mode"},
    {0x13, 0, "Fault Parts Tracking Rd-Dq-by correctable error"},
    {0x13, 1, "Fault Parts Tracking Rd-Dq-by uncorrectable error"},
    {0x14, 1, "Round Trip delay exceeds the limit"},
    {0x15, 0, "Fault parts Tracking write Fly-by correctable error"},
    {0x17, 1, "DIMM is populated out of order and that it will not be used.<br> If slot 0 is empty then the channel gets disabled"},
    {0x17, 2, "Lockstep/Mirror mode not enabled due to unused DIMM on Channel 2, and MRC input RAS_TO_INDP_EN=1"},
    {0x18, 1, "A DIMM without Temp Sensor was found"},
    {0x18, 2, "A DIMM failed Temp Sensor circuit test"},
    {0x24, 1, "DQ swizzle uncorrectable error"},
    {0x29, 2, "Minimum eye width too small"},
    {0x29, 3, "ODT timing overflow"},
    {0x2A, 1, "WARN_NO_MEMORY_MINOR_NO_MEMORY"},
    {0x2A, 2, "WARN_NO_MEMORY_MINOR_ALL_CH_DISABLED"},
    {0x2A, 3, "WARN_NO_MEMORY_MINOR_ALL_CH_DISABLED_MIXED"},
    {0x2B, 1, "WARN_RCVNTAP_CMDDELAY_EXCEEDED"},
    {0x2C, 1, "WARN_SNC24_MODEL_ERROR"},
    {0x2C, 2, "WARN_QUAD_HEMI_MODEL_ERROR"},
    {0x2C, 3, "WARN_SNC24_DIMM_POPULATION_MISMATCH"},
    {0x2C, 4, "WARN_SNC24_INCOMPATIBLE_DDR_CAPACITY"},
    {0x2C, 5, "WARN_SNC24_INCOMPATIBLE_MCDRAM_CAPACITY"},
    {0x2C, 6, "WARN_MCDRAM_CONFIG_NOT_SUPPORTED"},
    {0x2C, 7, "WARN_SNC24_TILE_POPULATION_MISMATCH"},
    {0x2D, 1, "WARN_OVERRIDE_TO_FLAT_NO_MCDRAM_MEMORY"},
    {0x2D, 2, "WARN_OVERRIDE_TO_FLAT_NO_DDR_MEMORY"},
    {0x2D, 3, "WARN_OVERRIDE_TO_HYBRID_CACHESIZE_1_2"},
    {0x2F, 1, "WARN_SENS_AMP_CH_FAILIURE"},
    {0x30, 19, "FPT: failed Read DqDqs"},
    {0x30, 20, "FPT: failed Receive Enable"},
    {0x30, 21, "FPT: failed Write Levelling"},
    {0x30, 22, "FPT: failed Write DqDqs"},
    {0x30, 27, "FPT minor correctable memtest"},
    {0x30, 28, "FPT minor correctable memtest"},
    {0x31, 0, "FPT: failed Write FlyBy"},
    {0x31, 19, "FPT: failed Read DqDqs"},
    {0x31, 20, "Receive Enable training failure"},
    {0x31, 21, "FPT: failed Write Levelling"},
    {0x31, 22, "FPT: failed Write DqDqs"},
    {0x31, 27, "FPT: failed DQS Test"},
    {0x31, 28, "FPT minor correctable memtest"},
    {0x31, 36, "WARN_FPT_MINOR_LRDIMM_TRAINING"},
    {0x31, 37, "WARN_FPT_MINOR_VREF_TRAINING"},
    {0x31, 38, "WARN_FPT_MINOR_LRDIMM_RCVEN_PHASE_TRAINING"},
    {0x31, 39, "WARN_FPT_MINOR_LRDIMM_RCVEN_CYCLE_TRAINING"},
    {0x31, 40, "WARN_FPT_MINOR_LRDIMM_READ_DELAY_TRAINING"},
    {0x31, 41, "WARN_FPT_MINOR_LRDIMM_WL_TRAINING"},
    {0x31, 42, "WARN_FPT_MINOR_LRDIMM_COARSE_WL_TRAINING"},
    {0x31, 43, "WARN_FPT_MINOR_LRDIMM_WRITE_DELAY_TRAINING"},
    {0x32, 1, "WARN_TWR_LIMIT_REACHED"},
    {0x32, 2, "WARN_TWR_LIMIT_ON_LOCKSTEP_CH"},
    {0x34, 1, "WARN_RT_DIFF_MINOR_EXCEED"},
    {0x36, 1, "WARN_MINOR_REGISTER_OVERFLOW"},
    {0x37, 1, "WARN_SWIZZLE_PATTERN_MISMATCH"},
    {0x38, 1, "WARN_TRAIL_ODT_LIMIT_REACHED"},
    {0x39, 1, "WARN_DT_ERROR"},
    {0x39, 2, "WARN_MEDIA_READY_ERROR"},
    {0x39, 3, "WARN_POLLING_LOOP_TIMEOUT"},
    {0x39, 4, "WARN_OPCODE_INDEX_LOOKUP"},
    {0x3A, 1, "WARN_ADDDC_MINOR_DISABLE"},
    {0x3B, 2, "WARN_SDDC_MINOR_DISABLE"},
    {0x3C, 0, "WARN_FW_CLK_MOVEMENT"},
    {0x3C, 1, "WARN_FW_BCOM_MARGINING"},
    {0x40, 1, "If MEM_OVERRIDE_EN is enabled but the DIMM configuration has changed, this warning indicates that the MRC has disabled memory overrides"},
    {0xE8, 1, "No memory was detected via SPD read"},
    {0xE8, 2, "Memory on all channels of all sockets are disabled due to hardware memtest error"},
    {0xE8, 3, "No memory installed. All channels are disabled"},
    {0xEA, 1, "ERR_RD_DQ_DQS"},
    {0xEA, 2, "ERR_RC_EN"},
    {0xEA, 3, "ERR_WR_LEVEL"},
    {0xEA, 4, "ERR_WR_DQ_DQS"},
    {0xEB, 1, "Software memtest failure"},
    {0xEB, 2, "Hardware memtest failed"},
    {0xEB, 3, "Hardware Memtest failure in Lockstep Channel mode requiring a channel to be disabled"},
    {0xEC, 1, "ERR_DIMM_PLL_LOCK_ERROR"},
    {0xED, 1, "Different dimm types are detected installed in the system"},
    {0xED, 2, "Violation of population rules"},
    {0xED, 3, "The 3rd DIMM slot can not be populated when QR DIMMs are installed"},
    {0xED, 4, "UDIMMs and SODIMMs are not supported in the third DIMM slot"},
    {0xED, 5, "Unsupported DIMM Voltage"},
    {0xED, 6, "DDR3 and DDR4 dimms cannot be mixed"},
    {0xED, 7, "Mixing of 256 byte and 512 byte SPD devices is not supported"},
    {0xED, 8, "Mixing of 3DS and non 3DS LRDIMM is not supported"},
    {0xED, 9, "ERR_INVALID_DDR4_SPD_CONTENT"},
    {0xED, 10, "ERR_SMBUS_READ_FAILURE"},
    {0xED, 11, "ERR_MIXED_MEM_AEP_AND_UDIMM"},
    {0xED, 12, "ERR_NVMDIMM_NOT_SUPPORTED"},
    {0xED, 13, "ERR_CPU_CAP_NVMDIMM_NOT_SUPPORTED"},
    {0xEE, 1, "ERR_MRC_DIR_NONECC"},
    {0xEF, 1, "Boot mode is unknown"},
    {0xEF, 2, "Sub boot mode is unknown"},
    {0xEF, 3, "ERR_INVALID_HOST_ADDR"},
    {0xEF, 4, "ERR_ARRAY_OUT_OF_BOUNDS"},
    {0xEF, 5, "ERR_IMC_NUMBER_EXCEEDED"},
    {0xEF, 6, "ERR_ODT_STRUCT"},
    {0xF0, 1, "Invalid VR mode, unable to set DRAM VDD"},
    {0xF2, 1, "ERR_RC_INTERNAL_HBM"},
    {0xF3, 1, "ERR_INVALID_WRITE_REG_BDF"},
    {0xF3, 2, "ERR_INVALID_WRITE_REG_OFFSET"},
    {0xF3, 3, "ERR_INVALID_READ_REG_BDF"},
    {0xF3, 4, "ERR_INVALID_READ_REG_OFFSET"},
    {0xF3, 5, "ERR_INVALID_WRITE_REG_SIZE"},
    {0xF3, 6, "ERR_INVALID_READ_REG_SIZE"},
    {0xF3, 7, "ERR_UNKNOWN_REG_TYPE"},
    {0xF4, 1, "Unsupported MC frequency set"},
    {0xF5, 1, "Unable to get current MC frequency"},
    {0xF6, 1, "TSOD_POLLING_ENABLED_READ"},
    {0xF6, 2, "TSOD_POLLING_ENABLED_WRITE"},
    {0xF6, 3, "ERR_LRDIMM_SMBUS_READ_FAILURE"},
    {0xF7, 1, "PCU_NOT_RESPONDING"},
    {0xF8, 1, "NGN_DRIVER_NOT_RESPONSIBLE"},
    {0xF8, 2, "NGN_ARRAY_OUT_OF_BOUNDS"},
    {0xF8, 3, "NGN_PMEM_CONFIG_ERROR"},
    {0xF8, 4, "INTERLEAVE_EXCEED"},
    {0xF8, 5, "NGN_BYTES_MISMATCH"},
    {0xF8, 6, "NGN_SKU_MISMATCH"},
    {0xF9, 1, "ERR_RIR_RULES_EXCEEDED"},
    {0xFA, 1, "ERR_SKU_LIMIT_VIOLATION"},
});

// Sorted by major; one row per major code with fixed texts.
constexpr auto defaultTexts = std::to_array<DefaultText>({
    {0x02, "UDIMM is plugged into a RDIMM/LRDIMM only board"},
    {0x03, "SODIMM is plugged into a RDIMM/LRDIMM only board"},
    {0x04, "Support for 4Gb devices has been fused off"},
    {0x05, "Support for 8Gb devices has been fused off"},
    {0x06, "IMC was disabled by MRC"},
    {0x07, "DIMM is not compatible with the IMC memory controller"},
    {0x09, "Lockstep Channel mode was requested but could not be honored"},
    {0x0A, "DIMM was disabled by MRC"},
    {0x0B, "DIMM was disabled due to MemTest errors"},
    {0x0C, "Mirror mode was requested but could not be honored. Memtest failure resulted in a channel being disabled. Switch to independent channel mode"},
    {0x0D, "Memory decode limit was reached before all memory could be allocated"},
    {0x0E, "Interleave mode failure"},
    {0x10, "Unable to enable Spare mode because ECC is disabled. Switch to independent channel mode"},
    {0x12, "Unused memory is populated on channel 2 in Lockstep or Mirroring mode"},
    {0x13, "A read DQ/DQS failure has occurred during training. Channel is disabled"},
    {0x14, "A tRLCoarse failure has occurred during DDR training. Channel is disabled"},
    {0x15, "A write leveling failure has occurred during training"},
    {0x16, "A write DQ/DQS failure has occurred during training"},
    {0x17, "Improper DIMM population"},
    {0x18, "CLTT was requested but could not be honored"},
    {0x19, "Indicates throttling is not sufficient for this DIMM dur to MRC calculation"},
    {0x1A, "A DIMM of an unknown category is found when looking up a pre-defined category table. Use a default category"},
    {0x1B, "DQS training failure encountered"},
    {0x1C, "Hardware Memtest failed and the DIMM is disabled"},
    {0x1D, "Page override"},
    {0x1E, "DIMM Vref controller circuit (DCP) not detected"},
    {0x20, "Low voltage DDR3/DDR4 problem encountered"},
    {0x21, "2 Low Voltage Quad Rank detected"},
    {0x22, "Low Voltage 3 DPC (DIMM Per Channel) detected"},
    {0x24, "DQ swizzle failure"},
    {0x26, "CMD CLK eye width too small. Channel is disabled"},
    {0x28, "Invalid FNV OP code"},
    {0x29, "Memory training error"},
    {0x2A, "WARN_NO_DDR_MEMORY"},
    {0x2B, "WARN_ROUNDTRIP_ERROR"},
    {0x2C, "WARN_MEMORY_MODEL_ERROR"},
    {0x2D, "WARN_OVERRIDE_MEMORY_MODE"},
    {0x2E, "WARN_MEM_INIT"},
    {0x2F, "WARN_SENS_AMP_TRAINING"},
    {0x30, "FPT correctable error"},
    {0x31, "FPT uncorrectable error"},
    {0x32, "WARN_CH_DISABLED"},
    {0x33, "Memory decode limit was reached before all memory could be allocated"},
    {0x34, "WARN_RT_DIFF_EXCEED"},
    {0x35, "WARN_PPR_FAILED"},
    {0x36, "WARN_REGISTER_OVERFLOW"},
    {0x37, "WARN_SWIZZLE_DISCOVERY_TRAINING"},
    {0x38, "WARN_WRCRC_DISABLE"},
    {0x39, "WARN_FNV_BSR"},
    {0x3A, "WARN_ADDDC_DISABLE"},
    {0x3B, "WARN_SDDC_DISABLE"},
    {0x3C, "WARN_FW_OUT_OF_DATE"},
    {0x40, "Timing overrides are enabled but the DIMM configuration has changed. Memory overrides will be disabled"},
    {0x50, "MC uncorrectable error"},
    {0x70, "ERR_DIMM_CHANNEL"},
    {0x74, "ERR_BIST_CHECK"},
    {0xE8, "ERR_NO_MEMORY"},
    {0xE9, "Memory locked due to LT Bricking"},
    {0xEA, "ERR_DDR_INIT"},
    {0xEB, "Memory test failure"},
    {0xEC, "ERR_VENDOR_SPECIFIC"},
    {0xED, "UDIMMs and RDIMMs are both present DIMM vendor-specific errors"},
    {0xEE, "Number of HAs found in system greater than MAX_HA defined in MRC build"},
    {0xEF, "Indicates a CLTT table structure error. A DIMM is populated in the 3rd slot when quad rank DIMM is present in the channel"},
    {0xF0, "ERR_SET_VDD"},
    {0xF1, "Failure occurred reserving memory for IOT"},
    {0xF2, "ERR_RC_INTERNAL"},
    {0xF3, "ERR_INVALID_REG_ACCESS"},
    {0xF4, "ERR_SET_MC_FREQ"},
    {0xF5, "ERR_READ_MC_FREQ"},
    {0xF6, "ERR_SMBUS"},
    {0xF7, "ERR_PCU"},
    {0xF8, "ERR_NGN"},
    {0xF9, "ERR_INTERLEAVE_FAILURE"},
    {0xFA, "ERR_SKU_LIMIT"},
});
// clang-format on

constexpr auto listedKey(const ListedText& row)
{
    // Ordering key for listed rows. std::pair compares major first, then minor, so (0x31, 0) <
    // (0x31, 19) < (0x32, 1). This matches the order of listedTexts and the key that fixedText()
    // builds.
    return std::pair{row.major, row.minor};
}

// Strictly increasing keys: sorted for the binary searches and free of
// duplicate codes.
static_assert(std::ranges::adjacent_find(listedTexts,
                                         std::ranges::greater_equal{},
                                         listedKey) == listedTexts.end());
// adjacent_find with greater_equal returns the first neighbouring pair whose left key is not below
// the right one. Reaching end() means every key is strictly larger than the one before it, so a
// row out of place or a repeated code fails compilation.
static_assert(std::ranges::adjacent_find(defaultTexts,
                                         std::ranges::greater_equal{},
                                         &DefaultText::major) ==
              defaultTexts.end());

// Every listed minor code belongs to a major code with a default text.
static_assert(std::ranges::all_of(listedTexts,
                                  [](const ListedText& row)
                                  {
                                      // binary_search is valid here because defaultTexts has just
                                      // been asserted to be sorted. The check matters because
                                      // fixedText() gives up before looking at listedTexts when
                                      // the major code has no default, so a listed row without one
                                      // could never be returned.
                                      return std::ranges::binary_search(
                                          defaultTexts, row.major, {},
                                          &DefaultText::major);
                                  }));

} // namespace

// Returns the text for the pair, or nullptr when the major code has no default row, for example
// 0x08, 0x58 or anything above 0xFA. Each call is two binary searches over constant tables,
// touches no other state and throws nothing.
const char* fixedText(uint8_t major, uint8_t minor) noexcept
{
    // lower_bound gives the first row whose major is not less than the one sought, found in O(log
    // n) steps over the sorted defaults.
    const auto defaultRow =
        std::ranges::lower_bound(defaultTexts, major, {}, &DefaultText::major);
    // end() means the major code is above the last row (0xFB to 0xFF). A different major means the
    // code falls in a gap, such as 0x08 between 0x07 and 0x09.
    if (defaultRow == defaultTexts.end() || defaultRow->major != major)
    {
        // The caller reads nullptr as an unknown major code. listedTexts is never consulted for
        // such a code, and the static_assert above guarantees it holds no rows for one.
        return nullptr;
    }
    // Built from the uint8_t parameters, so it has the same pair type that listedKey() yields and
    // the two compare directly.
    const auto key = std::pair{major, minor};
    // lower_bound lands on the pair itself if it is listed, otherwise on the next larger pair. For
    // example, (0x31, 44) lands on (0x32, 1).
    const auto listedRow =
        std::ranges::lower_bound(listedTexts, key, {}, listedKey);
    // An equal key means the pair is listed. The end check covers keys past (0xFA, 1), the last
    // row, such as (0xFA, 2).
    if (listedRow != listedTexts.end() && listedKey(*listedRow) == key)
    {
        // The listed text overrides the default only for this exact minor code.
        return listedRow->text;
    }
    // The minor code is not listed for this major code. For example, (0x31, 44) gets "FPT
    // uncorrectable error", and a major code with no listed rows, such as 0x02, always ends here.
    return defaultRow->text;
}

} // namespace decoders::memory_warning
