// Input: a disk record. Records whose length bytes reach past their end are
// refused before decoding, as the disk inventory command refuses them.
#include "checks.hpp"
#include "decoders/hdd.hpp"

#include <algorithm>

namespace
{

// The text of `length` bytes at `text` up to its first zero byte and cut to
// `limit`, as the decoder promises it.
size_t expectedLength(const uint8_t* text, size_t length, size_t limit)
{
    const uint8_t* end = text + std::min(length, limit);
    return static_cast<size_t>(std::find(text, end, uint8_t{0}) - text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || 2 + size_t{data[1]} >= size ||
        3 + size_t{data[1]} + data[2 + data[1]] > size)
    {
        return 0;
    }
    const auto record = fuzz::exactCopy(data, size, size);
    fuzz::TextBuffer port(decoders::hddPortSize);
    get_hdd_port(record.data(), port.data());
    fuzz::require(port.length() > 0);

    fuzz::TextBuffer model(decoders::hddModelMaxLength + 1);
    fuzz::TextBuffer sizeText(decoders::hddSizeMaxLength + 1);
    parse_hdd_info(record.data(), model.data(), sizeText.data());

    const size_t modelLength = record[1];
    const uint8_t* sizeField = record.data() + 2 + modelLength;
    const size_t modelKept = model.length();
    const size_t sizeKept = sizeText.length();
    fuzz::require(modelKept == expectedLength(record.data() + 2, modelLength,
                                              decoders::hddModelMaxLength));
    fuzz::require(sizeKept == expectedLength(sizeField + 1, sizeField[0],
                                             decoders::hddSizeMaxLength));
    fuzz::require(std::memcmp(model.data(), record.data() + 2, modelKept) == 0);
    fuzz::require(std::memcmp(sizeText.data(), sizeField + 1, sizeKept) == 0);
    return 0;
}
