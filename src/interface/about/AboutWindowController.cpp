/*
 * Builds the about window on first request, fills in its version line and icon, loops the
 * background movie, and plays a timed sequence on the icon: a tilt, a shake, then particles. Step
 * moments are measured from the load time on the replaceable clock. A single-shot timer is rearmed
 * after each pass, and each pass runs every step already due, so a late timer never skips one.
 * Dragging the window's background moves it.
 */
#include "interface/about/AboutWindowController.h"

#include "interface/about/MakerSite.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/animation/MediaClock.h"
#include "platform/desktop/MoviePlayer.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/Bundle.h"

#include "ui_AboutWindowController.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// The steps' moments, in seconds after the window loaded.
constexpr double stepTimes[] = {3.0, 3.0 + 0.22, 3.0 + 0.32};
// Must match the length of stepTimes and the cases in runDueSteps.
constexpr int stepCount = 3;

// Moves the layer's anchor point to the centre of its bounds without moving
// what it shows.
void centreAnchorPoint(Layer& layer, QSizeF bounds) {
    // Shifting the position by the mapped difference between the new and old anchor keeps the
    // drawing in place; with 100×100 bounds, an identity transform and anchor (0, 0), the position
    // moves by (50, 50).
    const QTransform& m = layer.affineTransform;
    const QPointF newOffset = m.map(QPointF(bounds.width() * 0.5, bounds.height() * 0.5));
    const QPointF oldOffset = m.map(
        QPointF(bounds.width() * layer.anchorPoint.x(), bounds.height() * layer.anchorPoint.y()));
    layer.position = layer.position - oldOffset + newOffset;
    layer.anchorPoint = QPointF(0.5, 0.5);
}

QImage applicationIcon(qreal devicePixelRatio) {
    QImage icon =
        QIcon(QStringLiteral(":/AppIcon.svg")).pixmap(QSize(128, 128), devicePixelRatio).toImage();
    return icon;
}

QString versionText(const Value& value) {
    if (const std::string* text = value.asString())
        return QString::fromStdString(*text);
    return {};
}

} // namespace

AboutWindowController::AboutWindowController(QObject* parent)
    : WindowController(parent), clock(&MediaClock::now) {
    // A precise timer, since the last two steps are only 0.1 s apart.
    stepTimer.setSingleShot(true);
    stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&stepTimer, &QTimer::timeout, this, [this] { runDueSteps(); });
}

AboutWindowController::~AboutWindowController() {
    if (loopObserver)
        NotificationCenter::defaultCenter().removeObserver(*loopObserver);
    delete loadedWindow;
    delete ui;
}

void AboutWindowController::setClock(std::function<double()> newClock) {
    clock = std::move(newClock);
    if (iconImageView)
        iconImageView->setClock(clock);
}

QWidget* AboutWindowController::window() {
    // Created once; later calls return the same widget, and the destructor deletes it and the
    // form.
    if (!loadedWindow) {
        auto* w = new QWidget(nullptr, Qt::Window);
        ui = new Ui::AboutWindowController;
        ui->setupUi(w);
        loadedWindow = w;
        versionTextField = ui->versionTextField;
        movieView = ui->movieView;
        iconImageView = ui->iconImageView;
        smokeView = ui->smokeView;
        iconImageView->setImage(applicationIcon(w->devicePixelRatioF()));
        iconImageView->setClock(clock);
        connect(ui->supportButton, &QPushButton::clicked, this, [this] { openSupport(); });
        connect(ui->helpButton, &QToolButton::clicked, this, [this] { showHelp(); });
        addCloseShortcuts();
        windowDidLoad();
    }
    return loadedWindow;
}

void AboutWindowController::windowDidLoad() {
    // The normal level, moved by dragging its background. Windows here have
    // no tabs to disallow.
    setWindowLevel(0);
    loadedWindow->installEventFilter(this);

    if (auto version = Bundle::objectForInfoDictionaryKey("CFBundleShortVersionString");
        version && versionTextField) {
        const QString text = versionText(*version);
        // A version that is not a string gives a null text and leaves the field as it was.
        if (!text.isNull())
            versionTextField->setText(QStringLiteral("Version ") + text);
    }

    // Guarded pointer: a notification after the controller is gone does nothing; otherwise each
    // end of the movie seeks to 0 and plays again.
    QPointer<AboutWindowController> weak(this);
    loopObserver = NotificationCenter::defaultCenter().addObserver(
        MoviePlayer::didPlayToEndTimeNotification, [weak] {
            if (!weak || !weak->movieView || !weak->movieView->player())
                return;
            weak->movieView->player()->seekToTime(0);
            weak->movieView->player()->play();
        });

    // The time base for stepTimes; scheduling and running steps do nothing until it is set.
    loadTime = clock();
    stepsDone = 0;
    scheduleNextStep();
}

void AboutWindowController::scheduleNextStep() {
    if (!loadTime || stepsDone >= stepCount)
        return;
    // Rounded up to whole milliseconds, so the timer never fires early; at 2.9995 s after load,
    // step 0 waits ceil(0.5) = 1 ms, and a passed moment gives 0.
    const double wait = *loadTime + stepTimes[stepsDone] - clock();
    stepTimer.start(std::max(0, int(std::ceil(wait * 1000))));
}

void AboutWindowController::runDueSteps() {
    if (!loadTime)
        return;
    // Runs each step whose moment has passed, in order; a timer firing late at 3.4 s runs all
    // three in one pass.
    while (stepsDone < stepCount && clock() >= *loadTime + stepTimes[stepsDone]) {
        switch (stepsDone++) {
        case 0:
            tilt();
            break;
        case 1:
            shake();
            break;
        case 2:
            startParticles();
            break;
        }
    }
    scheduleNextStep();
}

void AboutWindowController::tilt() {
    if (Workspace::shared().accessibilityDisplayShouldReduceMotion() || !iconImageView)
        return;
    iconImageView->setWantsLayer(true);
    Layer* layer = iconImageView->layer();
    if (!layer)
        return;
    // Moves the anchor to the centre, so the rotation turns about the icon's middle.
    centreAnchorPoint(*layer, QSizeF(iconImageView->size()));
    KeyframeAnimation rotation;
    rotation.keyPath = "transform.rotation";
    // Radians: a swing to -0.18π that settles at -0.08π, where the icon stays because the
    // animation is kept and fills forwards.
    rotation.values = {0, -0.18 * pi, -0.12 * pi, -0.08 * pi};
    rotation.duration = 0.25;
    rotation.repeatCount = 0;
    rotation.timingFunction = TimingFunction::easeIn();
    rotation.removedOnCompletion = false;
    rotation.fillMode = KeyframeAnimation::FillMode::forwards;
    layer->addAnimation(rotation, "rotation", clock());
    iconImageView->layerDidChange();
}

void AboutWindowController::shake() {
    if (Workspace::shared().accessibilityDisplayShouldReduceMotion() || !iconImageView)
        return;
    Layer* layer = iconImageView->layer();
    if (!layer)
        return;
    const struct {
        const char* keyPath;
        std::vector<double> values;
    } axes[] = {{"transform.translation.x", {-2, 2, -1, 1, 0}},
                {"transform.translation.y", {-3, 3, -1.5, 1.5, 0}}};
    const double now = clock();
    for (const auto& axis : axes) {
        KeyframeAnimation shaking;
        shaking.keyPath = axis.keyPath;
        shaking.values = axis.values;
        shaking.duration = 0.1;
        // The float maximum as the repeat count keeps the shake going, 0.1 s a cycle.
        shaking.repeatCount = std::numeric_limits<float>::max();
        shaking.timingFunction = TimingFunction::easeInEaseOut();
        layer->addAnimation(shaking, std::nullopt, now);
    }
    iconImageView->layerDidChange();
}

void AboutWindowController::startParticles() {
    if (smokeView)
        smokeView->startEmitting();
}

void AboutWindowController::showWindow(QObject*) {
    bringWindowForward();
    // The window comes forward either way; the movie starts only when the resource and the view
    // exist.
    auto url = Bundle::urlForResource("galaxy", "mov");
    if (!url || !movieView)
        return;
    auto player = std::make_shared<MoviePlayer>(*url);
    movieView->setPlayer(player);
    player->play();
}

void AboutWindowController::openSupport(QObject*) {
    Workspace::shared().openURL(MakerSite::helpPage);
}

void AboutWindowController::showHelp(QObject*) {
    openSupport();
}

bool AboutWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Dragging the window's background moves it.
    if (watched == loadedWindow && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        loadedWindow->windowHandle()) {
        // Consumes the press, so the window does not also handle it; without a native window
        // handle the press goes on to the base class.
        loadedWindow->windowHandle()->startSystemMove();
        return true;
    }
    return WindowController::eventFilter(watched, event);
}
