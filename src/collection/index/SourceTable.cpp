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

template <class Importer> SourceTable::MakeImporter once() {
    return [](const std::string&) { return std::make_shared<Importer>(); };
}

template <class Importer> SourceTable::MakeImporter ofFile() {
    return [](const std::string& file) { return std::make_shared<Importer>(file); };
}

SourceTable::MakeImporter chromium(Source source) {
    return [source](const std::string& file) {
        return std::make_shared<ChromiumImporter>(file, source);
    };
}

auto chromiumFolders(std::string configFolder, std::string flatpakId) {
    return [configFolder = std::move(configFolder), flatpakId = std::move(flatpakId)] {
        return BrowserFolders::chromium(configFolder, flatpakId);
    };
}

} // namespace

const SourceTable& SourceTable::standard() {
    // Never destroyed: a refresh still running on a worker as the process
    // ends may read it.
    static const SourceTable* table = new SourceTable({
        // source, setting, reach, importer, in start order, profiles, grant, badge, badge place
        {Source::Custom, "", Reach::Once, once<CustomImporter>(), true, {}, {}, "", -1},
        {Source::Safari,
         "showSafari",
         Reach::GrantedFile,
         ofFile<SafariImporter>(),
         false,
         {},
         Constants::safariBookmarksURL,
         "sourceSafari",
         0},
        {Source::Chrome,
         "showChrome",
         Reach::EachProfile,
         chromium(Source::Chrome),
         false,
         chromiumFolders("google-chrome/", "com.google.Chrome"),
         {},
         "sourceChrome",
         3},
        {Source::Brave,
         "showBrave",
         Reach::EachProfile,
         chromium(Source::Brave),
         false,
         chromiumFolders("BraveSoftware/Brave-Browser/", "com.brave.Browser"),
         {},
         "sourceBrave",
         5},
        {Source::Edge,
         "showEdge",
         Reach::EachProfile,
         chromium(Source::Edge),
         false,
         chromiumFolders("microsoft-edge/", "com.microsoft.Edge"),
         {},
         "sourceEdge",
         4},
        {Source::Firefox,
         "showFirefox",
         Reach::EachProfile,
         ofFile<FirefoxImporter>(),
         true,
         BrowserFolders::firefox,
         {},
         "sourceFirefox",
         6},
        {Source::Hook,
         "showHook",
         Reach::Once,
         once<HookImporter>(),
         true,
         {},
         {},
         "sourceHook",
         2},
        {Source::CloudTabs,
         "showSafariCloudTabs",
         Reach::Once,
         once<iCloudTabsImporter>(),
         true,
         {},
         {},
         "sourceCloudTabs",
         1},
        {Source::Memory, "", Reach::None, {}, false, {}, {}, "", -1},
    });
    return *table;
}

SourceTable::SourceTable(std::vector<Row> rows) : all(std::move(rows)) {}

const SourceTable::Row* SourceTable::find(Mark::Source source) const {
    for (const Row& row : all)
        if (row.source == source)
            return &row;
    return nullptr;
}

SourceTable SourceTable::withImporter(Mark::Source source, MakeImporter make) const {
    SourceTable changed = *this;
    for (Row& row : changed.all)
        if (row.source == source)
            row.makeImporter = make;
    return changed;
}

bool SourceTable::isEnabled(Mark::Source source) const {
    const Row* row = find(source);
    return !row || row->showKey.empty() || UserDefaults::standard().boolForKey(row->showKey);
}

std::array<bool, Mark::SourceSet::capacity> SourceTable::enabledSources() const {
    std::array<bool, Mark::SourceSet::capacity> enabled;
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
    std::sort(out.begin(), out.end(),
              [](const Row* a, const Row* b) { return a->badgePlace < b->badgePlace; });
    return out;
}
