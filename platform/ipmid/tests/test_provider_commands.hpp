#pragma once

// The commands of the test provider, shared with the tests that drive it.

#include "core/router.hpp"

#include <cstdint>

namespace test_provider
{

constexpr uint8_t netfn = 0x32;
constexpr uint8_t echoUser = 0x01;       // User: response = request
constexpr uint8_t echoAdmin = 0x02;      // Administrator: response = request
constexpr uint8_t throws = 0x03;         // throws std::runtime_error
constexpr uint8_t errorAfterData = 0x04; // writes 4 bytes, returns an error
constexpr uint8_t big = 0x05;            // response of the length asked for
constexpr uint8_t lookUpService = 0x06;  // ipmi::getService(interface, path)

constexpr uint8_t errorWithDataCode = 0xC9;
constexpr auto failureText = "test provider handler failed on purpose";

// Every command of this netfn reaches its catch-all.
constexpr uint8_t catchAllNetfn = 0x33;
constexpr uint8_t catchAllCode = 0xD5;

using ipmid::responseBufferSize;

} // namespace test_provider
