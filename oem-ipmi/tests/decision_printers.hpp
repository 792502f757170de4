#pragma once

#include "bios/report_decision.hpp"

#include <ostream>

// Readable failure messages for the decisions of the BIOS handlers.
namespace ipmi
{

inline void PrintTo(const Rejection& rejection, std::ostream* os)
{
    *os << "Rejection{0x" << std::hex << int(rejection.completionCode)
        << std::dec << ", \"" << rejection.reason << "\"}";
}

inline void PrintTo(const Ignored&, std::ostream* os)
{
    *os << "Ignored";
}

inline void PrintTo(const BiosReport& report, std::ostream* os)
{
    *os << "BiosReport{\"" << report.message << "\", "
        << logging::toDBusString(report.level) << "}";
}

} // namespace ipmi
