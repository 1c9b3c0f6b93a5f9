#pragma once

#include <QPushButton>

#include <initializer_list>

// A push button that says when it takes keyboard focus, before it handles the
// focus itself.
class FuckingButton : public QPushButton {
    Q_OBJECT

public:
    explicit FuckingButton(QWidget* parent = nullptr);
    explicit FuckingButton(const QString& text, QWidget* parent = nullptr);

    // Return (or Enter) anywhere in the button's window presses the button.
    void setKeyEquivalentReturn();
    // Escape anywhere in the button's window presses the button, as a
    // dialog's Cancel button answers it.
    void setKeyEquivalentEscape();

signals:
    void didBecomeFirstResponder();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void setKeyEquivalent(std::initializer_list<Qt::Key> keys);
};
