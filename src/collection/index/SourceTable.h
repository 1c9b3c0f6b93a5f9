#pragma once

#include "collection/index/BrowserFolders.h"
#include "collection/model/Mark.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BookmarksImporter;

// Every source of marks, each described once: the setting that lists it, how
// a refresh reaches it and the importer it makes, where its profiles lie, its
// badge. The index and the interface read the table and know no source by
// name; a new browser is one row.
class SourceTable {
public:
    // What a refresh starts for a source.
    enum class Reach : std::uint8_t {
        None,        // nothing: its marks come otherwise (the search window's memory)
        Once,        // one importer, which finds what it reads itself
        EachProfile, // one importer per profile found in the source's folders
        GrantedFile, // one importer of the file the user granted, when the grant resolves
    };
    // The importer of one file (empty for a source reached once); a null
    // importer starts nothing.
    using MakeImporter = std::function<std::shared_ptr<BookmarksImporter>(const std::string& file)>;

    struct Row {
        Mark::Source source = Mark::Source::Custom;
        // The setting that lists the source's marks and starts its importers;
        // empty for a source that is always listed.
        std::string showKey{};
        Reach reach = Reach::None;
        MakeImporter makeImporter{};
        // The importer hands its marks over in the order of the starts,
        // however long it reads, rather than as soon as it is done.
        bool inStartOrder = false;
        // EachProfile: the folders of its profiles, computed at each scan.
        std::function<std::vector<BrowserFolders::Folder>()> profileFolders{};
        // GrantedFile: the granted file, when the grant resolves.
        std::function<std::optional<std::string>()> grantedFile{};
        // The name of its badge among the program's images, empty for none,
        // and the badge's place among those a row shows.
        std::string badge{};
        int badgePlace = -1;
    };

    // The sources of this system, in the order a refresh starts them (which
    // is the order their marks go into the index). Made once.
    static const SourceTable& standard();

    explicit SourceTable(std::vector<Row> rows);

    const std::vector<Row>& rows() const { return all; }
    // The row of a source; nullptr for a source the table lacks.
    const Row* find(Mark::Source source) const;
    // The same table with another importer in a source's row (tests put
    // theirs in).
    SourceTable withImporter(Mark::Source source, const MakeImporter& make) const;

    // Whether the marks of a source are listed: its setting, read afresh;
    // a source without one (or not in the table) always is.
    bool isEnabled(Mark::Source source) const;
    // The same for every source at once, by the source's position.
    std::array<bool, Mark::SourceSet::capacity> enabledSources() const;
    // The rows with a badge, in the order a row shows the badges.
    std::vector<const Row*> badges() const;

private:
    std::vector<Row> all;
};
