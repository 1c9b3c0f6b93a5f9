// qm-bench generated: what the benches' generated marks look like (mean line
// length, share of titles not ASCII, titles per script), to check that the
// figures are measured on data like a user's.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include <cstdio>
#include <map>
#include <random>

namespace {

// The script of the first non-ASCII letter of text, by its lead byte and the
// next; "ascii" when there is none.
const char* scriptOf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            continue;
        if (c < 0xD0)
            return "latin";
        if (c < 0xD8)
            return "cyrillic";
        if (c < 0xE0)
            return "arabic";
        if (c < 0xF0 &&
            !(c == 0xE2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x98))
            return "cjk";
        return "emoji";
    }
    return "ascii";
}

int run(const BenchArgs& args) {
    const auto n = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "100000")));
    std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(benchOption(args, "--seed", "1"))));
    const auto marks = generateMarks(n, rng);
    double bytes = 0;
    std::map<std::string, double> scripts;
    for (const auto& mark : marks) {
        bytes += static_cast<double>(mark.title.size() + 1 + mark.url.size() + 1);
        ++scripts[scriptOf(mark.title)];
    }
    const double count = static_cast<double>(marks.size());
    printFigure("marks", count, "marks");
    if (marks.empty())
        return 1;
    printFigure("line_bytes_mean", bytes / count, "bytes");
    printFigure("non_ascii_titles_percent", 100 * (count - scripts["ascii"]) / count, "%");
    for (const char* script : {"latin", "cyrillic", "cjk", "arabic", "emoji"})
        printFigure(std::string("titles_") + script + "_percent", 100 * scripts[script] / count,
                    "%");
    return 0;
}

BenchRegistration registration("generated", "[--marks N] [--seed S]", run);

} // namespace
