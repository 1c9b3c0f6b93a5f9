#include "interface/template/FuckingButton.h"

#include <QShortcut>

FuckingButton::FuckingButton(QWidget* parent) : QPushButton(parent) {}

FuckingButton::FuckingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void FuckingButton::setKeyEquivalentReturn() {
    setDefault(true);
    setKeyEquivalent({Qt::Key_Return, Qt::Key_Enter});
}

void FuckingButton::setKeyEquivalentEscape() {
    setKeyEquivalent({Qt::Key_Escape});
}

void FuckingButton::setKeyEquivalent(std::initializer_list<Qt::Key> keys) {
    // Shortcuts come before the focused view's own key handling, as key
    // equivalents do, so the key presses the button even from a text field.
    for (auto key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible())
                click();
        });
    }
}

void FuckingButton::focusInEvent(QFocusEvent* event) {
    emit didBecomeFirstResponder();
    QPushButton::focusInEvent(event);
}
