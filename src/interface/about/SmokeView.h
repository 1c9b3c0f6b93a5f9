#pragma once

#include "interface/about/Config.h"
#include "interface/about/LayerOverlay.h"
#include "platform/animation/EmitterLayer.h"
#include "platform/animation/Layer.h"

#include <QBasicTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

// A view that emits a continuous stream of small tinted shapes from a point
// near its upper right corner, drawn additively and at 45 % opacity, so it
// reads as coloured smoke. The stream is not clipped to the view: it may
// drift over the rest of its window. Frames are drawn only while the view is
// on screen; a hidden view runs no timer and, shown again, catches up from
// the clock.
class SmokeView : public QWidget {
    Q_OBJECT

public:
    explicit SmokeView(QWidget* parent = nullptr);

    const Config& config() const { return settings; }
    Config& config() { return settings; }
    void setConfig(Config config) { settings = std::move(config); }

    // The newest running emitter; none until startEmitting().
    const std::shared_ptr<EmitterLayer>& emitter() const { return emitterLayer; }
    void setEmitter(std::shared_ptr<EmitterLayer> emitter) { emitterLayer = std::move(emitter); }

    // Starts a stream of the confetti shapes in the configured colours. A
    // second call adds a second stream beside the first.
    void startEmitting();
    std::vector<QImage> makeParticleImages() const;
    std::shared_ptr<EmitterCell> makeEmitterCell(const QColor& color, const QImage& image,
                                                 double beginTime, double direction) const;

    // The view's own drawing layer, which holds the emitters.
    Layer& layer() { return viewLayer; }
    // Whether frames are being drawn (the view has a stream and is on screen).
    bool isAnimating() const { return frames.isActive(); }

    ~SmokeView() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateFrameTimer();

    Config settings = makeDefaultConfig();
    std::shared_ptr<EmitterLayer> emitterLayer;
    Layer viewLayer;
    QPointer<LayerOverlay> overlay; // draws viewLayer; made by the first startEmitting()
    QBasicTimer frames;
};
