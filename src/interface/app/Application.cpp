/*
 * Hides each visible top-level widget of the application, one at a time.
 */
#include "interface/app/Application.h"

#include <QApplication>
#include <QWidget>

void Application::hide() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
}
