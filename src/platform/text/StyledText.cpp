#include "platform/text/StyledText.h"

StyledText::StyledText(std::string text, TextStyle style) {
    if (!text.empty())
        pieces.push_back(Run{std::move(text), std::move(style)});
}

void StyledText::append(const StyledText& other) {
    for (const Run& run : other.pieces) {
        // Neighbours of one style merge, so a highlighted text stays a few runs long.
        if (!pieces.empty() && pieces.back().style == run.style)
            pieces.back().text += run.text;
        else
            pieces.push_back(run);
    }
}

std::string StyledText::string() const {
    std::string out;
    for (const Run& run : pieces)
        out += run.text;
    return out;
}
