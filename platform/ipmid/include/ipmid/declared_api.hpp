#pragma once

// The project's declaration of the IPMI daemon's provider API (api.hpp
// beside this file) in the namespace declared_api, so that a translation
// unit can see it beside the daemon's own header, which declares the same
// names in the global namespace, and compare the two.

// What api.hpp includes, first, outside the namespace.
#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>

namespace declared_api
{
#include "api.hpp"
} // namespace declared_api
