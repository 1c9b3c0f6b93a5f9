#pragma once

#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "support/TestSupport.h"

#include <optional>
#include <string>

namespace TestSupport {

inline Mark mark(std::string title, std::string url, Mark::Source source = Mark::Source::Custom,
                 std::optional<std::string> device = std::nullopt) {
    Mark m;
    m.title = std::move(title);
    m.url = std::move(url);
    m.source = source;
    m.deviceUUID = std::move(device);
    return m;
}

// A refresh of the shared index of our own, after any that is running (a
// closing window starts one), waited for to its end.
inline void refreshIndex() {
    Bookmarks& index = Bookmarks::shared();
    ASSERT_TRUE(runUntil([&] { return !index.isRefreshing(); }));
    bool done = false;
    index.refresh([&](bool ran) { done = ran; });
    ASSERT_TRUE(runUntil([&] { return done && !index.isRefreshing(); }));
}

// The custom bookmarks, one "title,url" a line, loaded into the shared index.
inline void loadCustomBookmarks(const std::string& lines) {
    writeFile(Constants::customBookmarksFileURL(), lines);
    refreshIndex();
}

} // namespace TestSupport
