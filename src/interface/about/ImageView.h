#pragma once

#include "platform/animation/Layer.h"

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// Shows an image centred in the view, scaled down to fit when it is larger.
// Made layer-backed, the picture is drawn where the layer's geometry and
// animations put it, on the layer clock. Frames are drawn only while the
// view is on screen and an animation still changes; shown again, the
// picture is where the clock says.
class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return picture; }

    bool wantsLayer() const { return viewLayer.has_value(); }
    void setWantsLayer(bool wanted);
    // The view's layer; null unless the view wants one.
    Layer* layer() { return viewLayer ? &*viewLayer : nullptr; }
    // Tells the view that the layer's animations changed.
    void layerDidChange();

    // The media time the layer is drawn at (MediaClock unless set).
    void setClock(std::function<double()> clock);
    bool isAnimating() const { return frames.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateFrameTimer();

    QImage picture;
    std::optional<Layer> viewLayer;
    std::function<double()> clock;
    QBasicTimer frames;
};
