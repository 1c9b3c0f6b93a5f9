#include "interface/controls/BackgroundColorView.h"

#include <QPainter>

void BackgroundColorView::setBackgroundColor(const QColor& newColor) {
    setBackgroundColor(newColor.isValid() ? std::optional<QColor>(newColor) : std::nullopt);
}

void BackgroundColorView::setBackgroundColor(std::optional<QColor> newColor) {
    color = std::move(newColor);
    update(rect());
}

void BackgroundColorView::paintEvent(QPaintEvent*) {
    if (!color)
        return;
    // The whole bounds, not only the part asked for; source-over, as drawn
    // by default.
    QPainter painter(this);
    painter.fillRect(rect(), *color);
}
