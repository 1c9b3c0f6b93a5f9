#pragma once

#include "platform/text/TextStyle.h"

#include <string>
#include <vector>

// A text whose pieces each carry a style: what the rows of the search window
// show. Pieces keep their own style when texts are joined.
class StyledText {
public:
    struct Run {
        std::string text;
        TextStyle style;
    };

    StyledText() = default;
    // The whole text in one style.
    StyledText(std::string text, TextStyle style);

    void append(const StyledText& other);
    const std::vector<Run>& runs() const { return pieces; }
    // The characters of every run, joined.
    std::string string() const;
    bool empty() const { return pieces.empty(); }

private:
    std::vector<Run> pieces;
};
