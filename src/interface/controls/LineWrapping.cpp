/*
 * Both setLineWrapping overloads share one template, because QPlainTextEdit and QTextEdit offer
 * the same wrap-mode and scroll-bar calls.
 */
#include "interface/controls/LineWrapping.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

template <typename View> void applyLineWrapping(View& view, bool wrap) {
    // Any mode other than NoWrap counts as wrapping, so asking to wrap leaves a view in another
    // wrap mode as it is.
    const bool wrapping = view.lineWrapMode() != View::NoWrap;
    if (wrapping == wrap)
        return;
    view.setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    view.setLineWrapMode(wrap ? View::WidgetWidth : View::NoWrap);
}

} // namespace

void setLineWrapping(QPlainTextEdit& view, bool wrap) {
    applyLineWrapping(view, wrap);
}

void setLineWrapping(QTextEdit& view, bool wrap) {
    applyLineWrapping(view, wrap);
}
