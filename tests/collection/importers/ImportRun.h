#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "support/TestSupport.h"

#include <QThreadPool>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Runs one import and keeps what its completion received, and how often.
struct ImportRun {
    std::atomic<int> calls{0};
    std::mutex lock;
    std::optional<BookmarksImporter::Marks> marks;

    BookmarksImporter::Completion completion() {
        return [this](std::optional<BookmarksImporter::Marks> result) {
            std::lock_guard guard(lock);
            marks = std::move(result);
            ++calls;
        };
    }

    // Starts the import, waits for its completion and for the worker pool to
    // settle, so that a second call would have been seen.
    void run(BookmarksImporter& importer) {
        run([&](BookmarksImporter::Completion done) { importer.getBookmarks(std::move(done)); });
    }
    // The same for any call that takes a completion.
    void run(const std::function<void(BookmarksImporter::Completion)>& start) {
        start(completion());
        ASSERT_TRUE(
            TestSupport::runUntil([this] { return calls.load() > 0; }, std::chrono::seconds(60)));
        QThreadPool::globalInstance()->waitForDone();
        // Taking the lock orders the completion's last step before what the
        // test does next, for a race detector too.
        std::lock_guard guard(lock);
        EXPECT_EQ(calls.load(), 1);
    }
};

// "title|url" of each mark, in order.
inline std::vector<std::string> titlesAndUrls(const BookmarksImporter::Marks& marks) {
    std::vector<std::string> out;
    for (const auto& mark : marks)
        out.push_back(mark.title + "|" + mark.url);
    return out;
}
