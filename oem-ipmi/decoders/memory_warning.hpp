#pragma once

#include <cstdint>

// Turns a memory-initialisation warning of the host firmware, a (major, minor)
// code pair, into its one-line English text.
//
// Writes the text into `out` with the bounded semantics of snprintf: at most
// `len` - 1 characters followed by a terminating NUL when `len` is at least 1;
// nothing is stored when `len` is 0 or negative (then `out` may be null).
// Unknown major codes give "Cannot decode error code [Major-code:0x..;
// Minor-code:0x..]".
//
// Returns the length of the complete text, terminator not counted, whether or
// not it fitted; negative only if the formatting itself fails. Throws nothing,
// keeps no state and allocates nothing, so any thread may call it.
// Exported with default visibility so that any code loaded into the provider's
// process can call it.
[[gnu::visibility("default")]] int32_t
oem_orsk_parse_warning_message(uint8_t major, uint8_t minor, char* out,
                               int32_t len);
