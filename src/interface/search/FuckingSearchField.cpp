/*
 * Sets the line edit up with its clear button, no frame and zero text margins.
 */
#include "interface/search/FuckingSearchField.h"

FuckingSearchField::FuckingSearchField(QWidget* parent) : QLineEdit(parent) {
    setClearButtonEnabled(true);
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
}
