#pragma once

#include "frame/completion_codes.hpp"
#include "frame/reporting.hpp"

#include <variant>

namespace ipmi
{

// What the inventory commands answer to a request they refuse.
inline const Rejection parameterOutOfRange{ccParmOutOfRange,
                                           "Parameter out of range"};

// A record that is accepted with 0x00 and publishes nothing.
struct Dropped
{
    bool operator==(const Dropped&) const = default;
};

// The inventory object (PCI_<index>, HDD_<index>) a record is published on.
struct ObjectIndex
{
    int index;
    bool operator==(const ObjectIndex&) const = default;
};

// What the PCI and disk commands do with one request.
using RecordDecision = std::variant<Rejection, Dropped, ObjectIndex>;

} // namespace ipmi
