/*
 * A line edit that emits didBecomeFirstResponder on each focus gain, before QLineEdit's own focus
 * handling runs.
 */
#include "interface/template/FuckingTextField.h"

FuckingTextField::FuckingTextField(QWidget* parent) : QLineEdit(parent) {}

FuckingTextField::FuckingTextField(const QString& text, QWidget* parent)
    : QLineEdit(text, parent) {}

FuckingTextField* FuckingTextField::textFieldWithString(const QString& text) {
    return new FuckingTextField(text);
}

void FuckingTextField::focusInEvent(QFocusEvent* event) {
    emit didBecomeFirstResponder();
    QLineEdit::focusInEvent(event);
}
