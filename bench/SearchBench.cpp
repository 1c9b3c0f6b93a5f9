// qm-bench search: the time of one search per keystroke over a generated index.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/importers/BookmarksImporter.h"
#include "collection/index/Bookmarks.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <random>

namespace {

using Source = Mark::Source;
using Clock = std::chrono::steady_clock;

// Hands its marks to the completion by moving them out, so they reach the index without a copy.
class HandOver : public BookmarksImporter {
public:
    explicit HandOver(std::vector<Mark> delivered) : marks(std::move(delivered)) {}
    void getBookmarks(Completion completion) override { completion(std::move(marks)); }
    std::vector<Mark> marks;
};

// The index, filled by one refresh with the generated marks.
class BenchIndex : public Bookmarks {
public:
    // Each time the index asks for the Custom source's importer, pending is moved into a new
    // HandOver. It must be filled before refresh and is left moved-from after it.
    BenchIndex()
        : Bookmarks(
              SourceTable::standard().withImporter(Source::Custom, [this](const std::string&) {
                  return std::make_shared<HandOver>(std::move(pending));
              })) {}
    std::vector<Mark> pending;
};

// What a user types: each word letter by letter, up to 12 characters.
std::vector<std::string> typedQueries() {
    // Two words carry UTF-8 bytes beyond ASCII, so they are split by Text::characters rather than
    // by byte.
    const char* const typed[] = {
        "github",        "recipes",    "kubernetes",  "m\xC3\xBCnchen", "documentation", "wiki",
        "stackoverflow", "mail login", "caf\xC3\xA9", "budget review",  "python tut",    "weather"};
    std::vector<std::string> queries;
    for (const char* word : typed) {
        auto characters = Text::characters(word);
        std::string query;
        // Each prefix is pushed as the query grows, so "wiki" gives "w", "wi", "wik", "wiki";
        // "documentation" and "stackoverflow" have 13 characters and stop at 12 queries each.
        for (std::size_t i = 0; i < characters.size() && i < 12; ++i)
            queries.push_back(query += characters[i]);
    }
    return queries;
}

int run(const BenchArgs& args) {
    const auto n = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "100000")));
    const bool fuzzy = benchFlag(args, "--fuzzy");
    std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(benchOption(args, "--seed", "1"))));

    auto defaults = std::make_shared<UserDefaults>(""); // in memory: no settings file touched
    UserDefaults::setStandard(defaults);
    Value::Dictionary settings;
    // Every source is turned on, so the Custom marks are not held back by a setting.
    for (const char* key : {"showSafari", "showChrome", "showBrave", "showEdge", "showFirefox",
                            "showHook", "showSafariCloudTabs"})
        settings[key] = Value(true);
    settings["fuzzySearch"] = Value(fuzzy);
    settings["searchInTag"] = Value(std::int64_t{0});

    // Trimmed first, so the later difference counts the index rather than memory freed earlier.
    malloc_trim(0);
    const double rssBefore = residentMegabytes();
    auto marks = generateMarks(n, rng);
    // 3000 draws of a random mark's URL, each with a use count of 1 to 50; a URL drawn twice keeps
    // its last count, so there can be fewer than 3000 keys.
    for (int i = 0; i < 3000; ++i)
        settings["useCount-" + marks[rng() % marks.size()].url] =
            Value(static_cast<std::int64_t>(1 + rng() % 50));
    defaults->setValues(settings);

    auto index = std::make_unique<BenchIndex>();
    index->pending = std::move(marks);
    bool done = false;
    auto buildStart = Clock::now();
    index->refresh([&](bool) { done = true; });
    // Events are processed in turns of at most 10 ms until the refresh's completion sets done.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double buildMs = millisecondsSince(buildStart);
    malloc_trim(0);
    // The marks themselves count: they moved into the index.
    const double indexMb = residentMegabytes() - rssBefore;

    // The floor: plain lower-cased fields, one memmem each.
    std::vector<std::string> loweredFields;
    // Two fields per mark, title and URL, lower-cased once outside the timing.
    loweredFields.reserve(2 * index->markCount());
    for (const auto& m : index->marks()) {
        loweredFields.push_back(Text::lower(m.title));
        loweredFields.push_back(Text::lower(m.url));
    }

    const auto queries = typedQueries();
    std::vector<double> searchMs, scanMs;
    std::size_t rows = 0;
    // Writing the read lengths and hit counts into a volatile keeps that work from being dropped
    // as unused.
    volatile std::size_t sink = 0;
    // Three passes give each query three samples in both lists.
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& query : queries) {
            // A search as the window uses it: the rows on screen read, and
            // the list freed again.
            auto start = Clock::now();
            {
                // The result lives only in this block, so freeing it falls inside the timed span.
                auto result = index->search(query);
                for (std::size_t i = 0; i < result.size() && i < 12; ++i)
                    sink = sink + result[i].url.size();
                rows += result.size();
            }
            searchMs.push_back(millisecondsSince(start));

            // Lower-cased like the fields; memmem matches bytes only, with no fuzzy matching.
            std::string needle = Text::lower(query);
            start = Clock::now();
            std::size_t hits = 0;
            for (const auto& field : loweredFields)
                hits += memmem(field.data(), field.size(), needle.data(), needle.size()) != nullptr;
            scanMs.push_back(millisecondsSince(start));
            sink = sink + hits;
        }
    }

    printFigure("marks", static_cast<double>(index->markCount()), "marks");
    printFigure("index_build_ms", buildMs, "ms");
    printFigure("index_rss_mb", indexMb, "MB");
    printFigure("queries", static_cast<double>(queries.size()), "queries");
    // The mean count of rows over every timed search, all passes included.
    printFigure("rows_mean", static_cast<double>(rows) / static_cast<double>(searchMs.size()),
                "rows");
    printFigure("search_ms_median", median(searchMs), "ms");
    printFigure("search_ms_p99", percentile(searchMs, 99), "ms");
    printFigure("scan_ms_median", median(scanMs), "ms");
    return 0;
}

BenchRegistration registration("search", "--marks N [--fuzzy] [--seed S]", run);

} // namespace
