#pragma once

#include "platform/animation/Layer.h"

#include <QPointer>
#include <QWidget>

// Draws a view's layer over the view's whole window, so what the layer holds
// may reach past the view's edges, as the platform's layers do when they do
// not mask to their bounds. It lies above the window's other widgets and lets
// the mouse through to them. The host deletes it before its layer goes.
class LayerOverlay : public QWidget {
    Q_OBJECT

public:
    LayerOverlay(QWidget* hostWidget, Layer& shownLayer);

    // Brings the layer to the clock and asks to draw again what it covered
    // and what it covers now (not the whole window).
    void nextFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint hostOrigin() const;

    QPointer<QWidget> host;
    QRect lastCovered;
    Layer& layer;
};
