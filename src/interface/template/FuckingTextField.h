#pragma once

#include <QLineEdit>

// A text field that says when it takes keyboard focus, before it handles the
// focus itself.
class FuckingTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit FuckingTextField(QWidget* parent = nullptr);
    explicit FuckingTextField(const QString& text, QWidget* parent = nullptr);

    // A new editable field holding text.
    static FuckingTextField* textFieldWithString(const QString& text);

signals:
    void didBecomeFirstResponder();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
