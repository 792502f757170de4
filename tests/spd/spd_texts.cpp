// Prints the texts that the DIMM inventory object publishes for the SPD
// record of a file of scenarios/spd, one "Property: text" line each.
#include "spd_file.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: spd_texts FILE\n";
        return 2;
    }
    try
    {
        const auto file = spd_records::readSpdFile(argv[1]);
        for (const auto& line : spd_records::inventoryTexts(file.bytes))
        {
            std::cout << line << '\n';
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "spd_texts: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
