#pragma once

#include "collection/index/Bookmarks.h"
#include "interface/controls/ArrowTableView.h"
#include "interface/search/FuckingSearchField.h"
#include "interface/search/JumpTableCellView.h"
#include "interface/search/MemoryMarks.h"
#include "interface/search/TableRowDelegate.h"
#include "interface/search/TableRowsModel.h"
#include "interface/window/WindowController.h"
#include "platform/runtime/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class InputWindowController;

namespace Ui {
class JumpWindowController;
}

// The search window: a search field above a one-column list of bookmarks
// (Browser mode) or of the URLs remembered from the clipboard (Memory mode).
// The window is transient: it closes when it stops being the active window,
// and every close starts a refresh of the bookmark index.
class JumpWindowController : public WindowController {
    Q_OBJECT

public:
    enum class Mode { Browser = 0, Memory = 1 };

    // What the search field's editor asks of the controller for a key.
    enum class FieldCommand { MoveDown, InsertNewline, Noop, Other };

    explicit JumpWindowController(QObject* parent = nullptr);
    ~JumpWindowController() override;

    QWidget* window() override;

    // Shows and focuses the window for the current mode.
    void showWindow(QObject* sender = nullptr);

    void refreshMarks();
    void loadMemoryMarks();
    // The plain rule of Memory mode's search, mark by mark (memoryMarks.filter
    // answers the same rows from URLs folded once).
    static std::vector<Mark> filterMemoryMarks(const std::vector<Mark>& marks,
                                               const std::string& query);
    // The search field's action.
    void didSearchWithSearchField(FuckingSearchField* sender);
    // The search field editor's commands; false always, so the field still
    // performs the command itself.
    bool doCommandBySelector(FieldCommand command);
    int numberOfRowsInTableView() const;
    // Entry row of marks as the list paints it now; nullopt outside the list.
    std::optional<JumpTableCellView> viewForRow(int row) const;
    // Recolours the URL texts for a selection by the user; true always.
    bool shouldSelectRow(int row);
    void didLoseFocus();
    void doubleAction(QObject* sender);

    // Lists marks again, with the settings as they stand now.
    void reloadData();

    // The actions that end a search.
    void openSelectedMark();
    void copySelectedURL();
    void searchWeb();
    void incrementUseCount(const std::string& url);

    // The URL text colour of the row as the selection left it; nullopt while
    // the row shows the link colour.
    std::optional<QColor> urlTextColorOfRow(int row) const;

    QPointer<FuckingSearchField> searchField;
    QPointer<ArrowTableView> tableView;
    TableRowsModel* rows = nullptr;
    TableRowDelegate* rowDelegate = nullptr;
    MarkRows marks;
    MemoryMarks memoryMarks;
    Mode mode = Mode::Memory;
    std::optional<std::string> filter;
    // The URL template window, set by whoever makes both windows.
    InputWindowController* inputWindowController = nullptr;

signals:
    // The bookmark index has changed (a refresh ended): emitted on the main
    // thread, whether or not the window is open.
    void indexChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    // While the window is open, the rows follow the index as marks arrive:
    // the query is run again, and the selected row stays selected.
    void followIndex();
    void makeSearchFieldFirstResponder();
    void setURLTextColor(int row, const QColor& color);

    Ui::JumpWindowController* ui = nullptr;
    NotificationCenter::Token indexObserver{};
    std::uint64_t listedGeneration = 0;
};
