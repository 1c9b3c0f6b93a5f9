#pragma once

class ClickableTextLabel;

// Told when a clickable label was clicked (on the release of the press).
class ClickableTextLabelDelegate {
public:
    virtual ~ClickableTextLabelDelegate() = default;
    virtual void clickableLabelWasClicked(ClickableTextLabel* label) = 0;
};
