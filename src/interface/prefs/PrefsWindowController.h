#pragma once

#include "interface/window/WindowController.h"
#include "platform/desktop/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>
#include <string>

namespace Ui {
class PrefsWindowController;
}
class SettingsBinding;

// The preferences window: the two shortcut recorders, the bookmark sources,
// the search and row options, the custom bookmarks sync and the start page.
// Its controls write their settings through a SettingsBinding; this class adds
// what a binding cannot: a changed source rescans the browsers' profiles and
// refreshes the index, Safari's files are granted through an alert and a file
// dialog, the server starts and stops, the start page address is copied.
class PrefsWindowController : public WindowController {
    Q_OBJECT

public:
    // Safari's two files, each granted on its own.
    enum class SafariFile { Bookmarks, CloudTabs };

    // The answers of the access alert.
    static constexpr int alertContinue = 1000;
    static constexpr int alertCancel = 1001;

    explicit PrefsWindowController(QObject* parent = nullptr);
    ~PrefsWindowController() override;

    QWidget* window() override;

    // Shows the window, then resets the copy button's title.
    void showWindow(QObject* sender = nullptr);

    void copyStartURL(QObject* sender = nullptr);
    // Rescans the profiles; the Safari box switched on asks for access, any
    // other change refreshes the index at once.
    void resultsSourceDidChange(QObject* sender);
    // The iCloud Tabs box switched on asks for access; nothing else.
    void askSafariCloudTabs(QObject* sender);
    void webServerChanged(QObject* sender);
    void helpWebServer(QObject* sender = nullptr);
    void helpSafari(QObject* sender = nullptr);
    void hookHelpButton(QObject* sender = nullptr);

    // Opens a file dialog on the file's usual place; its answer goes to
    // saveFileAccess.
    void chooseSafariFile(SafariFile file);
    // The access alert's answer for file; checkbox is the box that was clicked.
    static void safariAccessAlertDidEnd(QPointer<PrefsWindowController> controller, int response,
                                        SafariFile file, QPointer<QAbstractButton> checkbox);
    // The file dialog's answer: accepted with a path stores a grant to that
    // path, accepted without one removes the grant, anything else stores nothing.
    static void saveFileAccess(bool accepted, const std::optional<std::string>& path,
                               SafariFile file);
    // "~/Library/Safari/Bookmarks.plist" and "~/Library/Safari/CloudTabs.db".
    static std::string suggestedPath(SafariFile file);

    QPointer<ShortcutRecorder> showShortcutKeyView;
    QPointer<ShortcutRecorder> showShortcutMemoryKeyView;
    QPointer<QAbstractButton> safariCheckBox;
    QPointer<QPushButton> copyButton;

private:
    void windowDidLoad();
    void showAccessAlert(SafariFile file, QAbstractButton* checkbox);

    Ui::PrefsWindowController* ui = nullptr;
    SettingsBinding* binding = nullptr;
};
