/*
 * Hides, raises and re-levels the controller's window; any level above zero keeps it on top of
 * other windows.
 */
#include "interface/app/WindowController.h"

void WindowController::close() {
    if (loadedWindow && loadedWindow->isVisible())
        loadedWindow->hide();
}

void WindowController::setWindowLevel(int level) {
    QWidget* w = window();
    const bool above = level > 0;
    // A window already at the asked level is left untouched.
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    const bool wasVisible = w->isVisible();
    // Changing a window flag hides a shown widget, so it is shown again afterwards.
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
