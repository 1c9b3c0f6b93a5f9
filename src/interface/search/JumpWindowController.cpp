#include "interface/search/JumpWindowController.h"

#include "collection/clipboard/Database.h"
#include "collection/model/Constants.h"
#include "interface/controls/ShadowFrame.h"
#include "platform/desktop/Compositor.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"

#include "ui_JumpWindowController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

QColor labelColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QColor linkColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Link);
}

} // namespace

JumpWindowController::JumpWindowController(QObject* parent)
    : WindowController(parent), rows(new TableRowsModel(this)),
      rowDelegate(new TableRowDelegate(this)) {
    // The index tells when it changes; the signal brings that to the main
    // thread whoever posts it.
    indexObserver = NotificationCenter::defaultCenter().addObserver(
        Bookmarks::generationChangedNotification, [this] { emit indexChanged(); });
    connect(this, &JumpWindowController::indexChanged, this, [this] { followIndex(); });
}

JumpWindowController::~JumpWindowController() {
    NotificationCenter::defaultCenter().removeObserver(indexObserver);
    delete loadedWindow;
    delete ui;
}

QWidget* JumpWindowController::window() {
    if (!loadedWindow) {
        auto* w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        ui = new Ui::JumpWindowController;
        ui->setupUi(w);
        // Frameless: the window draws its own edge (the style sheet's
        // border), so it stands apart from a page of the same colour; where
        // windows are composited, a shadow around it as well.
        w->setAttribute(Qt::WA_StyledBackground);
        loadedWindow = w;
        if (Compositor::isRunning())
            loadedWindow = new ShadowFrame(w, Qt::Window);
        searchField = ui->searchField;
        tableView = ui->tableView;
        windowDidLoad();
    }
    return loadedWindow;
}

void JumpWindowController::windowDidLoad() {
    QWidget* w = loadedWindow;
    // The window's delegate: its deactivation ends up in didLoseFocus.
    w->installEventFilter(this);
    setWindowLevel(8);

    if (tableView) {
        tableView->setItemDelegate(rowDelegate);
        tableView->setDataSource(rows, JumpTableCellView::rowHeight);
        connect(tableView, &ArrowTableView::shouldSelectRow, this,
                [this](int row) { shouldSelectRow(row); });
        connect(tableView, &ArrowTableView::up, this, [this] {
            if (tableView && tableView->selectedRow() == 0 && searchField)
                makeSearchFieldFirstResponder();
        });
        connect(tableView, &ArrowTableView::carriageReturn, this, [this] { openSelectedMark(); });
        connect(tableView, &ArrowTableView::commandReturn, this, [this] { searchWeb(); });
        connect(tableView, &ArrowTableView::deletePressed, this, [this] {
            if (!searchField)
                return;
            FuckingSearchField* field = searchField;
            makeSearchFieldFirstResponder();
            // Drop the last user-perceived character; no search is sent.
            const std::string text = field->text().toStdString();
            const std::vector<std::size_t> bounds = Text::characterBoundaries(text);
            if (bounds.size() >= 2)
                field->setText(QString::fromStdString(text.substr(0, bounds[bounds.size() - 2])));
            field->end(false);
        });
        connect(tableView, &ArrowTableView::copyPressed, this, [this] { copySelectedURL(); });
        connect(tableView, &ArrowTableView::doubleAction, this,
                [this] { doubleAction(tableView); });
    }
    if (searchField) {
        // The field's action follows every edit by the user (not programmatic
        // changes of its text).
        connect(searchField, &QLineEdit::textEdited, this, [this] {
            // The typed character reaches the screen first, whatever the
            // search then costs.
            if (searchField->isVisible())
                searchField->repaint();
            didSearchWithSearchField(searchField);
        });
        searchField->installEventFilter(this);
    }

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.left() + (area.width() - w->width()) / 2,
                area.top() + (area.height() - w->height()) / 4);
    }
}

void JumpWindowController::showWindow(QObject*) {
    bringWindowForward();
    listedGeneration = Bookmarks::shared().generation();

    if (mode == Mode::Memory) {
        if (searchField)
            searchField->setPlaceholderText(QStringLiteral("Search for Memory URL"));
        loadMemoryMarks();
    } else if (searchField) {
        searchField->setPlaceholderText(QStringLiteral("Search for Bookmark"));
    }
    refreshMarks();
    reloadData();
    makeSearchFieldFirstResponder();
}

void JumpWindowController::followIndex() {
    if (!loadedWindow || !loadedWindow->isVisible())
        return;
    const std::uint64_t generation = Bookmarks::shared().generation();
    if (mode != Mode::Browser || generation == listedGeneration)
        return;
    listedGeneration = generation;
    const int selected = tableView ? tableView->selectedRow() : -1;
    std::optional<std::pair<std::string, std::string>> selectedMark;
    if (selected >= 0 && static_cast<std::size_t>(selected) < marks.size())
        selectedMark = std::pair(marks[selected].title, marks[selected].url);
    refreshMarks();
    reloadData();
    if (!tableView || selected < 0)
        return;
    // The same mark where it is now, else the same place in the list.
    int row = std::min(selected, static_cast<int>(marks.size()) - 1);
    for (std::size_t i = 0; selectedMark && i < marks.size(); ++i)
        if (marks[i].title == selectedMark->first && marks[i].url == selectedMark->second) {
            row = static_cast<int>(i);
            break;
        }
    if (row >= 0) {
        tableView->selectRow(row);
        setURLTextColor(row, labelColor());
    }
}

void JumpWindowController::makeSearchFieldFirstResponder() {
    if (!searchField)
        return;
    // A text field that takes the keyboard focus selects its whole text, so
    // typing replaces the last query.
    searchField->setFocus(Qt::OtherFocusReason);
    searchField->selectAll();
}

void JumpWindowController::refreshMarks() {
    if (mode == Mode::Browser) {
        marks = Bookmarks::shared().search(filter);
    } else if (filter) {
        marks = memoryMarks.filter(*filter,
                                   UserDefaults::standard().boolForKey(Constants::fuzzySearchKey));
    } else {
        marks = memoryMarks.all();
    }
}

void JumpWindowController::loadMemoryMarks() {
    // Every remembered link, newest first; one row per record, without limit
    // and without folding repeated URLs.
    std::vector<Link> links = Database::shared().findAllLinksSortedByDateCreated(false);
    std::vector<Bookmarks::Mark> remembered;
    remembered.reserve(links.size());
    for (Link& link : links) {
        if (!link.urlStr)
            continue;
        Bookmarks::Mark mark;
        mark.url = std::move(*link.urlStr);
        mark.source = Bookmarks::Mark::Source::Memory;
        mark.date = link.dateCreated;
        remembered.push_back(std::move(mark));
    }
    memoryMarks = std::move(remembered);
}

std::vector<Bookmarks::Mark>
JumpWindowController::filterMemoryMarks(const std::vector<Bookmarks::Mark>& marks,
                                        const std::string& query) {
    const std::string wanted = Text::lower(query);
    const bool fuzzy = UserDefaults::standard().boolForKey(Constants::fuzzySearchKey);
    std::vector<Bookmarks::Mark> kept;
    for (const Bookmarks::Mark& mark : marks) {
        const std::string url = Text::lower(mark.url);
        if (fuzzy ? Bookmarks::fuzzyMatch(wanted, url) : Text::contains(url, wanted))
            kept.push_back(mark);
    }
    return kept;
}

void JumpWindowController::didSearchWithSearchField(FuckingSearchField* sender) {
    const std::string text = sender ? Text::trimmed(sender->text().toStdString()) : std::string();
    filter = text.empty() ? std::nullopt : std::optional<std::string>(text);
    refreshMarks();
    reloadData();
    if (tableView)
        tableView->selectRow(0);
}

bool JumpWindowController::doCommandBySelector(FieldCommand command) {
    switch (command) {
    case FieldCommand::MoveDown:
        if (tableView && tableView->numberOfRows() > 0) {
            tableView->setFocus(Qt::OtherFocusReason);
            tableView->selectRow(0);
            setURLTextColor(0, labelColor());
        }
        break;
    case FieldCommand::InsertNewline:
        openSelectedMark();
        break;
    case FieldCommand::Noop:
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
            searchWeb();
        break;
    case FieldCommand::Other:
        break;
    }
    return false;
}

int JumpWindowController::numberOfRowsInTableView() const {
    return static_cast<int>(marks.size());
}

std::optional<JumpTableCellView> JumpWindowController::viewForRow(int row) const {
    return rowDelegate->viewForRow(rows->index(row, 0), tableView);
}

bool JumpWindowController::shouldSelectRow(int row) {
    if (tableView) {
        const int selected = tableView->selectedRow();
        if (selected >= 0)
            setURLTextColor(selected, linkColor());
    }
    setURLTextColor(row, labelColor());
    return true;
}

std::optional<QColor> JumpWindowController::urlTextColorOfRow(int row) const {
    return rows->urlTextColor(row);
}

void JumpWindowController::setURLTextColor(int row, const QColor& color) {
    // Only rows on screen are recoloured; rows scrolled away are skipped.
    if (!tableView || !tableView->rowViewExists(row))
        return;
    rows->setUrlTextColor(row, color);
}

void JumpWindowController::reloadData() {
    rowDelegate->reloadStyles();
    // The list keeps its selected row index while it lies within the new list.
    rows->reload(&marks, TableRowsModel::Settings::current(mode == Mode::Memory, filter));
}

void JumpWindowController::didLoseFocus() {
    close();
    Bookmarks::shared().refresh();
}

void JumpWindowController::doubleAction(QObject*) {
    openSelectedMark();
}

bool JumpWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == loadedWindow && event->type() == QEvent::WindowDeactivate) {
        didLoseFocus();
    } else if (watched == searchField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // As a search field does: Escape clears the text (a search for
            // nothing); on an empty field it is the way out of the window.
            if (searchField->text().isEmpty()) {
                close();
            } else {
                searchField->clear();
                didSearchWithSearchField(searchField);
            }
            return true;
        }
        FieldCommand command = FieldCommand::Other;
        // Only the plain Down arrow moves down; with Shift, Control or Alt it
        // extends the selection or jumps to the end within the field.
        const bool modified =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_Down && !modified) {
            command = FieldCommand::MoveDown;
        } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Control-Return has no binding in the field: it arrives as no-op.
            command = QGuiApplication::keyboardModifiers() & Qt::ControlModifier
                          ? FieldCommand::Noop
                          : FieldCommand::InsertNewline;
        }
        doCommandBySelector(command);
    }
    return QObject::eventFilter(watched, event);
}
