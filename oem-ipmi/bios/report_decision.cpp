/*
 * Turns a ReportDecision into a completion code: a Rejection goes through reject(), a BiosReport
 * is committed, and Ignored answers ccSuccess.
 */
#include "bios/report_decision.hpp"

#include "frame/completion_codes.hpp"

namespace ipmi
{

ipmi_ret_t carryOut(std::string_view handler, const ReportDecision& decision)
{
    if (const auto* rejection = std::get_if<Rejection>(&decision))
    {
        return reject(handler, *rejection);
    }
    if (const auto* report = std::get_if<BiosReport>(&decision))
    {
        commitBiosReport(*report);
    }
    return ccSuccess;
}

} // namespace ipmi
