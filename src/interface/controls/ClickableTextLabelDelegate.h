#pragma once

#include <memory>

class ClickableTextLabel;

// Told when a clickable label was clicked (on the release of the press). A
// label holds its delegate weakly: one that is destroyed is no longer told.
class ClickableTextLabelDelegate {
public:
    ClickableTextLabelDelegate() = default;
    // A copy is another delegate, with a life of its own.
    ClickableTextLabelDelegate(const ClickableTextLabelDelegate&) {}
    ClickableTextLabelDelegate& operator=(const ClickableTextLabelDelegate&) { return *this; }
    virtual ~ClickableTextLabelDelegate() = default;
    virtual void clickableLabelWasClicked(ClickableTextLabel* label) = 0;

private:
    friend class ClickableTextLabel;
    // Expires with the delegate; labels watch it.
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};
