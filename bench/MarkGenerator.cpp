// Generated bookmarks for the benchmarks.
#include "MarkGenerator.h"

#include <cctype>
#include <iterator>

namespace {

const char* const words[] = {"github",
                             "pull",
                             "request",
                             "issue",
                             "kubernetes",
                             "docker",
                             "python",
                             "tutorial",
                             "recipes",
                             "pasta",
                             "weather",
                             "forecast",
                             "news",
                             "daily",
                             "wiki",
                             "history",
                             "music",
                             "playlist",
                             "bank",
                             "account",
                             "login",
                             "mail",
                             "calendar",
                             "travel",
                             "flights",
                             "hotel",
                             "booking",
                             "docs",
                             "reference",
                             "api",
                             "rust",
                             "memory",
                             "design",
                             "system",
                             "home",
                             "garden",
                             "stack",
                             "overflow",
                             "question",
                             "answer",
                             "video",
                             "lecture",
                             "notes",
                             "project",
                             "board",
                             "sprint",
                             "review",
                             "budget",
                             "M\xC3\xBCnchen",
                             "Caf\xC3\xA9",
                             "na\xC3\xAFve",
                             "Z\xC3\xBCrich",
                             "S\xC3\xA3o Paulo",
                             "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                             "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                             "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                             "\xF0\x9F\x8E\x89 party"};
const char* const hosts[] = {"github.com",      "docs.python.org",  "en.wikipedia.org",
                             "news.example",    "mail.example.com", "stackoverflow.com",
                             "www.youtube.com", "kubernetes.io",    "recipes.example.net",
                             "bank.example",    "travel.example",   "intranet.corp.example"};

} // namespace

std::vector<Bookmarks::Mark> generateMarks(std::size_t n, std::mt19937& rng) {
    using Mark = Bookmarks::Mark;
    using Source = Mark::Source;
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(rng() % count); };
    const std::size_t wordCount = std::size(words);
    const std::size_t asciiWords = wordCount - 9;
    const Source sources[] = {Source::Chrome, Source::Firefox, Source::Safari, Source::Custom,
                              Source::Brave,  Source::Edge,    Source::Hook};
    std::vector<Mark> marks;
    marks.reserve(n);
    while (marks.size() < n) {
        if (!marks.empty() && pick(20) == 0) {
            Mark again = marks[pick(marks.size())];
            again.source = sources[pick(std::size(sources))];
            marks.push_back(std::move(again));
            continue;
        }
        Mark m;
        bool foreign = pick(10) == 0;
        for (std::size_t w = 2 + pick(5); w > 0; --w) {
            if (!m.title.empty())
                m.title += ' ';
            std::string word = words[foreign ? pick(wordCount) : pick(asciiWords)];
            if (pick(3) == 0)
                word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            m.title += word;
        }
        m.url = std::string("https://") + hosts[pick(std::size(hosts))] + "/";
        for (std::size_t p = 1 + pick(3); p > 0; --p)
            m.url += std::string(words[pick(asciiWords)]) + "/";
        m.url += std::to_string(rng() % 1000000);
        m.source = sources[pick(std::size(sources))];
        marks.push_back(std::move(m));
    }
    return marks;
}
