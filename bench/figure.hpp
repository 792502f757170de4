#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace bench
{

// Prints one figure of a benchmark with the reference it is weighed against,
// both measured in the same run and in the same unit, as a line that
// scripts/bench-summary gathers into the table of `make bench`:
//   FIGURE<TAB>figure<TAB>value<TAB>unit<TAB>reference<TAB>reference value
// followed by <TAB>ratio when the ratio is not value / reference value
// (a median of paired ratios, for instance).
inline void printFigure(std::string_view figure, double value,
                        std::string_view unit, std::string_view reference,
                        double referenceValue,
                        std::optional<double> ratio = std::nullopt)
{
    std::printf(
        "FIGURE\t%.*s\t%.6g\t%.*s\t%.*s\t%.6g", static_cast<int>(figure.size()),
        figure.data(), value, static_cast<int>(unit.size()), unit.data(),
        static_cast<int>(reference.size()), reference.data(), referenceValue);
    if (ratio)
    {
        std::printf("\t%.6g", *ratio);
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace bench
