/*
 * Serves the search list's rows through custom roles, reading each row from a MarkRows that the
 * caller keeps alive until the next reload. Settings are captured once per search. facts works out
 * a row's highlights, badge flag and open count the first time they are asked for, and caches them
 * by row number until reload clears the cache. URL colours live in a second per-row map and
 * announce their changes on UrlColorRole alone. Application icons are decoded again only when
 * their image bytes change.
 */
#include "interface/search/TableRowsModel.h"

#include "collection/index/SourceTable.h"
#include "collection/model/Constants.h"
#include "interface/search/FuzzyHighlight.h"
#include "interface/search/ShortDateFormatter.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/UserDefaults.h"
#include "platform/net/Url.h"
#include "platform/text/Text.h"

namespace {

using Source = MarkRows::Mark::Source;

// The sources with a badge, in the order the row shows them.
const std::vector<const SourceTable::Row*>& badgedSources() {
    // Built on the first call and then shared, so every row lists its badges in the same order.
    static const auto badges = SourceTable::standard().badges();
    return badges;
}

// nullopt gives an empty list, the same as no marks; offsets are narrowed to int, so {0, 3}
// becomes [0, 3].
QList<int> positions(const std::optional<std::vector<std::size_t>>& marked) {
    QList<int> out;
    if (marked)
        for (std::size_t at : *marked)
            out.push_back(static_cast<int>(at));
    return out;
}

QString openCountText(std::int64_t opens) {
    if (opens == 1)
        return QStringLiteral("Opened 1 time");
    return QStringLiteral("Opened %1 times").arg(opens);
}

} // namespace

// Read once per search so all of its rows share the same defaults; a missing filter gives an empty
// query, which turns highlighting off.
TableRowsModel::Settings
TableRowsModel::Settings::current(bool memory, const std::optional<std::string>& filter) {
    UserDefaults& defaults = UserDefaults::standard();
    Settings settings;
    settings.memory = memory;
    settings.query = filter ? Text::lower(*filter) : std::string();
    settings.fuzzy = defaults.boolForKey(Constants::fuzzySearchKey);
    settings.searchInTag = defaults.integerForKey(Constants::searchInTagKey);
    settings.showBrowserIcon = defaults.boolForKey("showBrowserIcon");
    settings.showOpenCount = defaults.boolForKey("showOpenCount");
    return settings;
}

// The caches are cleared inside the reset so that one search's facts and colours never attach to
// the same row numbers of the next. Application icons are keyed by application, not by row, and
// are kept.
void TableRowsModel::reload(const MarkRows* rows, Settings settings) {
    beginResetModel();
    marks = rows;
    shown = std::move(settings);
    known.clear();
    urlColors.clear();
    endResetModel();
}

// A null list, a negative row, or a row at or past the end gives nullptr.
const MarkRows::Mark* TableRowsModel::mark(int row) const {
    if (!marks || row < 0 || static_cast<std::size_t>(row) >= marks->size())
        return nullptr;
    return &(*marks)[static_cast<std::size_t>(row)];
}

// known is mutable so that const data() can fill it. A row outside the list still gets cached
// default Facts, so a reference is always returned.
const TableRowsModel::Facts& TableRowsModel::facts(int row) const {
    auto found = known.find(row);
    if (found != known.end())
        return found->second;
    Facts facts;
    if (const MarkRows::Mark* m = mark(row)) {
        const bool highlight = shown.fuzzy && !shown.query.empty();
        // Memory mode searches URLs alone.
        const bool inTitle = !shown.memory && (shown.searchInTag == 0 || shown.searchInTag == 2);
        // searchInTag 0 searches both fields, 1 the URL and 2 the title. Any other value marks
        // neither field outside Memory mode, and Memory mode always marks the URL alone.
        const bool inURL = shown.memory || shown.searchInTag == 0 || shown.searchInTag == 1;
        if (highlight && inTitle)
            facts.titleMarks = fuzzyHighlight(m->title, shown.query);
        if (highlight && inURL)
            facts.urlMarks = fuzzyHighlight(m->url, shown.query);
        // Custom marks never show source badges, whatever the setting says.
        facts.sourcesShown = shown.showBrowserIcon && !m->combinedSources.contains(Source::Custom);
        // A negative stored count is clamped to 0, which the row treats as hidden.
        if (shown.showOpenCount)
            facts.opens = std::max<std::int64_t>(
                0, UserDefaults::standard().integerForKey(Constants::useCountKey(m->url)));
    }
    // The returned reference stays valid while later rows are added, because unordered_map
    // rehashing does not move its elements.
    return known.emplace(row, std::move(facts)).first->second;
}

void TableRowsModel::setUrlTextColor(int row, const QColor& color) {
    if (!mark(row))
        return;
    urlColors[row] = color;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {UrlColorRole});
}

std::optional<QColor> TableRowsModel::urlTextColor(int row) const {
    auto found = urlColors.find(row);
    if (found == urlColors.end())
        return std::nullopt;
    return found->second;
}

// Returns nullopt when the URL does not parse or no application opens it. Returns an empty QPixmap
// when the application gives no icon. Otherwise returns the cached decode of the application's
// 48-size PNG.
std::optional<QPixmap> TableRowsModel::applicationIcon(const std::string& url) const {
    const auto parsed = Url::fromUserString(url);
    if (!parsed)
        return std::nullopt;
    Workspace& workspace = Workspace::shared();
    const auto application = workspace.urlForApplicationToOpenURL(parsed->absoluteString());
    if (!application)
        return std::nullopt;
    const auto png = workspace.iconForFile(*application, 48);
    if (!png)
        return QPixmap();
    // Decoded once per icon, not at every paint of a row.
    auto& [data, pixmap] = applicationIcons[*application];
    if (data != *png) {
        data = *png;
        pixmap = QPixmap();
        pixmap.loadFromData(png->data(), static_cast<uint>(png->size()), "PNG");
    }
    return pixmap;
}

int TableRowsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !marks)
        return 0;
    return static_cast<int>(marks->size());
}

QVariant TableRowsModel::data(const QModelIndex& index, int role) const {
    // No display text: the delegate paints the row, and a display text would
    // let the list's own type-ahead move the selection.
    const MarkRows::Mark* m = index.isValid() ? mark(index.row()) : nullptr;
    if (!m)
        return {};
    const QString title = QString::fromStdString(m->title);
    const QString url = QString::fromStdString(m->url);
    switch (role) {
    case TitleRole:
        return title;
    case UrlRole:
        return url;
    case SourcesRole: {
        QList<int> sources;
        // Badges come in badgedSources' order. Memory rows, and rows whose facts hide sources,
        // give an empty list.
        if (!shown.memory && facts(index.row()).sourcesShown)
            for (const SourceTable::Row* badged : badgedSources())
                if (m->combinedSources.contains(badged->source))
                    sources.push_back(static_cast<int>(badged->source));
        return QVariant::fromValue(sources);
    }
    case CountRole:
        return QVariant::fromValue<qint64>(shown.memory ? 0 : facts(index.row()).opens);
    case TitleHighlightsRole:
        return QVariant::fromValue(positions(facts(index.row()).titleMarks));
    case UrlHighlightsRole:
        return QVariant::fromValue(positions(facts(index.row()).urlMarks));
    case RememberedRole:
        return shown.memory;
    case DateRole:
        if (shown.memory && m->date)
            return QString::fromStdString(shortDateFormatter().stringFromDate(*m->date));
        return QString();
    case IconPlacesRole: {
        // Every source icon of the row, even where they are not shown: the
        // row keeps their room so the open count stays in one place.
        int places = 0;
        // Counts one place per badged source the mark has. A Custom mark in two badged sources
        // keeps room for 2, even though facts hides its badges.
        if (!shown.memory && shown.showBrowserIcon)
            for (const SourceTable::Row* badged : badgedSources())
                places += m->combinedSources.contains(badged->source);
        return places;
    }
    case UrlColorRole:
        // An invalid QColor means no override, and the delegate then uses the link colour.
        return urlTextColor(index.row()).value_or(QColor());
    case Qt::DecorationRole:
        // Looked up at each paint: the desktop's choice of application may change.
        if (!shown.memory)
            return {};
        if (const auto icon = applicationIcon(m->url))
            return *icon;
        return {};
    case Qt::AccessibleTextRole:
        // What a screen reader says for the row: its title and its address.
        if (shown.memory || title.isEmpty())
            return url;
        return title + QStringLiteral(", ") + url;
    case Qt::AccessibleDescriptionRole:
        // Memory rows describe their copy date and bookmark rows their open count; a count of 0
        // gives nothing.
        if (shown.memory)
            return m->date ? QString::fromStdString(shortDateFormatter().stringFromDate(*m->date))
                           : QString();
        if (const std::int64_t opens = facts(index.row()).opens; opens > 0)
            return openCountText(opens);
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TableRowsModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names[TitleRole] = "title";
    names[UrlRole] = "url";
    names[SourcesRole] = "sources";
    names[CountRole] = "count";
    names[TitleHighlightsRole] = "titleHighlights";
    names[UrlHighlightsRole] = "urlHighlights";
    names[RememberedRole] = "remembered";
    names[DateRole] = "date";
    names[IconPlacesRole] = "iconPlaces";
    names[UrlColorRole] = "urlColor";
    return names;
}
