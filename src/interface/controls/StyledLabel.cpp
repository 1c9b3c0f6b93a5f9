#include "interface/controls/StyledLabel.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

StyledLabel::StyledLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyledLabel::setAttributedStringValue(StyledText text) {
    styled = std::move(text);
    update();
}

void StyledLabel::setStringValue(const std::string& text) {
    styled = StyledText(text, TextStyle(font()));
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

QColor StyledLabel::textColor() const {
    return color.value_or(palette().color(QPalette::WindowText));
}

QSize StyledLabel::sizeHint() const {
    return QSize(120, minimumSizeHint().height());
}

QSize StyledLabel::minimumSizeHint() const {
    qreal height = QFontMetricsF(font()).height();
    for (const StyledText::Run& run : styled.runs())
        height = std::max(height, QFontMetricsF(run.style.font()).height());
    return QSize(0, static_cast<int>(std::ceil(height)));
}

void StyledLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = rect();

    // One baseline for all runs, centred on the tallest font.
    qreal ascent = 0, descent = 0;
    for (const StyledText::Run& run : styled.runs()) {
        QFontMetricsF metrics(run.style.font());
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    const qreal baseline = area.top() + (area.height() - (ascent + descent)) / 2 + ascent;

    const QColor pen = textColor();
    const auto& runs = styled.runs();
    qreal x = area.left();
    if (align & (Qt::AlignRight | Qt::AlignHCenter)) {
        qreal total = 0;
        for (const StyledText::Run& run : runs)
            total +=
                QFontMetricsF(run.style.font()).horizontalAdvance(QString::fromStdString(run.text));
        const qreal spare = std::max<qreal>(0, area.width() - total);
        x += align & Qt::AlignRight ? spare : spare / 2;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const StyledText::Run& run = runs[i];
        QFontMetricsF metrics(run.style.font());
        QString text = QString::fromStdString(run.text);
        qreal width = metrics.horizontalAdvance(text);
        const qreal room = area.right() - x;
        bool cut = false;
        if (width > room) {
            text = metrics.elidedText(text, Qt::ElideRight, room);
            width = metrics.horizontalAdvance(text);
            cut = true;
        }
        if (run.style.background() && width > 0) {
            const QRectF band(x, baseline - metrics.ascent(), width,
                              metrics.ascent() + metrics.descent());
            painter.fillRect(band, *run.style.background());
        }
        painter.setFont(run.style.font());
        painter.setPen(pen);
        painter.drawText(QPointF(x, baseline), text);
        x += width;
        if (cut || x >= area.right())
            break;
    }
}
