#pragma once

#include "collection/model/Mark.h"
#include "collection/model/PlainMarks.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A source of marks. The index makes one per source and profile at each
// refresh and starts it once.
class BookmarksImporter {
public:
    using Marks = std::vector<Mark>;
    // Absent and empty both mean that nothing was found.
    using Completion = std::function<void(std::optional<Marks>)>;

    virtual ~BookmarksImporter() = default;

    // Starts the import. The completion is called exactly once, on whatever
    // thread the work ran on, also when the source is missing or unreadable.
    virtual void getBookmarks(Completion completion) = 0;

    // An importer whose marks carry only a title, a URL and its source can
    // also hand them over as plain marks, with no allocation per mark: the
    // same list getBookmarks gives, under the same terms.
    using PlainCompletion = std::function<void(std::optional<PlainMarks>)>;
    virtual bool givesPlainMarks() const { return false; }
    // Only for an importer that givesPlainMarks(); others give nothing.
    virtual void getPlainBookmarks(PlainCompletion completion) { completion(std::nullopt); }

    // The files whose contents alone make the marks, the one that must be
    // there first: while none of them changed, the marks of the last read
    // are delivered again without starting the importer. Empty (the
    // default) for a source that is read every time.
    virtual std::vector<std::string> sourceFiles() const { return {}; }

    // The importer's identity, given by the index when it makes the importer.
    std::string uuid;

protected:
    // Runs read on the global pool and calls the completion there with its
    // marks; memory that cannot be had gives an empty list, never an abort.
    static void readOnPool(std::function<std::optional<Marks>()> read, Completion completion);
};
