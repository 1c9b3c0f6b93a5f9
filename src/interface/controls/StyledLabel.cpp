/*
 * Keeps a StyledText and a StyledTextLayout built from it, rebuilding the layout whenever a setter
 * changes the text and handing it the widget's font when that changes. Size hints and painting go
 * through the layout, and the word-wrap flag chooses between wrapped and single-line drawing.
 */
#include "interface/controls/StyledLabel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

StyledLabel::StyledLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

StyledLabel::~StyledLabel() = default;

void StyledLabel::setAttributedStringValue(StyledText text) {
    styled = std::move(text);
    textChanged();
}

void StyledLabel::setStringValue(const std::string& text) {
    // A plain text becomes one run styled with the widget's present font.
    styled = StyledText(text, TextStyle(font()));
    textChanged();
}

void StyledLabel::textChanged() {
    laidOut = StyledTextLayout(styled, font());
    updateGeometry();
    update();
}

void StyledLabel::setTextColor(const QColor& value) {
    color = value;
    update();
}

void StyledLabel::setAlignment(Qt::Alignment alignment) {
    align = alignment;
    update();
}

void StyledLabel::setWordWrap(bool on) {
    wrap = on;
    QSizePolicy policy = sizePolicy();
    // Height-for-width is on only with wrapping, so layouts ask heightForWidth only when lines can
    // break.
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QColor StyledLabel::textColor() const {
    // With no colour set, the palette's window text colour is used, so a palette change reaches
    // the text.
    return color.value_or(palette().color(QPalette::WindowText));
}

void StyledLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        laidOut.setFont(font());
    QWidget::changeEvent(event);
}

QSize StyledLabel::sizeHint() const {
    const int width = static_cast<int>(std::ceil(laidOut.naturalWidth()));
    if (wrap) {
        // A wrapped text asks for a moderate width and the lines it then needs.
        const int wanted = std::min(width, 480);
        return QSize(wanted, heightForWidth(wanted));
    }
    return QSize(width, minimumSizeHint().height());
}

QSize StyledLabel::minimumSizeHint() const {
    return QSize(0, laidOut.lineHeight());
}

int StyledLabel::heightForWidth(int width) const {
    if (!wrap)
        return QWidget::heightForWidth(width);
    return laidOut.heightForWidth(width);
}

void StyledLabel::paintEvent(QPaintEvent*) {
    if (laidOut.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (wrap)
        laidOut.drawWrapped(&painter, rect(), textColor());
    else
        laidOut.drawLine(&painter, rect(), align, textColor());
}
