#pragma once

#include "interface/editor/PrefsTextView.h"
#include "interface/window/WindowController.h"
#include "platform/runtime/NotificationCenter.h"

#include "collection/sync/DataHelper.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace Ui {
class CustomBookmarksWindowController;
}

// The custom bookmarks editor: the custom bookmarks text as plain text, one
// bookmark per line. The view holds the working copy and the file the stored
// one: a deactivation or a close of the window after the user changed the
// text writes it back, refreshes the index and uploads it; a newer text from
// the cloud replaces what the view shows, once unsaved edits are kept aside;
// a browser's HTML export can replace it too, as one step that undo takes
// back. A file that could not be read is shown empty and is left as it is
// until the user types. A line under the text says so, and names the copies
// kept aside beside the file.
class CustomBookmarksWindowController : public WindowController {
    Q_OBJECT

public:
    explicit CustomBookmarksWindowController(QObject* parent = nullptr);
    ~CustomBookmarksWindowController() override;

    QWidget* window() override;
    // Shows and activates the window; the text is not read again.
    void showWindow();

    QPointer<PrefsTextView> bookmarksTextView;

    // Asks for the file to import; nullopt when the user cancels. The
    // desktop's file dialog unless replaced.
    std::function<std::optional<std::string>()> chooseImportFile;

    void helpButtonClicked();
    // Shows the custom bookmarks text read afresh; unsaved edits are kept
    // aside first (or, when that fails, kept in the view).
    void didGetNewData();
    // When the user changed the text: writes it to the custom bookmarks file
    // (a failed write keeps it aside), then refreshes the index and uploads
    // it, based on the version it was edited from. Unchanged, nothing happens.
    void didLoseFocus();
    // A change of the text alone neither writes nor uploads.
    void textDidChange();
    void openFileForImport();
    // Replaces the text with the lines made from the HTML export at path. The
    // file is read and converted off the main thread; done (when given) gets
    // whether the text was replaced. A file that cannot be read changes nothing.
    void importBookmarksFile(const std::string& path, std::function<void(bool)> done = nullptr);

    // What the line under the text says, as plain text ("" when nothing).
    QString noticeText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    // Shows the file's text; it was edited from the version known now.
    void loadText();
    void updateNotice();

    Ui::CustomBookmarksWindowController* ui = nullptr;
    NotificationCenter::Token newDataObserver{};
    NotificationCenter::Token keptAsideObserver{};
    bool observing = false;
    // Why the file gave no text, until the user's text replaces it.
    std::optional<DataHelper::ReadProblem> readProblem;
    // The record version that the shown text came from.
    std::optional<std::string> baseTag;
    // What happened last that the user should know of ("" for nothing).
    QString eventLine;
    // The last text kept aside after a failed save, so it is kept once.
    std::optional<std::string> lastUnsavedKept;
};
