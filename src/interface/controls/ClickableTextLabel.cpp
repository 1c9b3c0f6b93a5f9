/*
 * Makes a QLabel act as a link while clickable: setStyle recolours and underlines it from the
 * application palette, the enter and leave events switch the cursor and underline, and a
 * left-button release is reported to the delegate. The delegate is held by a raw pointer plus a
 * weak_ptr to its lifetime token, so a delegate destroyed meanwhile is never called.
 */
#include "interface/controls/ClickableTextLabel.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

Qt::Alignment horizontalAlignment(int textAlignment) {
    switch (textAlignment) {
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    case 4:
        return Qt::AlignLeading;
    default: // left (0) is drawn right-aligned, like right (1)
        return Qt::AlignRight;
    }
}

} // namespace

ClickableTextLabel::ClickableTextLabel(QWidget* parent) : QLabel(parent) {
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::ClickFocus); // it accepts first responder, as a text field does
}

void ClickableTextLabel::setClickDelegate(ClickableTextLabelDelegate* value) {
    delegate = value;
    // A null delegate leaves an empty weak_ptr, which reads as expired.
    delegateLifetime = value ? value->lifetime : std::weak_ptr<const bool>();
}

ClickableTextLabelDelegate* ClickableTextLabel::clickDelegate() const {
    // The pointer is handed out only while the delegate's token is alive.
    return delegateLifetime.expired() ? nullptr : delegate;
}

void ClickableTextLabel::setClickable(bool value) {
    clickable = value;
    // The pointing hand set on entering is dropped at once when the label stops being clickable.
    if (!clickable)
        unsetCursor();
    // setStyle also applies textAlign, so a changed text alignment shows from here on.
    setStyle(false);
}

void ClickableTextLabel::setStyle(bool pointerOver) {
    // Only the horizontal part comes from textAlign; the label's own vertical alignment is kept.
    setAlignment(horizontalAlignment(textAlign) | (QLabel::alignment() & Qt::AlignVertical_Mask));
    QPalette colours = palette();
    const QPalette standard = QApplication::palette(this);
    // Both colours come from the application palette for this widget, not from the label's own,
    // possibly changed, palette.
    colours.setColor(QPalette::WindowText, clickable ? standard.color(QPalette::Link)
                                                     : standard.color(QPalette::WindowText));
    setPalette(colours);
    QFont shown = font();
    shown.setUnderline(clickable && pointerOver);
    setFont(shown);
}

void ClickableTextLabel::mousePressEvent(QMouseEvent* event) {
    event->accept(); // swallowed: no editing, no selecting
}

void ClickableTextLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Any other button, or a release while not clickable, is swallowed without a report.
    if (event->button() != Qt::LeftButton || !clickable)
        return;
    if (ClickableTextLabelDelegate* told = clickDelegate())
        told->clickableLabelWasClicked(this);
}

// The pointer is followed only while the label is clickable; a label that
// never was keeps its own look and the arrow cursor.
void ClickableTextLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (!clickable)
        return;
    setCursor(Qt::PointingHandCursor);
    setStyle(true);
}

void ClickableTextLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (!clickable)
        return;
    unsetCursor();
    setStyle(false);
}
