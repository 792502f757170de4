#include "support/process.hpp"

#include <fstream>
#include <string>

namespace testing_support
{

bool runsUnderAddressSanitizer(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
    {
        if (line.find("libasan") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

} // namespace testing_support
