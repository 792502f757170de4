#pragma once

#include <cstddef>
#include <cstdint>

// Decoders of the host firmware's disk record: byte 0 the SATA controller
// (0 SATA, 1 sSATA), byte 1 the model name length M, M bytes of model name,
// byte 2 + M the size text length S, S bytes of size text. The texts carry no
// terminator of their own.
//
// Both functions throw nothing, keep no state, allocate nothing and write
// nothing but the texts and their terminators, so any thread may call them.
// Texts are the record's bytes as they are (not cleaned of bytes that are not
// text). Exported with default visibility so that any code loaded into the
// provider's process can call them.

namespace decoders
{

// Holds the port text, terminator included.
inline constexpr std::size_t hddPortSize = 8;

// Longest model name and size text kept; longer ones are cut.
inline constexpr std::size_t hddModelMaxLength = 127;
inline constexpr std::size_t hddSizeMaxLength = 29;

} // namespace decoders

// Port name of byte 0: "Sata", "sSata", or "Unknown" for any other code.
// `record` has at least 1 readable byte; `out` holds decoders::hddPortSize
// bytes.
[[gnu::visibility("default")]] void get_hdd_port(const uint8_t* record,
                                                 char* out);

// Model name and size text of a well-formed record. Each text ends at its
// first zero byte and is cut to decoders::hddModelMaxLength or
// decoders::hddSizeMaxLength bytes; nothing else is trimmed (trailing blanks
// stay). A length of 0 gives an empty text.
//
// `record` must hold the whole record: bytes 0 to 2 + M and, after them, the
// S bytes of the size text (3 + M + S bytes in all; the caller checks the
// length bytes against the record's length). Only bytes of the two texts up
// to their cuts, and the two length bytes, are read. `model` holds at least
// decoders::hddModelMaxLength + 1 bytes and `size` at least
// decoders::hddSizeMaxLength + 1.
[[gnu::visibility("default")]] void parse_hdd_info(const uint8_t* record,
                                                   char* model, char* size);
