/*
 * A transparent, click-through widget sized to the host's whole window paints a layer at the
 * host's position, so the layer's contents may spill past the host. The window's resize events
 * keep it covering the window; nextFrame() advances the layer and marks its old and new bounds
 * dirty, and paintEvent renders the exposed part.
 */
#include "interface/about/LayerOverlay.h"

#include "platform/animation/MediaClock.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

LayerOverlay::LayerOverlay(QWidget* hostWidget, Layer& shownLayer)
    : QWidget(hostWidget->window()), host(hostWidget), layer(shownLayer) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The parent is the host's window, so this covers all of it; the event filter keeps it so on
    // resize.
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    // Raised above widgets already in the window, which is what lets it draw over them.
    raise();
}

bool LayerOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QPoint LayerOverlay::hostOrigin() const {
    // The host's offset from this widget, both measured in window coordinates.
    return host->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
}

void LayerOverlay::nextFrame() {
    if (!host)
        return;
    layer.advance(MediaClock::now());
    const QRect covered = layer.bounds(QSizeF(host->size()))
                              .translated(hostOrigin())
                              .toAlignedRect()
                              .adjusted(-1, -1, 1, 1);
    // The old bounds are included so the frame left behind is erased.
    update(QRegion(lastCovered).united(covered));
    lastCovered = covered;
}

void LayerOverlay::paintEvent(QPaintEvent* event) {
    if (!host)
        return;
    // The state follows the clock, so a frame after a pause catches up.
    layer.advance(MediaClock::now());
    const QPoint origin = hostOrigin();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.translate(origin);
    // The exposed rectangle is handed over in the host's coordinates.
    layer.render(painter, QSizeF(host->size()), QRectF(event->rect()).translated(-origin),
                 devicePixelRatioF());
}
