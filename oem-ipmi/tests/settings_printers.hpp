/*
 * Gives gtest PrintTo overloads in namespace ipmi, found by argument-dependent lookup, so failed
 * expectations on the settings, TPM and intrusion types print their fields instead of raw bytes.
 */
#pragma once

#include "frame/settings.hpp"
#include "security/get_tpm_status.hpp"
#include "security/set_chassis_intrusion_status.hpp"

#include <ostream>

// Readable failure messages for the decisions of the settings handlers.
namespace ipmi
{

inline void PrintTo(const SettingsFailure& failure, std::ostream* os)
{
    *os << "SettingsFailure{\"" << failure.message << "\"}";
}

// The completion code prints in hex, and std::dec is restored so the priority prints in decimal;
// an absent power-off event prints as "no power-off".
inline void PrintTo(const TpmOutcome& outcome, std::ostream* os)
{
    *os << "TpmOutcome{0x" << std::hex << int(outcome.completionCode)
        << std::dec << ", priority " << int(outcome.priority) << ", \""
        << outcome.journalMessage << "\", "
        << (outcome.powerOffEvent ? "\"" + *outcome.powerOffEvent + "\""
                                  : std::string("no power-off"))
        << "}";
}

inline void PrintTo(const IntrusionSettings& settings, std::ostream* os)
{
    *os << "IntrusionSettings{clearRequest " << settings.clearRequest
        << ", action " << int(settings.action) << "}";
}

inline void PrintTo(const IntrusionReaction& reaction, std::ostream* os)
{
    *os << "IntrusionReaction{\"" << reaction.event << "\", powerOff "
        << reaction.powerOff << "}";
}

} // namespace ipmi
