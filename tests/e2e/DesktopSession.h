#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// A private X server (Xvfb) with a system tray on it (trayer's panel at the
// top right), for running the real program as a person's desktop would.
class DesktopSession {
public:
    enum class Tray { AtStart, Later };
    // With Tray::Later the server comes up bare, and startTray() adds the tray.
    explicit DesktopSession(Tray tray = Tray::AtStart);
    ~DesktopSession();
    // Starts the tray's panel; true once it is up (empty).
    bool startTray();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool isReady() const { return !display.isEmpty(); }
    QString displayName() const { return display; }

    // Runs an X tool (xdotool, xwininfo, …) against this server; its standard
    // output, or nothing when it failed.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;
    // Presses keys as xdotool names them ("ctrl+alt+space", "Return").
    bool key(const QString& keys) const;
    bool type(const QString& text) const;
    // The visible windows whose title matches the pattern, as X window ids.
    QStringList windows(const QString& titlePattern) const;
    // Waits until a visible window's title matches; its id, or empty.
    QString waitForWindow(const QString& titlePattern,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // Width of the tray's panel: grows by an icon's width for each icon docked.
    int trayWidth() const;
    // Clicks the middle of the first icon docked in the tray with a button.
    bool clickTrayIcon(int button = 1) const;
    // Clicks the tray icon and waits for a new window titled like the pattern
    // (the menu it opens); true when it came.
    bool openTrayMenu(const QString& titlePattern) const;
    // Saves the whole screen as a PNG.
    bool screenshot(const std::string& path) const;

private:
    QString display;
    std::unique_ptr<QProcess> xvfb;
    std::unique_ptr<QProcess> trayer;
};
