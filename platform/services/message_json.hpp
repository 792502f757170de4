#pragma once

#include "bus/message.hpp"

#include <nlohmann/json.hpp>

namespace standin
{

// The body of `message` as a JSON array with one element per argument, read
// generically from the signature: basic values as JSON values, arrays as
// arrays, dicts as objects keyed by the key's text with their entries in
// message order, variants as {"type": signature, "data": value}, structs as
// arrays. Reads from the
// start and leaves the message rewound. Throws bus::Error when the body
// cannot be read.
nlohmann::ordered_json renderArguments(bus::Message& message);

} // namespace standin
