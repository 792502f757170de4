// Input: a PCI device record; bytes past its end read as zero.
#include "checks.hpp"
#include "decoders/pci.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The record is always pciRecordSize bytes, whatever size the input has: a short input is
    // zero-padded and a long one cut. AddressSanitizer therefore catches any read past the record.
    const auto record = fuzz::exactCopy(data, size, decoders::pciRecordSize);
    fuzz::TextBuffer first(decoders::pciTextSize);
    fuzz::TextBuffer second(decoders::pciTextSize);

    // Each decoder must leave a nonempty, terminated text in every buffer it is given.
    get_pci_vendorid_device_id(record.data(), first.data(), second.data());
    fuzz::require(first.length() > 0 && second.length() > 0);
    get_pci_board_subsystem_vendorID(record.data(), first.data(),
                                     second.data());
    fuzz::require(first.length() > 0 && second.length() > 0);
    get_pci_board_port(record.data(), first.data());
    fuzz::require(first.length() > 0);
    get_pci_board_speed(record.data(), first.data());
    fuzz::require(first.length() > 0);
    get_pci_board_port_width(record.data(), first.data());
    fuzz::require(first.length() > 0);
    return 0;
}
