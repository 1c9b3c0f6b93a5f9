#include "interface/editor/CustomBookmarksWindowController.h"

#include "collection/index/Bookmarks.h"
#include "collection/index/Constants.h"
#include "collection/sync/DataHelper.h"
#include "interface/app/HelpPage.h"
#include "interface/controls/LineWrapping.h"
#include "interface/editor/HtmlBookmarksImport.h"
#include "platform/files/FileManager.h"
#include "platform/runtime/Dispatch.h"
#include "platform/text/TextStyle.h"

#include "ui_CustomBookmarksWindowController.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextOption>

namespace {

QFont editorFont() {
    if (auto menlo = TextStyle::namedFont("Menlo Regular", 14))
        return *menlo;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);
    return fixed;
}

} // namespace

CustomBookmarksWindowController::CustomBookmarksWindowController(QObject* parent)
    : WindowController(parent) {}

CustomBookmarksWindowController::~CustomBookmarksWindowController() {
    if (observing)
        NotificationCenter::defaultCenter().removeObserver(newDataObserver);
    if (loadedWindow) {
        // Tearing the window down is no close by the user: nothing is saved.
        loadedWindow->removeEventFilter(this);
        delete loadedWindow;
    }
    delete ui;
}

QWidget* CustomBookmarksWindowController::window() {
    if (!loadedWindow) {
        auto* w = new QWidget(nullptr, Qt::Window);
        ui = new Ui::CustomBookmarksWindowController;
        ui->setupUi(w);
        loadedWindow = w;
        bookmarksTextView = ui->bookmarksTextView;
        connect(ui->helpButton, &QToolButton::clicked, this, [this] { helpButtonClicked(); });
        connect(ui->importButton, &QPushButton::clicked, this, [this] { openFileForImport(); });
        connect(ui->bookmarksTextView, &QPlainTextEdit::textChanged, this,
                [this] { textDidChange(); });
        addCloseShortcuts();
        windowDidLoad();
    }
    return loadedWindow;
}

void CustomBookmarksWindowController::showWindow() {
    bringWindowForward();
}

void CustomBookmarksWindowController::windowDidLoad() {
    if (!bookmarksTextView)
        return;
    bookmarksTextView->setFont(editorFont());
    // Each line is a title, a comma and a URL: laid out left to right it reads
    // in file order, also when the title is Arabic or Hebrew.
    QTextOption layout = bookmarksTextView->document()->defaultTextOption();
    layout.setTextDirection(Qt::LeftToRight);
    bookmarksTextView->document()->setDefaultTextOption(layout);
    bookmarksTextView->setString(DataHelper::shared().readCustomBookmarksText());
    setLineWrapping(*bookmarksTextView, false);

    QPointer<CustomBookmarksWindowController> self(this);
    newDataObserver = NotificationCenter::defaultCenter().addObserver(
        Constants::cloudKitGotNewDataNotification, [self] {
            if (self)
                self->didGetNewData();
        });
    observing = true;
    loadedWindow->installEventFilter(this);
}

bool CustomBookmarksWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == loadedWindow) {
        // Closing hides the window; a deactivation that follows finds it
        // hidden and was saved by the close already.
        if (event->type() == QEvent::Hide ||
            (event->type() == QEvent::WindowDeactivate && loadedWindow->isVisible()))
            didLoseFocus();
    }
    return WindowController::eventFilter(watched, event);
}

void CustomBookmarksWindowController::helpButtonClicked() {
    HelpPage::open(HelpPage::Topic::CustomBookmarks);
}

void CustomBookmarksWindowController::didGetNewData() {
    if (bookmarksTextView)
        bookmarksTextView->setString(DataHelper::shared().readCustomBookmarksText());
}

void CustomBookmarksWindowController::didLoseFocus() {
    if (!bookmarksTextView)
        return;
    const std::string text = bookmarksTextView->string();
    FileManager::writeAtomically(Constants::customBookmarksFileURL(), text);
    Bookmarks::shared().refresh();
    DataHelper::shared().uploadText(text, [] {});
}

void CustomBookmarksWindowController::textDidChange() {}

void CustomBookmarksWindowController::openFileForImport() {
    std::optional<std::string> path;
    if (chooseImportFile) {
        path = chooseImportFile();
    } else {
        // One file, the desktop's own dialog where it offers one; it opens
        // where a browser's export is saved, HTML files offered first.
        const QString downloads =
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString folder =
            !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
        const QString chosen = QFileDialog::getOpenFileName(
            loadedWindow, tr("Import Bookmarks"), folder,
            tr("HTML Bookmarks (*.html *.htm)") + QStringLiteral(";;") + tr("All Files (*)"));
        if (!chosen.isEmpty())
            path = chosen.toStdString();
    }
    if (path && !path->empty())
        importBookmarksFile(*path);
}

void CustomBookmarksWindowController::importBookmarksFile(const std::string& path,
                                                          std::function<void(bool)> done) {
    QPointer<CustomBookmarksWindowController> self(this);
    // A large export, or a file on a slow disk, is read off the main thread.
    Dispatch::global([self, path, done] {
        auto lines = HtmlBookmarksImport::linesFromFile(path);
        Dispatch::main([self, lines = std::move(lines), done] {
            const bool replaced = self && self->bookmarksTextView && lines;
            if (replaced)
                self->bookmarksTextView->setText(*lines);
            if (done)
                done(replaced);
        });
    });
}
