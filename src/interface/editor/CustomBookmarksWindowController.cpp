#include "interface/editor/CustomBookmarksWindowController.h"

#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "interface/controls/LineWrapping.h"
#include "interface/editor/HtmlBookmarksImport.h"
#include "interface/editor/HtmlLineParts.h"
#include "interface/window/HelpPage.h"
#include "platform/files/FileManager.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/HeapReserve.h"
#include "platform/text/TextStyle.h"

#include "ui_CustomBookmarksWindowController.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextOption>
#include <QUrl>

namespace {

QFont editorFont() {
    if (auto menlo = TextStyle::namedFont("Menlo Regular", 14))
        return *menlo;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);
    return fixed;
}

// A file name inside a sentence, isolated so that a right-to-left name keeps
// the sentence's order around it.
QString quotedName(const QString& name) {
    return QStringLiteral("\u201C\u2068%1\u2069\u201D").arg(name.toHtmlEscaped());
}

QString fileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The memory a text document takes for each byte of an export: its text
// twice over (UTF-16), and each line's blocks and undo steps.
constexpr std::size_t documentBytes = 4;

// How many kept copies the window names; the rest are counted.
constexpr int keptShown = 3;

} // namespace

CustomBookmarksWindowController::CustomBookmarksWindowController(QObject* parent)
    : WindowController(parent) {}

CustomBookmarksWindowController::~CustomBookmarksWindowController() {
    if (observing) {
        NotificationCenter::defaultCenter().removeObserver(newDataObserver);
        NotificationCenter::defaultCenter().removeObserver(keptAsideObserver);
    }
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
    ui->noticeLabel->setTextFormat(Qt::RichText);
    ui->noticeLabel->setOpenExternalLinks(true);
    ui->noticeLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    loadText();
    setLineWrapping(*bookmarksTextView, false);

    QPointer<CustomBookmarksWindowController> self(this);
    newDataObserver = NotificationCenter::defaultCenter().addObserver(
        Constants::cloudKitGotNewDataNotification, [self] {
            if (self)
                self->didGetNewData();
        });
    keptAsideObserver =
        NotificationCenter::defaultCenter().addObserver(DataHelper::keptAsideNotification, [self] {
            if (self)
                self->updateNotice();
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

void CustomBookmarksWindowController::loadText() {
    auto loaded = DataHelper::shared().loadCustomBookmarksText();
    readProblem = loaded.problem;
    baseTag = DataHelper::shared().lastKnownRecordTag();
    // Sets the text unmodified, with an empty undo history.
    bookmarksTextView->setString(loaded.text);
    updateNotice();
}

void CustomBookmarksWindowController::didGetNewData() {
    if (!bookmarksTextView)
        return;
    if (bookmarksTextView->document()->isModified()) {
        auto kept = DataHelper::shared().keepAside(bookmarksTextView->string());
        if (!kept) {
            // Nowhere to keep them: they stay here, and the next save keeps
            // them aside again or sends them.
            eventLine = tr("A newer text came from another machine. Your unsaved edits were kept "
                           "here instead of it.");
            updateNotice();
            return;
        }
        eventLine = tr("A newer text came from another machine. Your unsaved edits were kept "
                       "aside in %1.")
                        .arg(quotedName(fileName(*kept)));
    }
    loadText();
}

void CustomBookmarksWindowController::didLoseFocus() {
    if (!bookmarksTextView)
        return;
    // Only the user's own changes are written and sent: a text that was
    // never changed here may be older than the cloud's, or was never read.
    if (!bookmarksTextView->document()->isModified())
        return;
    const std::string text = bookmarksTextView->string();
    DataHelper& helper = DataHelper::shared();
    eventLine.clear();
    if (readProblem == DataHelper::ReadProblem::NotUtf8 ||
        readProblem == DataHelper::ReadProblem::TooLarge)
        helper.keepFileAside(); // the bytes the user could not see
    if (helper.writeCustomBookmarksText(text)) {
        readProblem.reset();
        lastUnsavedKept.reset();
    } else if (lastUnsavedKept != text) {
        auto kept = helper.keepAside(text);
        lastUnsavedKept = text;
        eventLine = kept ? tr("Your text could not be saved to the file; it was kept aside in %1.")
                               .arg(quotedName(fileName(*kept)))
                         : tr("Your text could not be saved to the file, nor kept aside.");
    }
    bookmarksTextView->document()->setModified(false);
    updateNotice();
    Bookmarks::shared().refresh();
    QPointer<CustomBookmarksWindowController> self(this);
    const auto keptBefore = DataHelper::keptAsideFiles(helper.customBookmarksPath());
    helper.uploadEditedText(text, baseTag, [self, keptBefore] {
        if (!self)
            return;
        self->baseTag = DataHelper::shared().lastKnownRecordTag();
        // Another machine saved first: its text is shown, this one was kept.
        auto kept = DataHelper::keptAsideFiles(DataHelper::shared().customBookmarksPath());
        if (!kept.empty() && (keptBefore.empty() || kept.front() != keptBefore.front())) {
            self->eventLine = tr("Another machine saved a newer text first: it is shown here, "
                                 "and yours was kept aside in %1.")
                                  .arg(quotedName(fileName(kept.front())));
            self->updateNotice();
        }
    });
}

void CustomBookmarksWindowController::textDidChange() {}

QString CustomBookmarksWindowController::noticeText() const {
    if (!ui)
        return {};
    return QTextDocumentFragment::fromHtml(ui->noticeLabel->text()).toPlainText();
}

void CustomBookmarksWindowController::updateNotice() {
    if (!ui)
        return;
    const std::string path = DataHelper::shared().customBookmarksPath();
    const QString name = quotedName(fileName(path));
    QStringList lines;
    if (readProblem) {
        using Problem = DataHelper::ReadProblem;
        QString reason;
        switch (*readProblem) {
        case Problem::NotUtf8:
            reason = tr("it is not UTF-8 text");
            break;
        case Problem::TooLarge:
            reason = tr("it is larger than %1 MB").arg(DataHelper::maxCustomTextBytes >> 20);
            break;
        case Problem::NotRegularFile:
            reason = tr("it is not a regular file");
            break;
        case Problem::MissingLinkTarget:
            reason = tr("it is a link to %1, which is missing")
                         .arg(quotedName(QString::fromStdString(FileManager::linkTarget(path))));
            break;
        case Problem::NotReadable:
            reason = tr("it cannot be opened");
            break;
        }
        lines << tr("Could not read %1: %2. It is left as it is; nothing is saved until you "
                    "type here.")
                     .arg(name, reason);
    }
    if (!eventLine.isEmpty())
        lines << eventLine;
    const auto kept = DataHelper::keptAsideFiles(path);
    for (int i = 0; i < static_cast<int>(kept.size()) && i < keptShown; ++i) {
        const QString url = QUrl::fromLocalFile(QString::fromStdString(kept[i])).toString();
        lines << tr("Kept aside: %1")
                     .arg(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(url.toHtmlEscaped(), quotedName(fileName(kept[i]))));
    }
    if (static_cast<int>(kept.size()) > keptShown)
        lines << tr("and %n more kept aside in %1", nullptr,
                    static_cast<int>(kept.size()) - keptShown)
                     .arg(quotedName(QDir::toNativeSeparators(
                         QFileInfo(QString::fromStdString(path)).absolutePath())));
    // The sentences run in the direction of the interface's language, also
    // when a file name in them is Arabic or Hebrew.
    const bool rightToLeft = ui->noticeLabel->layoutDirection() == Qt::RightToLeft;
    ui->noticeLabel->setText(QStringLiteral("<div dir=\"%1\">%2</div>")
                                 .arg(rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"),
                                      lines.join(QStringLiteral("<br>"))));
    ui->noticeLabel->setVisible(!lines.isEmpty());
}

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
    // Its lines are converted in parts on threads of their own, and each part
    // goes into the document as soon as it is done: the main thread waits
    // only for lines being converted from bytes already read, never on the
    // file.
    Dispatch::global([self, path, done] {
        std::shared_ptr<HtmlLineParts> parts = HtmlBookmarksImport::partsFromFile(path);
        Dispatch::main([self, parts, done] {
            const bool replaced = self && self->bookmarksTextView && parts;
            // One step of the undo history: undo brings the list back.
            if (replaced) {
                // The document takes a few times the export's size in small
                // blocks: room for them is made present while it fills.
                HeapReserve room(documentBytes * parts->textSize());
                self->bookmarksTextView->replaceText([&parts] { return parts->next(); });
            }
            if (done)
                done(replaced);
        });
    });
}
