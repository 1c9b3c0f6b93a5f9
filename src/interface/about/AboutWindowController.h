#pragma once

#include "interface/about/ImageView.h"
#include "interface/about/SmokeView.h"
#include "interface/window/WindowController.h"
#include "platform/desktop/MovieView.h"
#include "platform/runtime/NotificationCenter.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace Ui {
class AboutWindowController;
}

// The About window: the version, a movie that loops without end, and the
// application icon, which tilts 3.0 s after the window loads, shakes from
// 3.22 s and releases a stream of particles from 3.32 s. The tilt and the
// shake are left out when the desktop asks to reduce motion at their moment.
// All of it happens once, counted from the first showing; every showing
// starts the movie from its beginning. Nothing runs unseen: a hidden window
// draws no frames and pauses its movie, and shows the animations where the
// clock has them when it comes back.
class AboutWindowController : public WindowController {
    Q_OBJECT

public:
    explicit AboutWindowController(QObject* parent = nullptr);
    ~AboutWindowController() override;

    QWidget* window() override;
    // Shows the window (loading it on first use) and plays the movie from
    // its beginning with a new player.
    void showWindow(QObject* sender = nullptr);
    // Both open the maker's help page.
    void openSupport(QObject* sender = nullptr);
    void showHelp(QObject* sender = nullptr);

    // The media clock the timed steps and the icon's animations follow
    // (MediaClock unless set); set it before the window loads.
    void setClock(std::function<double()> clock);
    // Runs the timed steps whose moment has come by the clock, once each, in
    // order. The steps' timer calls it.
    void runDueSteps();

    QPointer<QLabel> versionTextField;
    QPointer<MovieView> movieView;
    QPointer<ImageView> iconImageView;
    QPointer<SmokeView> smokeView;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void tilt();
    void shake();
    void startParticles();
    void scheduleNextStep();

    Ui::AboutWindowController* ui = nullptr;
    std::function<double()> clock;
    std::optional<double> loadTime;
    int stepsDone = 0;
    QTimer stepTimer;
    std::optional<NotificationCenter::Token> loopObserver;
};
