#pragma once

#include <QPushButton>

#include <functional>

// A push button that says when it takes keyboard focus, before it handles the
// focus itself.
class FuckingButton : public QPushButton {
    Q_OBJECT

public:
    explicit FuckingButton(QWidget* parent = nullptr);
    explicit FuckingButton(const QString& text, QWidget* parent = nullptr);

    // Return (or Enter) anywhere in the button's window presses the button.
    void setKeyEquivalentReturn();

    std::function<void()> didBecomeFirstResponder;

protected:
    void focusInEvent(QFocusEvent* event) override;
};
