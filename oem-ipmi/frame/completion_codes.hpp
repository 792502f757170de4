#pragma once

#include "ipmid/api.hpp"

namespace ipmi
{

// The IPMI completion codes that the OEM handlers answer with.
inline constexpr ipmi_ret_t ccSuccess = 0x00;
// Only the catch-all answers this.
inline constexpr ipmi_ret_t ccInvalidCommand = 0xC1;
inline constexpr ipmi_ret_t ccReqDataLenInvalid = 0xC7;
inline constexpr ipmi_ret_t ccParmOutOfRange = 0xC9;
// A D-Bus call or a file read that failed.
inline constexpr ipmi_ret_t ccOperationFailed = 0xFF;

} // namespace ipmi
