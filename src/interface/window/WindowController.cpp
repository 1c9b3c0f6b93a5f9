/*
 * Common window handling for controllers: hiding, keeping a window above others, raising, centring
 * and close shortcuts. Every call except close goes through window(), so it may build the window
 * first; close hides only a window that is already loaded and shown.
 */
#include "interface/window/WindowController.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>

void WindowController::close() {
    if (loadedWindow && loadedWindow->isVisible())
        loadedWindow->hide();
}

void WindowController::setWindowLevel(int level) {
    QWidget* w = window();
    const bool above = level > 0;
    // Changing window flags hides a widget, so the flag is set only on a real change, and a window
    // that was visible is shown again.
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    const bool wasVisible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (wasVisible)
        w->show();
}

QWidget* WindowController::bringWindowForward() {
    QWidget* w = window();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void WindowController::center() {
    QWidget* w = window();
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Moves the top-left corner so that the window's midpoint lands on the midpoint of the
    // screen's free area.
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

void WindowController::addCloseShortcuts() {
    QWidget* w = window();
    // Ctrl+W by name: the desktop's own Close binding may be another key
    // (Ctrl+F4), and one key bound twice would fire neither.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, w);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { close(); });
    }
}
