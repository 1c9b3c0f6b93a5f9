#pragma once

#include "interface/app/WindowController.h"
#include "interface/editor/PrefsTextView.h"
#include "platform/runtime/NotificationCenter.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

namespace Ui {
class CustomBookmarksWindowController;
}

// The custom bookmarks editor: the custom bookmarks text as plain text, one
// bookmark per line. The view holds the working copy and the file the stored
// one: every deactivation and every close of the window writes the text back,
// refreshes the index and uploads the text; a newer text from the cloud
// replaces what the view shows; a browser's HTML export can replace it too.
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
    // Shows the custom bookmarks text read afresh; unsaved edits are lost.
    void didGetNewData();
    // Writes the text to the custom bookmarks file (a failed write is
    // ignored), then refreshes the index and uploads the text.
    void didLoseFocus();
    // A change of the text alone neither writes nor uploads.
    void textDidChange();
    void openFileForImport();
    // Replaces the text with the lines made from the HTML export at path. The
    // file is read and converted off the main thread; done (when given) gets
    // whether the text was replaced. A file that cannot be read changes nothing.
    void importBookmarksFile(const std::string& path, std::function<void(bool)> done = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();

    Ui::CustomBookmarksWindowController* ui = nullptr;
    NotificationCenter::Token newDataObserver{};
    bool observing = false;
};
