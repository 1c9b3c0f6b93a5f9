/*
 * Starts a headless X server on a display number it picks itself, optionally with a tray panel,
 * then inspects and drives that server by running X command-line tools with DISPLAY set to it.
 * Every query and input action goes through run(), and windows(), trayWidth() and clickTrayIcon()
 * parse the plain-text output of xwininfo. An empty display means the session is not ready, and
 * the constructor clears it when the tray fails to appear. The destructor stops the tray before
 * the server it runs on.
 */
#include "e2e/DesktopSession.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The panel starts this wide with nothing docked.
constexpr int emptyTrayWidth = 2;

// The whitespace required before the field name keeps it from matching inside a longer label. For
// example, "  Width: 34" yields "34", and a missing field yields an empty string, which toInt()
// turns into 0.
QString geometryField(const QString& info, const QString& field) {
    QRegularExpression pattern("\\s" + QRegularExpression::escape(field) + ":\\s+(-?\\d+)");
    auto match = pattern.match(info);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

DesktopSession::DesktopSession(Tray tray) {
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    // O_CLOEXEC keeps both ends out of other children. On failure, display stays empty, so
    // isReady() is false.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ::fcntl(fds[1], F_SETFD, 0); // the server inherits the writing end
    xvfb = std::make_unique<QProcess>();
    xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb->setStandardOutputFile(QProcess::nullDevice());
    // The number after -displayfd is the inherited writing end. -noreset keeps the server up when
    // its last client disconnects.
    xvfb->start("Xvfb", {"-displayfd", QString::number(fds[1]), "-screen", "0", "1280x800x24",
                         "-nolisten", "tcp", "-noreset"});
    ::close(fds[1]);
    std::string number;
    char c;
    // Collects bytes up to the newline. For example, "99\n" becomes display ":99".
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    // Nothing read means the server never reported a display, so the session stays not ready.
    if (number.empty())
        return;
    display = ":" + QString::fromStdString(number);
    // A tray that never appears clears display, but Xvfb keeps running until the destructor stops
    // it.
    if (tray == Tray::AtStart && !startTray())
        display.clear();
}

bool DesktopSession::startTray() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    trayer = std::make_unique<QProcess>();
    trayer->setProcessEnvironment(environment);
    trayer->setStandardOutputFile(QProcess::nullDevice());
    trayer->setStandardErrorFile(QProcess::nullDevice());
    // runUntil polls trayWidth(), which is -1 until a window named "panel" exists.
    trayer->start("trayer",
                  {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                   "--SetDockType", "true", "--transparent", "false", "--tint", "0x303030"});
    // A panel that comes after an icon is waiting docks it at once, so it may
    // be wider than empty by the time it is seen.
    return TestSupport::runUntil([&] { return trayWidth() >= emptyTrayWidth; });
}

DesktopSession::~DesktopSession() {
    // The tray goes first, while its server is still up. Each process gets terminate(), up to 3 s,
    // then kill() and another wait.
    for (auto* process : {trayer.get(), xvfb.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }
}

std::optional<QString> DesktopSession::run(const QString& program,
                                           const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A timeout after 10 s, a crash and a nonzero exit code all give nullopt. Standard error is
    // never read, so only standard output comes back.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool DesktopSession::key(const QString& keys) const {
    // --clearmodifiers releases any held modifier keys while the keys are sent.
    return run("xdotool", {"key", "--clearmodifiers", keys}).has_value();
}

bool DesktopSession::type(const QString& text) const {
    // Sends one character every 20 ms.
    return run("xdotool", {"type", "--delay", "20", text}).has_value();
}

QStringList DesktopSession::windows(const QString& titlePattern) const {
    // Top-level windows as xwininfo lists them: `0x400013 "Title": ("res" "Class")  WxH+X+Y …`;
    // popups (menus) are found too, which xdotool's search skips.
    auto list = run("xwininfo", {"-root", "-children"});
    QStringList found;
    if (!list)
        return found;
    // Captures the window id and the title; the greedy title runs to the last `": ` on the line.
    static const QRegularExpression line(R"re(^\s+(0x[0-9a-f]+) "(.*)": )re");
    const QRegularExpression title(titlePattern);
    for (const QString& entry : list->split('\n')) {
        auto match = line.match(entry);
        // The title pattern is unanchored, so a partial match counts; callers anchor it (for
        // example "^Quillmote$") for an exact title.
        if (!match.hasMatch() || !title.match(match.captured(2)).hasMatch())
            continue;
        // One extra xwininfo per matching window checks its map state, so unmapped windows are
        // left out.
        auto info = run("xwininfo", {"-id", match.captured(1)});
        if (info && info->contains("Map State: IsViewable"))
            found << match.captured(1);
    }
    return found;
}

QString DesktopSession::waitForWindow(const QString& titlePattern,
                                      std::chrono::milliseconds timeout) const {
    QString found;
    TestSupport::runUntil(
        [&] {
            QStringList list = windows(titlePattern);
            // Takes the first match in xwininfo's listing order.
            found = list.isEmpty() ? QString() : list.first();
            return !found.isEmpty();
        },
        timeout);
    return found;
}

int DesktopSession::trayWidth() const {
    auto info = run("xwininfo", {"-name", "panel"});
    // -1 when no panel window is found; 0 if the output lacks a Width field.
    return info ? geometryField(*info, "Width").toInt() : -1;
}

bool DesktopSession::clickTrayIcon(int button) const {
    auto info = run("xwininfo", {"-name", "panel"});
    // trayWidth() queries again; a width of at most 2 means nothing is docked.
    if (!info || trayWidth() <= emptyTrayWidth)
        return false;
    int x = geometryField(*info, "Absolute upper-left X").toInt();
    int y = geometryField(*info, "Absolute upper-left Y").toInt();
    int height = geometryField(*info, "Height").toInt();
    // The icon sits after the panel's one-pixel margin; aim at its middle.
    int middle = height / 2;
    // Away first: a move to where the pointer already is never syncs.
    run("xdotool", {"mousemove", "0", "0"});
    // --sync waits until the pointer reaches the point before the click.
    return run("xdotool", {"mousemove", "--sync", QString::number(x + 1 + middle),
                           QString::number(y + middle), "click", QString::number(button)})
        .has_value();
}

bool DesktopSession::openTrayMenu(const QString& titlePattern) const {
    // Windows that already match are remembered, so only a window that appears after the click
    // counts as the menu.
    const QStringList before = windows(titlePattern);
    if (!clickTrayIcon())
        return false;
    return TestSupport::runUntil([&] {
        for (const QString& id : windows(titlePattern))
            if (!before.contains(id))
                return true;
        return false;
    });
}

bool DesktopSession::screenshot(const std::string& path) const {
    // The helper's path is fixed at build time, and the target file is its only argument.
    return run(QStringLiteral(QM_BINARY_DIR "/tests/qm_x_screenshot"),
               {QString::fromStdString(path)})
        .has_value();
}
