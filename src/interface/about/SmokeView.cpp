/*
 * Builds a confetti emitter inside its own layer and hands that layer to a LayerOverlay, which
 * draws it over the window. startEmitting() makes the images, one cell per colour and image, and
 * the overlay; a 16 ms timer, running only while the view is visible and its layer has a sublayer,
 * calls the overlay's nextFrame().
 */
#include "interface/about/SmokeView.h"

#include "interface/about/ImageGenerator.h"
#include "platform/animation/MediaClock.h"

#include <QTimerEvent>

#include <numbers>

namespace {
constexpr int frameInterval = 16; // milliseconds: about 60 frames a second
constexpr double pi = std::numbers::pi;
} // namespace

// Like any child widget without its own background, the view draws the
// stream over whatever lies behind it.
SmokeView::SmokeView(QWidget* parent) : QWidget(parent) {}

// The overlay belongs to the window, not to this view, so it is deleted here; if the window went
// first the guarded pointer is already null.
SmokeView::~SmokeView() {
    delete overlay;
}

void SmokeView::startEmitting() {
    // Whatever particle kind the configuration held, this stream is confetti of all shapes.
    settings.particle = Particle::confetti(allConfettiShapes());
    viewLayer.opacity = 0.45f;

    auto layer = std::make_shared<EmitterLayer>();
    // The layer is y-up, so a 200×150 view puts the emitter at (178, 100), 50 below the top; it is
    // placed from the size at this moment.
    layer->emitterPosition = QPointF(width() - 22, height() - 50);
    layer->emitterShape = EmitterLayer::Shape::line;
    layer->emitterSize = QSizeF(1, 1);
    layer->renderMode = EmitterLayer::RenderMode::additive;

    const std::vector<QImage> images = makeParticleImages();
    const double beginTime = MediaClock::now();
    std::vector<std::shared_ptr<EmitterCell>> cells;
    // With the seven default colours and four shapes that is 28 cells, each born 20 times a
    // second.
    for (const QColor& color : settings.colors)
        for (const QImage& image : images)
            cells.push_back(makeEmitterCell(color, image, beginTime, -1));
    layer->setEmitterCells(cells);
    // The hook sees the cells after the layer has them, and they are shared, so its changes reach
    // the running stream.
    if (settings.customize)
        settings.customize(cells);

    viewLayer.addSublayer(layer);
    emitterLayer = layer;
    if (!overlay) {
        // Made only once; later streams join the same layer and overlay.
        overlay = new LayerOverlay(this, viewLayer);
        // A new child of an already shown window would stay hidden unless told otherwise, so it
        // takes the view's visibility.
        overlay->setVisible(isVisible());
    }
    updateFrameTimer();
}

std::vector<QImage> SmokeView::makeParticleImages() const {
    const ImageGenerator generator(QSizeF(20, 20));
    std::vector<QImage> images;
    // Shapes whose picture cannot be made are skipped, so there may be fewer images than shapes.
    if (const auto* confetti = std::get_if<Particle::Confetti>(&settings.particle.kind))
        for (Particle::ConfettiShape shape : confetti->allowedShapes)
            if (auto image = generator.image(shape, devicePixelRatioF()))
                images.push_back(std::move(*image));
    return images;
}

std::shared_ptr<EmitterCell> SmokeView::makeEmitterCell(const QColor& color, const QImage& image,
                                                        double beginTime, double direction) const {
    auto cell = std::make_shared<EmitterCell>();
    cell->birthRate = 20;
    cell->beginTime = beginTime;
    cell->lifetime = 20;
    cell->lifetimeRange = 10;
    // Direction scales both the launch speed and the vertical pull, so -1 reverses both.
    cell->velocity = 250 * direction;
    cell->velocityRange = 50;
    cell->emissionLongitude = 155 * pi / 180;
    cell->emissionRange = 0.3 * pi;
    cell->spinRange = 5;
    cell->scale = 0.3;
    cell->scaleRange = 0.2;
    cell->color = color;
    cell->redRange = settings.colorRange;
    cell->greenRange = settings.colorRange;
    cell->blueRange = settings.colorRange;
    cell->alphaSpeed = -1;
    cell->contents = image;
    cell->xAcceleration = 20;
    cell->yAcceleration = 50 * direction;
    return cell;
}

void SmokeView::updateFrameTimer() {
    // No stream means no timer, even when visible.
    if (!viewLayer.sublayers().empty() && isVisible())
        frames.start(frameInterval, Qt::PreciseTimer, this);
    else
        frames.stop();
}

void SmokeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (overlay)
        overlay->show();
    updateFrameTimer();
}

void SmokeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (overlay)
        overlay->hide();
    frames.stop();
}

void SmokeView::timerEvent(QTimerEvent* event) {
    // Other timers go to the base class, as does a frame tick arriving without an overlay.
    if (event->timerId() == frames.timerId() && overlay)
        overlay->nextFrame();
    else
        QWidget::timerEvent(event);
}
