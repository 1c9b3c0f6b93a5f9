/*
 * Drives the preferences window: it builds the widget on the first request, lets a SettingsBinding
 * write each control's setting, and handles the clicks that need more than a stored value. A
 * source checkbox click rescans the profiles and refreshes the index, except when it switches on
 * the SafariFile::Bookmarks box. That box and the cloud tabs box open a window-modal alert, where
 * Continue opens a file dialog and Cancel unchecks the box. The dialog's answer ends in
 * saveFileAccess, which stores or removes a security-scoped grant in Constants, while the web
 * server box starts and stops the server.
 */
#include "interface/prefs/PrefsWindowController.h"

#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "interface/prefs/SettingsBinding.h"
#include "interface/window/HelpPage.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/files/FileManager.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "startpage/Server.h"

#include "ui_PrefsWindowController.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// The copy button's two titles: showWindow puts back the first, and copyStartURL sets the second
// after copying.
const char* const copyTitle = "Copy New Tab Page URL";
const char* const copiedTitle = "Copied!";

// A button's tag, as the interface file sets it; 0 when it has none.
int tagOf(const QAbstractButton& button) {
    // A missing property gives an invalid QVariant, whose toInt() is 0.
    return button.property("tag").toInt();
}

struct AccessAlertText {
    const char* message;
    const char* informative;
};

// Any file other than SafariFile::Bookmarks gets the cloud tabs wording.
AccessAlertText accessAlertText(PrefsWindowController::SafariFile file) {
    if (file == PrefsWindowController::SafariFile::Bookmarks)
        return {"Quillmote Needs to Request Access to Your Safari Bookmarks",
                "To give Quillmote permission to view your Safari bookmarks, you need to "
                "\"open\" the file that Safari stores them in.\n\nTo do this, click "
                "\"Continue\". Then, in the dialog that appears next, just click \"Open\"."};
    return {"Quillmote Needs to Request Access to Your Safari iCloud Tabs",
            "To give Quillmote permission to view your Safari iCloud Tabs, you need to "
            "\"open\" the file that Safari stores them in.\n\nTo do this, click "
            "\"Continue\". Then, in the dialog that appears next, just click \"Open\"."};
}

} // namespace

PrefsWindowController::PrefsWindowController(QObject* parent) : WindowController(parent) {}

// The window holds the widgets that ui set up, so both are deleted here; binding is a QObject
// child of this controller and is deleted along with it.
PrefsWindowController::~PrefsWindowController() {
    delete loadedWindow;
    delete ui;
}

// The window is built on the first call only; every later call returns the same widget, and the
// members below are filled just once.
QWidget* PrefsWindowController::window() {
    if (!loadedWindow) {
        auto* w = new QWidget(nullptr, Qt::Window);
        ui = new Ui::PrefsWindowController;
        ui->setupUi(w);
        loadedWindow = w;
        showShortcutKeyView = ui->showShortcutKeyView;
        showShortcutMemoryKeyView = ui->showShortcutMemoryKeyView;
        safariCheckBox = ui->safariCheckBox;
        copyButton = ui->copyButton;
        // Bound first: a box's key is written before its clicked action runs.
        binding = new SettingsBinding(this);
        binding->bindAll(w);
        // Each lambda passes its own button in as the sender, because the handlers read the
        // sender's tag and checked state.
        const std::initializer_list<QAbstractButton*> sources = {
            ui->safariCheckBox, ui->chromeCheckBox,  ui->braveCheckBox,
            ui->edgeCheckBox,   ui->firefoxCheckBox, ui->hookCheckBox};
        for (QAbstractButton* source : sources)
            connect(source, &QAbstractButton::clicked, this,
                    [this, source] { resultsSourceDidChange(source); });
        connect(ui->cloudTabsCheckBox, &QAbstractButton::clicked, this,
                [this] { askSafariCloudTabs(ui->cloudTabsCheckBox); });
        connect(ui->webServerCheckBox, &QAbstractButton::clicked, this,
                [this] { webServerChanged(ui->webServerCheckBox); });
        connect(ui->copyButton, &QAbstractButton::clicked, this, [this] { copyStartURL(); });
        connect(ui->helpWebServerButton, &QAbstractButton::clicked, this,
                [this] { helpWebServer(); });
        connect(ui->helpSafariButton, &QAbstractButton::clicked, this, [this] { helpSafari(); });
        connect(ui->hookHelpButton, &QAbstractButton::clicked, this, [this] { hookHelpButton(); });
        addCloseShortcuts();
        // Runs after the recorder pointers above are set, since it acts only on the ones that are
        // non-null.
        windowDidLoad();
    }
    return loadedWindow;
}

void PrefsWindowController::windowDidLoad() {
    if (showShortcutKeyView)
        showShortcutKeyView->setAssociatedUserDefaultsKey("kShowShortcut");
    if (showShortcutMemoryKeyView)
        showShortcutMemoryKeyView->setAssociatedUserDefaultsKey("kShowShortcutMemory");
}

void PrefsWindowController::showWindow(QObject*) {
    bringWindowForward();
    if (copyButton)
        copyButton->setText(QString::fromUtf8(copyTitle));
}

void PrefsWindowController::copyStartURL(QObject*) {
    Pasteboard::general().setString(Server::startPageAddress());
    if (copyButton)
        copyButton->setText(QString::fromUtf8(copiedTitle));
}

// The profiles are rescanned on every click, on or off. Only the SafariFile::Bookmarks box being
// switched on skips the immediate refresh; that box is matched by tag, not by pointer. In that
// case the refresh comes when the alert ends.
void PrefsWindowController::resultsSourceDidChange(QObject* sender) {
    Bookmarks::shared().findBrowserProfiles();
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (button && safariCheckBox && tagOf(*button) == tagOf(*safariCheckBox) &&
        button->isChecked()) {
        showAccessAlert(SafariFile::Bookmarks, button);
        return;
    }
    Bookmarks::shared().refresh();
}

void PrefsWindowController::askSafariCloudTabs(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (button && button->isChecked())
        showAccessAlert(SafariFile::CloudTabs, button);
}

void PrefsWindowController::webServerChanged(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    // A sender that is not a button changes nothing.
    if (!button)
        return;
    if (button->isChecked())
        Server::shared().start();
    else
        Server::shared().stop();
}

void PrefsWindowController::helpWebServer(QObject*) {
    HelpPage::open(HelpPage::Topic::StartPage);
}

void PrefsWindowController::helpSafari(QObject*) {
    HelpPage::open(HelpPage::Topic::SafariBookmarks);
}

void PrefsWindowController::hookHelpButton(QObject*) {
    HelpPage::open(HelpPage::Topic::Hook);
}

void PrefsWindowController::showAccessAlert(SafariFile file, QAbstractButton* checkbox) {
    const AccessAlertText text = accessAlertText(file);
    auto* alert = new QMessageBox(window());
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(QStringLiteral("Quillmote"));
    alert->setText(QString::fromUtf8(text.message));
    alert->setInformativeText(QString::fromUtf8(text.informative));
    QPushButton* continueButton =
        alert->addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    QPushButton* cancelButton = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(continueButton);
    alert->setEscapeButton(cancelButton);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Guarded pointers: if the controller or the checkbox is destroyed while the alert is open,
    // the handler sees null instead of a dangling pointer.
    QPointer<PrefsWindowController> weak(this);
    QPointer<QAbstractButton> box(checkbox);
    connect(alert, &QMessageBox::finished, alert,
            [alert, continueButton, cancelButton, weak, file, box] {
                QAbstractButton* clicked = alert->clickedButton();
                // Any way of closing the alert other than its two buttons gives 0, which
                // safariAccessAlertDidEnd ignores.
                const int response = clicked == continueButton ? alertContinue
                                     : clicked == cancelButton ? alertCancel
                                                               : 0;
                safariAccessAlertDidEnd(weak, response, file, box);
            });
    // open() returns at once; the answer arrives only through finished.
    alert->open();
}

void PrefsWindowController::safariAccessAlertDidEnd(QPointer<PrefsWindowController> controller,
                                                    int response, SafariFile file,
                                                    QPointer<QAbstractButton> checkbox) {
    // setChecked emits toggled but not clicked, so the binding writes false while
    // resultsSourceDidChange does not run and nothing is refreshed.
    if (response == alertCancel) {
        if (checkbox)
            checkbox->setChecked(false);
        return;
    }
    if (response != alertContinue)
        return;
    // chooseSafariFile only shows the dialog and returns, so the refresh below runs before the
    // user has picked a file.
    if (controller)
        controller->chooseSafariFile(file);
    // The grant made in the dialog counts from the next refresh.
    if (file == SafariFile::Bookmarks)
        Bookmarks::shared().refresh();
}

std::string PrefsWindowController::suggestedPath(SafariFile file) {
    return file == SafariFile::Bookmarks ? "~/Library/Safari/Bookmarks.plist"
                                         : "~/Library/Safari/CloudTabs.db";
}

void PrefsWindowController::chooseSafariFile(SafariFile file) {
    auto* panel = new QFileDialog(window());
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // On the suggested file when it is there, else in its folder, else home.
    const std::string path = FileManager::expandTilde(suggestedPath(file));
    // Cuts at the last '/', so the expanded bookmarks path gives its Library/Safari folder; a path
    // with no '/' gives npos and keeps the whole string.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (FileManager::isDirectory(folder)) {
        panel->setDirectory(QString::fromStdString(folder));
        if (FileManager::fileExists(path))
            panel->selectFile(QString::fromStdString(path));
    } else {
        panel->setDirectory(QString::fromStdString(FileManager::homeDirectory()));
    }
    // The selection is read in the finished handler; the first non-empty entry becomes the path,
    // otherwise no path is passed on.
    connect(panel, &QFileDialog::finished, panel, [panel, file](int result) {
        const QStringList chosen = panel->selectedFiles();
        std::optional<std::string> picked;
        if (!chosen.isEmpty() && !chosen.first().isEmpty())
            picked = chosen.first().toStdString();
        saveFileAccess(result == QDialog::Accepted, picked, file);
    });
    panel->show();
}

void PrefsWindowController::saveFileAccess(bool accepted, const std::optional<std::string>& path,
                                           SafariFile file) {
    // A rejected dialog stores nothing, and the earlier grant stays.
    if (!accepted)
        return;
    // Stays empty when no path came back, so storing it below removes the file's grant.
    std::optional<Value::Data> grant;
    if (path) {
        grant = SecurityScopedBookmark::create(*path);
        // No grant can be made: the earlier one stays.
        if (!grant)
            return;
    }
    // Any file other than Bookmarks writes the cloud tabs data.
    if (file == SafariFile::Bookmarks)
        Constants::setSafariBookmarkData(grant);
    else
        Constants::setSafariCloudTabsData(grant);
}
