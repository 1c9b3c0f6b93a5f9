/*
 * Shows a spinning indicator while work is outstanding, driven by three notifications of the
 * default notification center. Each enqueue raises a counter and starts the animation; each
 * dequeue lowers it and, at zero, clears the status text and stops; a status notification sets the
 * text. Widget changes are posted to the main queue through later, which drops them if the spinner
 * is gone by then. The spinner observes nothing until awakeFromNib, and its destructor removes the
 * observers.
 */
#include "interface/controls/GlobalSpinner.h"

#include "platform/runtime/Dispatch.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int spokes = 12;
// Twelve steps of 80 ms make one full turn in 960 ms.
constexpr int stepInterval = 80; // milliseconds per spoke
} // namespace

GlobalSpinner::GlobalSpinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

GlobalSpinner::~GlobalSpinner() {
    // A destroyed spinner must not be called by a later post.
    for (auto token : observations)
        NotificationCenter::defaultCenter().removeObserver(token);
}

void GlobalSpinner::awakeFromNib() {
    if (statusTextField)
        statusTextField->setText(QString::fromStdString(statusText));
    // A second call only sets the text again; the observers are added once.
    if (!observations.empty())
        return;
    auto& center = NotificationCenter::defaultCenter();
    observations.push_back(
        center.addObserver(enqueueNotification, [this](const Notification& n) { realEnqueue(n); }));
    observations.push_back(
        center.addObserver(dequeueNotification, [this](const Notification& n) { realDequeue(n); }));
    observations.push_back(center.addObserver(setStatusNotification,
                                              [this](const Notification& n) { realSetStatus(n); }));
}

void GlobalSpinner::later(std::function<void(GlobalSpinner&)> work) {
    // The QPointer becomes null if the spinner is destroyed before the posted work runs, and the
    // work is then skipped.
    Dispatch::main([spinner = QPointer<GlobalSpinner>(this), work = std::move(work)] {
        if (spinner)
            work(*spinner);
    });
}

void GlobalSpinner::realEnqueue(const Notification&) {
    ++running;
    if (running > 0)
        later([](GlobalSpinner& spinner) { spinner.startAnimation(); });
}

void GlobalSpinner::realDequeue(const Notification&) {
    --running;
    if (running > 0)
        return;
    // Clamped so surplus dequeues leave no debt: two dequeues after one enqueue leave 0, and the
    // next enqueue starts the spinner again.
    running = 0;
    later([](GlobalSpinner& spinner) {
        if (spinner.statusTextField)
            spinner.statusTextField->clear();
        spinner.stopAnimation();
    });
}

void GlobalSpinner::realSetStatus(const Notification& notification) {
    QString shown; // emptied when the object is missing or not text
    // A std::string or a C string is shown; a null C string shows as empty.
    if (const auto* text = std::any_cast<std::string>(&notification.object))
        shown = QString::fromStdString(*text);
    else if (const auto* literal = std::any_cast<const char*>(&notification.object))
        shown = QString::fromUtf8(*literal ? *literal : "");
    later([shown](GlobalSpinner& spinner) {
        if (spinner.statusTextField)
            spinner.statusTextField->setText(shown);
    });
}

void GlobalSpinner::startAnimation() {
    // A running timer is not restarted, so repeated enqueues keep the spin steady.
    if (!spinning.isActive())
        spinning.start(stepInterval, this);
    update();
}

void GlobalSpinner::stopAnimation() {
    spinning.stop();
    update();
}

void GlobalSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != spinning.timerId())
        return QWidget::timerEvent(event);
    // step cycles 0 to 11, one spoke per timer tick.
    step = (step + 1) % spokes;
    update();
}

// Like the platform's indicator, it is invisible while idle.
void GlobalSpinner::paintEvent(QPaintEvent*) {
    if (!isAnimating())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = palette().color(QPalette::WindowText);
    // The spoke width is a tenth of the shorter side but never under 1.5 pixels.
    QPen pen(ink, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        QColor shade = ink;
        // The spoke at the head is darkest; the others fade behind it.
        const int behind = (step - i + spokes) % spokes;
        // Opacity runs from 1.0 at the head down to 0.15 for the spoke just ahead of it (11
        // behind).
        shade.setAlphaF(1.0f - 0.85f * float(behind) / (spokes - 1));
        pen.setColor(shade);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        // Each spoke runs from a quarter to 45 percent of the shorter side out from the centre,
        // pointing up before the rotation.
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
