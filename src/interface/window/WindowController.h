#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// What the application's window controllers share: a window made on first
// use, how it is brought forward and closed, and its level.
class WindowController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The window, loaded (and set up once) on first use.
    virtual QWidget* window() = 0;
    bool isWindowLoaded() const { return loadedWindow != nullptr; }

    // Hides the window when it is on screen.
    void close();
    // Window levels above 0 keep the window above other applications' windows.
    void setWindowLevel(int level);
    // Centres the window on its screen's available area.
    void center();

    // The level of pop-up menus: above every ordinary window.
    static constexpr int popUpMenuLevel = 101;

protected:
    // Shows, raises and activates the window; answers it.
    QWidget* bringWindowForward();
    // Escape and the desktop's Close key (Ctrl+W) close the window, as its
    // title bar's close button does.
    void addCloseShortcuts();

    QPointer<QWidget> loadedWindow;
};
