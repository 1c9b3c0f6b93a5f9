#include "interface/search/JumpWindowController.h"

#include "collection/clipboard/Database.h"
#include "collection/model/Constants.h"
#include "interface/controls/ShadowFrame.h"
#include "interface/search/ShortDateFormatter.h"
#include "platform/desktop/Compositor.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/UserDefaults.h"
#include "platform/net/Url.h"
#include "platform/text/StyledText.h"
#include "platform/text/Text.h"
#include "platform/text/TextStyle.h"

#include "ui_JumpWindowController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

const QString cellIdentifier = QStringLiteral("JumpTableCellView");
constexpr int rowHeight = 56;

// Highlight backgrounds: yellow for titles, the selected-text colour for URLs.
QColor titleMatchBackground() {
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.5f);
    return yellow;
}

QColor urlMatchBackground() {
    QColor selected = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    selected.setAlphaF(0.5f);
    return selected;
}

QColor labelColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QColor linkColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Link);
}

// text with the characters marked (nullopt: none) in match, the others in plain.
StyledText highlighted(const std::string& text,
                       const std::optional<std::vector<std::size_t>>& marked,
                       const TextStyle& match, const TextStyle& plain) {
    if (!marked)
        return StyledText(text, plain);
    StyledText out;
    const std::vector<std::size_t> bounds = Text::characterBoundaries(text);
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const bool isMarked = next < marked->size() && (*marked)[next] == i;
        if (isMarked)
            ++next;
        out.append(StyledText(text.substr(bounds[i], bounds[i + 1] - bounds[i]),
                              isMarked ? match : plain));
    }
    return out;
}

void setHidden(QWidget* view, bool hidden) {
    if (view)
        view->setHidden(hidden);
}

} // namespace

JumpWindowController::JumpWindowController(QObject* parent)
    : WindowController(parent), rows(new TableRowsModel(this)) {}

JumpWindowController::~JumpWindowController() {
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

    QPointer<JumpWindowController> weak(this);
    if (tableView) {
        tableView->registerView(cellIdentifier, [] { return new JumpTableCellView; });
        tableView->setDataSource(
            rows, [weak](int row) -> QWidget* { return weak ? weak->viewForRow(row) : nullptr; },
            rowHeight);
        connect(tableView, &ArrowTableView::shouldSelectRow, this,
                [this](int row) { shouldSelectRow(row); });
        tableView->up = [weak] {
            if (weak && weak->tableView && weak->tableView->selectedRow() == 0 && weak->searchField)
                weak->makeSearchFieldFirstResponder();
        };
        tableView->carriageReturn = [weak] {
            if (weak)
                weak->openSelectedMark();
        };
        tableView->commandReturn = [weak] {
            if (weak)
                weak->searchWeb();
        };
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
    if (!indexWatch) {
        indexWatch = new QTimer(this);
        // The generation is one atomic read: cheap enough to look often.
        indexWatch->setInterval(200);
        connect(indexWatch, &QTimer::timeout, this, [this] { followIndex(); });
    }
    indexWatch->start();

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
    if (!loadedWindow || !loadedWindow->isVisible()) {
        indexWatch->stop();
        return;
    }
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
    std::vector<Mark> remembered;
    remembered.reserve(links.size());
    for (Link& link : links) {
        if (!link.urlStr)
            continue;
        Mark mark;
        mark.url = std::move(*link.urlStr);
        mark.source = Mark::Source::Memory;
        mark.date = link.dateCreated;
        remembered.push_back(std::move(mark));
    }
    memoryMarks = std::move(remembered);
}

std::vector<Mark> JumpWindowController::filterMemoryMarks(const std::vector<Mark>& marks,
                                                          const std::string& query) {
    const std::string wanted = Text::lower(query);
    const bool fuzzy = UserDefaults::standard().boolForKey(Constants::fuzzySearchKey);
    std::vector<Mark> kept;
    for (const Mark& mark : marks) {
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

JumpTableCellView* JumpWindowController::viewForRow(int row) {
    JumpTableCellView* cell = mode == Mode::Browser ? makeBookmarkCell(row) : makeMemoryCell(row);
    if (cell && cell->urlTextField) {
        auto it = urlTextColors.find(row);
        cell->urlTextField->setTextColor(it != urlTextColors.end() ? it->second : linkColor());
    }
    return cell;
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
    auto it = urlTextColors.find(row);
    if (it == urlTextColors.end())
        return std::nullopt;
    return it->second;
}

void JumpWindowController::setURLTextColor(int row, const QColor& color) {
    // Only row views on screen exist; rows scrolled away are skipped.
    if (!tableView || !tableView->rowViewExists(row))
        return;
    urlTextColors[row] = color;
    tableView->viewport()->update();
}

void JumpWindowController::reloadData() {
    urlTextColors.clear();
    styles = RowStyles{
        TextStyle(TextStyle::fontOrSystem("Avenir", 18, false)),
        TextStyle(TextStyle::fontOrSystem("Avenir Black", 18, true), titleMatchBackground()),
        TextStyle(TextStyle::fontOrSystem("Menlo", 12, false)),
        TextStyle(TextStyle::fontOrSystem("Menlo Bold", 12, true), urlMatchBackground()),
        TextStyle(TextStyle::fontOrSystem("Menlo", 18, false)),
        TextStyle(TextStyle::fontOrSystem("Menlo Bold", 18, true), urlMatchBackground()),
        TextStyle(TextStyle::fontOrSystem("Avenir", 12, false)),
    };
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

JumpTableCellView* JumpWindowController::makeBookmarkCell(int row) {
    const Mark* mark = rows->mark(row);
    if (!mark || !tableView || !styles)
        return nullptr;
    auto* cell = qobject_cast<JumpTableCellView*>(tableView->makeView(cellIdentifier));
    if (!cell)
        return nullptr;

    const TableRowsModel::Facts& facts = rows->facts(row);
    if (cell->nameTextField)
        cell->nameTextField->setAttributedStringValue(
            highlighted(mark->title, facts.titleMarks, styles->titleMatch, styles->title));
    if (cell->urlTextField)
        cell->urlTextField->setAttributedStringValue(
            highlighted(mark->url, facts.urlMarks, styles->urlMatch, styles->url));

    using Source = Mark::Source;
    // The icons follow the sources even where the stack stays hidden: the
    // hidden stack keeps its place, and so its width, in the row.
    if (rows->settings().showBrowserIcon) {
        const auto& sources = mark->combinedSources;
        setHidden(cell->braveImageView, !sources.contains(Source::Brave));
        setHidden(cell->firefoxImageView, !sources.contains(Source::Firefox));
        setHidden(cell->chromeImageView, !sources.contains(Source::Chrome));
        setHidden(cell->edgeImageView, !sources.contains(Source::Edge));
        setHidden(cell->safariImageView, !sources.contains(Source::Safari));
        setHidden(cell->hookImageView, !sources.contains(Source::Hook));
        setHidden(cell->cloudTabsImageView, !sources.contains(Source::CloudTabs));
        setHidden(cell->browserStackView, !facts.sourcesShown);
    } else {
        setHidden(cell->browserStackView, true);
    }

    if (facts.opens >= 1 && cell->opensTextField)
        cell->opensTextField->setStringValue(
            facts.opens == 1 ? std::string("Opened 1 time")
                             : "Opened " + std::to_string(facts.opens) + " times");
    setHidden(cell->opensTextField, facts.opens < 1);

    setHidden(cell->memoryImageView, true);
    return cell;
}

JumpTableCellView* JumpWindowController::makeMemoryCell(int row) {
    const Mark* found = rows->mark(row);
    if (!found || !tableView || !styles)
        return nullptr;
    auto* cell = qobject_cast<JumpTableCellView*>(tableView->makeView(cellIdentifier));
    if (!cell)
        return nullptr;

    const Mark& mark = *found;
    if (cell->nameTextField)
        cell->nameTextField->setAttributedStringValue(highlighted(
            mark.url, rows->facts(row).urlMarks, styles->memoryURLMatch, styles->memoryURL));
    if (cell->urlTextField) {
        if (mark.date)
            cell->urlTextField->setAttributedStringValue(
                StyledText(shortDateFormatter().stringFromDate(*mark.date), styles->date));
        else
            cell->urlTextField->setStringValue("");
    }
    setHidden(cell->browserStackView, true);
    setHidden(cell->opensTextField, true);

    // The icon of the application that would open the URL, when there is one.
    const auto parsed = Url::fromUserString(mark.url);
    if (!parsed)
        return cell;
    Workspace& workspace = Workspace::shared();
    const auto application = workspace.urlForApplicationToOpenURL(parsed->absoluteString());
    if (!application)
        return cell;
    QPixmap icon;
    if (const auto png = workspace.iconForFile(*application, 48)) {
        // Decoded once per icon, not at every paint of a row.
        auto& [data, pixmap] = applicationIcons[*application];
        if (data != *png) {
            data = *png;
            pixmap = QPixmap();
            pixmap.loadFromData(png->data(), static_cast<uint>(png->size()), "PNG");
        }
        icon = pixmap;
    }
    if (cell->memoryImageView) {
        cell->memoryImageView->setPixmap(icon);
        cell->memoryImageView->show();
    }
    for (QLabel* source :
         {cell->braveImageView.data(), cell->firefoxImageView.data(), cell->chromeImageView.data(),
          cell->edgeImageView.data(), cell->safariImageView.data(), cell->hookImageView.data(),
          cell->cloudTabsImageView.data()})
        setHidden(source, true);
    setHidden(cell->browserStackView, false);
    return cell;
}
