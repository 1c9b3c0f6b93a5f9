#include "interface/about/LayerOverlay.h"

#include "platform/desktop/MediaClock.h"

#include <QEvent>
#include <QPainter>

LayerOverlay::LayerOverlay(QWidget* host, Layer& layer)
    : QWidget(host->window()), host(host), layer(layer) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    raise();
}

bool LayerOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LayerOverlay::paintEvent(QPaintEvent*) {
    if (!host)
        return;
    // The state follows the clock, so a frame after a pause catches up.
    layer.advance(MediaClock::now());
    const QPoint origin = host->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    QPainter painter(this);
    painter.translate(origin);
    layer.render(painter, QSizeF(host->size()), QRectF(rect()).translated(-origin),
                 devicePixelRatioF());
}
