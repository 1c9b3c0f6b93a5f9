#pragma once

#include "collection/index/MarkRows.h"
#include "platform/files/Value.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPixmap>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The rows of the search window's list: a bookmark (Browser mode) or a
// remembered URL (Memory mode) each. The settings that shape a row (fuzzy
// highlights, source icons, open counts) are read once per search; what a row
// shows is worked out the first time the row is asked for, then kept until
// the next search.
class TableRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // QString
        UrlRole,                      // QString
        SourcesRole,                  // QList<int>: the sources whose icons the row shows
        CountRole,                    // qint64: the open count shown, 0 when none is
        TitleHighlightsRole,          // QList<int>: marked characters of the title
        UrlHighlightsRole,            // QList<int>: marked characters of the URL
        RememberedRole,               // bool: a URL remembered from the clipboard
        DateRole,                     // QString: when a remembered URL was copied
        IconPlacesRole,               // int: source icons the row keeps room for, shown or not
        UrlColorRole,                 // QColor: the URL's colour; invalid: the link colour
        // Qt::DecorationRole, QPixmap: the icon of the application that
        // opens a remembered URL; none when no application does.
    };

    // What a search shows of its rows.
    struct Settings {
        bool memory = false;
        // The query, lower-cased; empty for none.
        std::string query;
        bool fuzzy = false;
        std::int64_t searchInTag = 0;
        bool showBrowserIcon = false;
        bool showOpenCount = false;

        // The settings as they stand now, for a search of mode with filter.
        static Settings current(bool memory, const std::optional<std::string>& filter);
    };

    // What one row shows beyond its mark's texts.
    struct Facts {
        // The characters that the query marks; nullopt: the text is plain.
        std::optional<std::vector<std::size_t>> titleMarks;
        std::optional<std::vector<std::size_t>> urlMarks;
        // Whether a bookmark row shows its source icons, and its open count
        // (0: hidden); Memory mode's rows show neither.
        bool sourcesShown = false;
        std::int64_t opens = 0;
    };

    explicit TableRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Lists marks (owned by the caller, alive until the next reload) with
    // settings; every row may have changed.
    void reload(const MarkRows* marks, Settings settings);

    const Settings& settings() const { return shown; }
    // The colour of a row's URL as the selection left it; nullopt: the link
    // colour. Every reload forgets them.
    void setUrlTextColor(int row, const QColor& color);
    std::optional<QColor> urlTextColor(int row) const;
    // The mark of row and what it shows; nullptr outside the list.
    const MarkRows::Mark* mark(int row) const;
    const Facts& facts(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // The icon of the application that opens url (null when it has none);
    // nullopt: no application does.
    std::optional<QPixmap> applicationIcon(const std::string& url) const;

    const MarkRows* marks = nullptr;
    Settings shown;
    mutable std::unordered_map<int, Facts> known;
    std::map<int, QColor> urlColors;
    // Decoded application icons, with the image they came from.
    mutable std::map<std::string, std::pair<Value::Data, QPixmap>> applicationIcons;
};
