/*
 * Builds the process-wide table of mark sources and answers lookups on it. Small factories in the
 * anonymous namespace make the MakeImporter closures. once() ignores the file, ofFile() passes it
 * on, and chromium() also passes the row's source. standard() lists the rows in the order a
 * refresh starts them. find(), isEnabled(), enabledSources() and badges() each scan the rows. The
 * two setting readers query the settings store on every call. withImporter() returns an altered
 * copy and leaves the shared table untouched.
 */
#include "collection/index/SourceTable.h"

#include "collection/importers/ChromiumImporter.h"
#include "collection/importers/CustomImporter.h"
#include "collection/importers/FirefoxImporter.h"
#include "collection/importers/HookImporter.h"
#include "collection/importers/SafariImporter.h"
#include "collection/importers/iCloudTabsImporter.h"
#include "collection/model/Constants.h"
#include "platform/files/UserDefaults.h"

#include <algorithm>

namespace {

using Source = Mark::Source;
using Reach = SourceTable::Reach;

// The file argument is ignored, since a source reached once finds what it reads by itself.
template <class Importer> SourceTable::MakeImporter once() {
    return [](const std::string&) { return std::make_shared<Importer>(); };
}

template <class Importer> SourceTable::MakeImporter ofFile() {
    return [](const std::string& file) { return std::make_shared<Importer>(file); };
}

// The source is captured, so one importer class serves several rows, each tagging its marks with
// its own source.
SourceTable::MakeImporter chromium(Source source) {
    return [source](const std::string& file) {
        return std::make_shared<ChromiumImporter>(file, source);
    };
}

// The strings are moved into the closure. BrowserFolders::chromium runs only when the closure is
// called, so profile folders are found again at each scan rather than once when the table is
// built.
auto chromiumFolders(std::string configFolder, std::string flatpakId) {
    return [configFolder = std::move(configFolder), flatpakId = std::move(flatpakId)] {
        return BrowserFolders::chromium(configFolder, flatpakId);
    };
}

} // namespace

// The function-local static is initialised once, even with concurrent first callers. The last row
// has no reach, no importer and no showKey, so it is always listed and never starts anything.
const SourceTable& SourceTable::standard() {
    // Never destroyed: a refresh still running on a worker as the process
    // ends may read it.
    static const SourceTable* table = new SourceTable({
        {.source = Source::Custom,
         .reach = Reach::Once,
         .makeImporter = once<CustomImporter>(),
         .inStartOrder = true},
        {.source = Source::Safari,
         .showKey = "showSafari",
         .reach = Reach::GrantedFile,
         .makeImporter = ofFile<SafariImporter>(),
         .grantedFile = Constants::safariBookmarksURL,
         .badge = "sourceSafari",
         .badgePlace = 0},
        {.source = Source::Chrome,
         .showKey = "showChrome",
         .reach = Reach::EachProfile,
         .makeImporter = chromium(Source::Chrome),
         .profileFolders = chromiumFolders("google-chrome/", "com.google.Chrome"),
         .badge = "sourceChrome",
         .badgePlace = 3},
        {.source = Source::Brave,
         .showKey = "showBrave",
         .reach = Reach::EachProfile,
         .makeImporter = chromium(Source::Brave),
         .profileFolders = chromiumFolders("BraveSoftware/Brave-Browser/", "com.brave.Browser"),
         .badge = "sourceBrave",
         .badgePlace = 5},
        {.source = Source::Edge,
         .showKey = "showEdge",
         .reach = Reach::EachProfile,
         .makeImporter = chromium(Source::Edge),
         .profileFolders = chromiumFolders("microsoft-edge/", "com.microsoft.Edge"),
         .badge = "sourceEdge",
         .badgePlace = 4},
        {.source = Source::Firefox,
         .showKey = "showFirefox",
         .reach = Reach::EachProfile,
         .makeImporter = ofFile<FirefoxImporter>(),
         .inStartOrder = true,
         .profileFolders = BrowserFolders::firefox,
         .badge = "sourceFirefox",
         .badgePlace = 6},
        {.source = Source::Hook,
         .showKey = "showHook",
         .reach = Reach::Once,
         .makeImporter = once<HookImporter>(),
         .inStartOrder = true,
         .badge = "sourceHook",
         .badgePlace = 2},
        {.source = Source::CloudTabs,
         .showKey = "showSafariCloudTabs",
         .reach = Reach::Once,
         .makeImporter = once<iCloudTabsImporter>(),
         .inStartOrder = true,
         .badge = "sourceCloudTabs",
         .badgePlace = 1},
        // The search window's memory of opened links: listed, never imported.
        {.source = Source::Memory},
    });
    return *table;
}

SourceTable::SourceTable(std::vector<Row> rows) : all(std::move(rows)) {}

// Linear scan; the first row with the source wins.
const SourceTable::Row* SourceTable::find(Mark::Source source) const {
    for (const Row& row : all)
        if (row.source == source)
            return &row;
    return nullptr;
}

// Every row of that source in the copy gets the new importer; a source absent from the table
// leaves the copy identical.
SourceTable SourceTable::withImporter(Mark::Source source, const MakeImporter& make) const {
    SourceTable changed = *this;
    for (Row& row : changed.all)
        if (row.source == source)
            row.makeImporter = make;
    return changed;
}

bool SourceTable::isEnabled(Mark::Source source) const {
    const Row* row = find(source);
    // Examples: the last row of the standard table has an empty showKey, so it answers true, and a
    // source with no row also answers true.
    return !row || row->showKey.empty() || UserDefaults::standard().boolForKey(row->showKey);
}

std::array<bool, Mark::SourceSet::capacity> SourceTable::enabledSources() const {
    std::array<bool, Mark::SourceSet::capacity> enabled;
    // Filled with true first, so positions without a setting, or without a row, count as listed.
    enabled.fill(true);
    for (const Row& row : all)
        if (!row.showKey.empty())
            enabled[static_cast<std::size_t>(row.source)] =
                UserDefaults::standard().boolForKey(row.showKey);
    return enabled;
}

std::vector<const SourceTable::Row*> SourceTable::badges() const {
    std::vector<const Row*> out;
    for (const Row& row : all)
        if (!row.badge.empty())
            out.push_back(&row);
    // std::sort is not stable, so rows sharing a badgePlace come out in no fixed order. The
    // pointers point into this table and are valid only while it lives.
    std::sort(out.begin(), out.end(),
              [](const Row* a, const Row* b) { return a->badgePlace < b->badgePlace; });
    return out;
}
