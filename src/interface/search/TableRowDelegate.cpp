/*
 * Builds and paints the cell of each search-list row from the model's data roles. viewForRow reads
 * a row through TableRowsModel's roles and picks one of two layouts: a remembered URL with its
 * copy date and opener icon, or a bookmark with title, URL, open count and source badges. Matched
 * characters take the highlight styles that reloadStyles builds. paint hands the finished cell to
 * JumpTableCellView, and sizeHint gives every row the same height.
 */
#include "interface/search/TableRowDelegate.h"

#include "collection/index/Bookmarks.h"
#include "collection/index/SourceTable.h"
#include "interface/search/TableRowsModel.h"
#include "platform/text/Text.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QWidget>

#include <string>
#include <vector>

namespace {

using Source = Bookmarks::Mark::Source;

// Highlight backgrounds: yellow for titles, the selected-text colour for URLs.
QColor titleMatchBackground() {
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.5f);
    return yellow;
}

// The colour is read from the application palette on each call, so the styles keep the colour from
// the last reloadStyles.
QColor urlMatchBackground() {
    QColor selected = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    selected.setAlphaF(0.5f);
    return selected;
}

// The image of a source's badge (the source table names it); empty for none.
QString sourceImage(Source source) {
    // No badge when the table has no row for the source or the row names none; a badge "x" becomes
    // the resource path ":/x.svg".
    const SourceTable::Row* row = SourceTable::standard().find(source);
    if (!row || row->badge.empty())
        return {};
    return QStringLiteral(":/%1.svg").arg(QString::fromStdString(row->badge));
}

// text with the characters marked in match, the others in plain.
StyledText highlighted(const QString& shown, const QList<int>& marked, const TextStyle& match,
                       const TextStyle& plain) {
    const std::string text = shown.toStdString();
    // With no marks, the whole text is one plain run.
    if (marked.isEmpty())
        return StyledText(text, plain);
    StyledText out;
    const std::vector<std::size_t> bounds = Text::characterBoundaries(text);
    // next walks through marked, which must hold character indices in ascending order. For "abc"
    // with marks {0,2}, the bounds are {0,1,2,3}: "a" and "c" take match, and "b" takes plain.
    qsizetype next = 0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const bool isMarked = next < marked.size() && marked[next] == static_cast<int>(i);
        if (isMarked)
            ++next;
        out.append(StyledText(text.substr(bounds[i], bounds[i + 1] - bounds[i]),
                              isMarked ? match : plain));
    }
    return out;
}

} // namespace

TableRowDelegate::TableRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    reloadStyles();
}

void TableRowDelegate::reloadStyles() {
    // The initializer is positional, so these seven styles must follow the order of RowStyles'
    // fields.
    styles = RowStyles{
        TextStyle(TextStyle::fontOrSystem("Avenir", 18, false)),
        TextStyle(TextStyle::fontOrSystem("Avenir Black", 18, true), titleMatchBackground()),
        TextStyle(TextStyle::fontOrSystem("Menlo", 12, false)),
        TextStyle(TextStyle::fontOrSystem("Menlo Bold", 12, true), urlMatchBackground()),
        TextStyle(TextStyle::fontOrSystem("Menlo", 18, false)),
        TextStyle(TextStyle::fontOrSystem("Menlo Bold", 18, true), urlMatchBackground()),
        TextStyle(TextStyle::fontOrSystem("Avenir", 12, false)),
    };
}

std::optional<JumpTableCellView> TableRowDelegate::viewForRow(const QModelIndex& index,
                                                              const QWidget* view) const {
    if (!index.isValid())
        return std::nullopt;
    const QString url = index.data(TableRowsModel::UrlRole).toString();
    // Without a view, the application's palette and font stand in.
    const QPalette palette = view ? view->palette() : QGuiApplication::palette();
    JumpTableCellView cell;
    cell.font = view ? view->font() : QGuiApplication::font();
    cell.textColor = palette.color(QPalette::Active, QPalette::WindowText);
    cell.opensTextColor = palette.color(QPalette::Active, QPalette::PlaceholderText);
    const QColor urlColor = index.data(TableRowsModel::UrlColorRole).value<QColor>();
    // An invalid colour means no selection has recoloured this row, so the palette's link colour
    // is used.
    cell.urlTextColor = urlColor.isValid()
                            ? urlColor
                            : QGuiApplication::palette().color(QPalette::Active, QPalette::Link);
    const auto urlMarks = index.data(TableRowsModel::UrlHighlightsRole).value<QList<int>>();

    if (index.data(TableRowsModel::RememberedRole).toBool()) {
        // A remembered URL over the time it was copied, beside the icon of
        // the application that would open it.
        cell.nameText = highlighted(url, urlMarks, styles.memoryURLMatch, styles.memoryURL);
        const QString date = index.data(TableRowsModel::DateRole).toString();
        // An empty date leaves the URL line unset.
        if (!date.isEmpty())
            cell.urlText = StyledText(date.toStdString(), styles.date);
        const QVariant icon = index.data(Qt::DecorationRole);
        // The icon flags are set only when the model supplies a decoration.
        if (icon.isValid()) {
            cell.icons.push_back(icon.value<QPixmap>());
            cell.memoryIcon = true;
            cell.browserStackShown = true;
        }
        return cell;
    }

    cell.nameText = highlighted(index.data(TableRowsModel::TitleRole).toString(),
                                index.data(TableRowsModel::TitleHighlightsRole).value<QList<int>>(),
                                styles.titleMatch, styles.title);
    cell.urlText = highlighted(url, urlMarks, styles.urlMatch, styles.url);
    // Counts below one show no text; 1 reads "Opened 1 time" and 3 reads "Opened 3 times".
    if (const qint64 opens = index.data(TableRowsModel::CountRole).toLongLong(); opens >= 1)
        cell.opensText = opens == 1 ? std::string("Opened 1 time")
                                    : "Opened " + std::to_string(opens) + " times";
    cell.iconPlaces = index.data(TableRowsModel::IconPlacesRole).toInt();
    const auto sources = index.data(TableRowsModel::SourcesRole).value<QList<int>>();
    // Drawn at the screen's scale from the vector images.
    const qreal scale = view ? view->devicePixelRatioF() : qApp->devicePixelRatio();
    // Sources without a badge are skipped, so there can be fewer icons than sources.
    for (int source : sources)
        if (const QString image = sourceImage(static_cast<Source>(source)); !image.isEmpty())
            cell.icons.push_back(QIcon(image).pixmap(
                QSize(JumpTableCellView::iconSize, JumpTableCellView::iconSize), scale));
    // The stack shows only when there are icon places and at least one badge was drawn.
    cell.browserStackShown = cell.iconPlaces > 0 && !cell.icons.empty();
    return cell;
}

void TableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The list's style has painted the row's background and selection.
    if (const auto cell = viewForRow(index, option.widget))
        cell->paint(painter, option.rect, option.direction);
}

QSize TableRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The width comes from the option and the height is fixed, whatever the content.
    return QSize(option.rect.width(), JumpTableCellView::rowHeight);
}
