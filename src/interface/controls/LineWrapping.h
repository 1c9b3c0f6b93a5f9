#pragma once

class QPlainTextEdit;
class QTextEdit;

// Switches a text view between wrapping long lines at its visible width
// (true) and letting them run on past it with a horizontal scroll bar
// (false). Asking for the state the view already has changes nothing.
void setLineWrapping(QPlainTextEdit& view, bool wrap);
void setLineWrapping(QTextEdit& view, bool wrap);
