/*
 * Tests the bookmark index's search: folding of marks that share a title and URL across enabled
 * sources, which fields a query looks at and how case is treated, fuzzy matching by user-perceived
 * characters, ranking by use count and then by title, lazily ranked rows, and top-of-list queries.
 * FilledIndex feeds fixed marks through a custom-source importer and waits for the asynchronous
 * refresh. referenceSearch recomputes each answer from the current settings using ICU alone, so
 * the randomized tests can compare the index with it row by row. The index and the reference both
 * read UserDefaults::standard() at search time, so a test can change a setting and search again
 * without a refresh.
 */
#include "InlineImporter.h"
#include "collection/importers/BookmarksImporter.h"
#include "collection/index/Bookmarks.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <random>

using Source = Mark::Source;
using Marks = std::vector<Mark>;

namespace {

using TestSupport::mark;

// An index whose every refresh delivers the given marks (of any source).
class FilledIndex : public Bookmarks {
public:
    // Builds the index on the standard source table, with the Custom source's importer replaced by
    // one made from the delivered vector. The lambda captures this and reads delivered only when
    // an importer is requested, so each refresh serves whatever fill stored last, whatever the
    // marks' own sources are.
    FilledIndex()
        : Bookmarks(
              SourceTable::standard().withImporter(Source::Custom, [this](const std::string&) {
                  return std::make_shared<InlineImporter>(delivered);
              })) {}
    // Stores the marks before asking for a refresh, because the importer reads delivered during
    // the refresh. The completion sets done for either value of its bool. A timeout in runUntil is
    // only recorded by EXPECT, so the test carries on.
    void fill(Marks marks) {
        delivered = std::move(marks);
        bool done = false;
        refresh([&](bool) { done = true; });
        EXPECT_TRUE(TestSupport::runUntil([&] { return done; }));
    }

private:
    // Marks the next refresh imports. Each fill replaces them as a whole.
    Marks delivered;
};

// Reduces rows to their titles in order, so expectations can be written as plain string lists.
std::vector<std::string> titles(const Marks& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.title);
    return out;
}

// The search as the rules state it, one step after the other, with nothing
// kept between steps: the yardstick for the index's prepared search. It is
// written on ICU directly, sharing no text function with the code it checks.
namespace plain {

icu::UnicodeString unicode(const std::string& s) {
    return icu::UnicodeString::fromUTF8(s);
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Lower-cases on UTF-16 with the root locale (the empty locale string). The buffer allows three
// units per input unit plus one, because lower-casing can lengthen text, and n is the length ICU
// reports. The status is checked only by EXPECT.
std::string lower(const std::string& s) {
    icu::UnicodeString u = unicode(s);
    std::vector<UChar> out(static_cast<std::size_t>(u.length()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), u.getBuffer(),
                             u.length(), "", &status);
    EXPECT_TRUE(U_SUCCESS(status));
    return utf8(icu::UnicodeString(out.data(), n));
}

// NFD is the form used for every equality test in this reference. NFC is used only to order
// titles.
std::string decomposed(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    return utf8(nfd->normalize(unicode(s), status));
}

std::string composed(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return utf8(nfc->normalize(unicode(s), status));
}

// The user-perceived characters of s, each decomposed.
std::vector<std::string> characters(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString u = unicode(s);
    it->setText(u);
    std::vector<std::string> out;
    for (int32_t from = it->first(), to = it->next(); to != icu::BreakIterator::DONE;
         from = to, to = it->next())
        out.push_back(decomposed(utf8(u.tempSubStringBetween(from, to))));
    return out;
}

// Some run of whole characters of text is canonically equivalent to query.
bool contains(const std::string& text, const std::string& query) {
    const std::string wanted = decomposed(query);
    if (wanted.empty())
        return false;
    auto chars = characters(text);
    for (std::size_t from = 0; from < chars.size(); ++from) {
        std::string run;
        // The run stops growing once it reaches the query's byte length. A longer run could never
        // equal the query.
        for (std::size_t to = from; to < chars.size() && run.size() < wanted.size(); ++to)
            run += chars[to];
        // Runs only grow, so the first one as long as the query decides.
        if (run == wanted)
            return true;
    }
    return false;
}

// The characters of query are, in order, characters of text.
bool fuzzy(const std::string& query, const std::string& text) {
    auto wanted = characters(query);
    std::size_t q = 0;
    for (const auto& c : characters(text))
        if (q < wanted.size() && c == wanted[q])
            ++q;
    return q == wanted.size();
}

} // namespace plain

// Applies the rules in this order: drop marks whose source is switched off; drop marks the query
// misses in the chosen fields; fold marks with canonically equal "title:URL" keys into the first
// one, gathering their sources; then stable-sort by use count, highest first, and by NFC title
// bytes. Rows tied on both keys keep their input order.
Marks referenceSearch(const Marks& marks, const std::optional<std::string>& filter) {
    auto& defaults = UserDefaults::standard();
    Marks candidates;
    for (const auto& m : marks) {
        if (!Bookmarks::isSourceEnabled(m.source))
            continue;
        if (filter) {
            // Both the query and each field are lower-cased before decomposition, so case never
            // decides a match in the search itself.
            std::string q = plain::lower(*filter);
            bool fuzzy = defaults.boolForKey("fuzzySearch");
            auto match = [&](const std::string& field) {
                std::string f = plain::lower(field);
                return fuzzy ? plain::fuzzy(q, f) : plain::contains(f, q);
            };
            // searchInTag 0 searches title or URL, 1 only the URL, 2 only the title. Any other
            // value, such as 3 or -1, matches nothing.
            auto tag = defaults.integerForKey("searchInTag");
            bool keep = tag == 0   ? match(m.title) || match(m.url)
                        : tag == 1 ? match(m.url)
                        : tag == 2 ? match(m.title)
                                   : false;
            if (!keep)
                continue;
        }
        candidates.push_back(m);
    }
    Marks rows;
    std::vector<std::string> keys;
    for (auto& m : candidates) {
        // The colon join means ("a:b", "c") and ("a", "b:c") both give the key "a:b:c" and fold
        // together, as the first test expects.
        std::string key = plain::decomposed(m.title + ":" + m.url);
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            // The kept row is this first mark with all its fields. Its own source is added to
            // combinedSources here, so a row that never folds still lists one source.
            m.combinedSources.insert(m.source);
            keys.push_back(key);
            rows.push_back(m);
        } else {
            // keys and rows grow together, so a position in keys is the same position in rows.
            rows[static_cast<std::size_t>(it - keys.begin())].combinedSources.insert(m.source);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const Mark& a, const Mark& b) {
        // Counts are read from the settings at each comparison, keyed by the exact URL string.
        auto countA = defaults.integerForKey("useCount-" + a.url);
        auto countB = defaults.integerForKey("useCount-" + b.url);
        if (countA != countB)
            return countA > countB;
        // UTF-8 byte order is scalar order.
        return plain::composed(a.title) < plain::composed(b.title);
    });
    return rows;
}

} // namespace

// The index member is built together with the fixture, before SetUp installs fresh settings.
class BookmarksSearchTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Settings in memory only: these tests change them thousands of times.
        UserDefaults::setStandard(std::make_shared<UserDefaults>(""));
    }
    void set(const char* key, bool on) { UserDefaults::standard().setBool(key, on); }
    void setCount(const std::string& url, std::int64_t count) {
        UserDefaults::standard().setInteger("useCount-" + url, count);
    }
    FilledIndex index;
};

// Only Safari and Chrome are switched on here. The Brave mark is expected to drop out, while the
// Custom mark stays and takes part in a fold.
TEST_F(BookmarksSearchTest, FoldsEqualTitleAndUrlAcrossEnabledSources) {
    set("showSafari", true);
    set("showChrome", true);
    index.fill({mark("Docs", "https://docs/", Source::Safari),
                mark("Docs", "https://docs/", Source::Chrome),
                mark("Docs", "https://docs/", Source::Brave), // switched off
                mark("Docs again", "https://docs/", Source::Chrome),
                mark("a:b", "c", Source::Custom), mark("a", "b:c", Source::Safari),
                mark("Caf\xC3\xA9", "https://c/", Source::Safari),
                mark("Cafe\xCC\x81", "https://c/", Source::Chrome)});

    // Four rows are expected: "Docs" from two sources, "Docs again", one row for the two marks
    // whose "title:URL" texts are equal, and one row for the two canonically equal accented
    // titles.
    auto rows = index.search(std::nullopt);
    ASSERT_EQ(rows.size(), 4u);
    // Captures rows by reference, so after rows is reassigned below it searches the new result. A
    // missing title yields a default Mark, whose title is empty.
    auto row = [&](const std::string& title) {
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const Mark& m) { return Text::equal(m.title, title); });
        return it == rows.end() ? Mark{} : *it;
    };
    EXPECT_EQ(row("Docs").combinedSources.members(),
              (std::vector<Source>{Source::Safari, Source::Chrome}));
    // The test does not fix which of the folded marks supplies the row's own source; either one is
    // accepted.
    EXPECT_TRUE(row("Docs").source == Source::Safari || row("Docs").source == Source::Chrome);
    EXPECT_EQ(row("Docs again").combinedSources.members(), std::vector<Source>{Source::Chrome});
    // Equal "title:URL" texts fold even though titles and URLs differ.
    EXPECT_EQ(row("a:b").combinedSources.size() + row("a").combinedSources.size(), 2);
    EXPECT_EQ(row("Caf\xC3\xA9").combinedSources.size(), 2);

    // Switching a source off hides its marks at the next search, without a refresh.
    set("showChrome", false);
    rows = index.search(std::nullopt);
    EXPECT_EQ(row("Docs").combinedSources.members(), std::vector<Source>{Source::Safari});
    // An empty title means the lookup found no row: with Chrome off, the Chrome-only mark is gone.
    EXPECT_EQ(row("Docs again").title, "");
}

TEST_F(BookmarksSearchTest, QueryFieldsAndCase) {
    index.fill({mark("News", "https://example.org/daily"), mark("Daily news", "https://dn/"),
                mark("Paper", "https://x/news"),
                mark("Stra\xC3\x9F"
                     "e",
                     "https://s/"),
                mark("Cafe\xCC\x81", "https://cafe/")});
    // No counts are set, so the rows come in title byte order. With tag 0, "NEWS" is lowered and
    // matches the titles "News" and "Daily news" and the URL of "Paper". With tag 1, only "Paper"
    // has "news" in its URL. The cases with tags 3 and -1, and with an empty query in substring
    // mode, match nothing.
    struct Case {
        std::int64_t tag;
        const char* query;
        std::vector<std::string> expected; // in title order (no counts)
    } cases[] = {
        {0, "NEWS", {"Daily news", "News", "Paper"}},
        {1, "news", {"Paper"}},
        {2, "news", {"Daily news", "News"}},
        {3, "news", {}},
        {-1, "a", {}},
        {0, "", {}},
        {0,
         "stra\xC3\x9F",
         {"Stra\xC3\x9F"
          "e"}},
        {2, "caf\xC3\xA9", {"Cafe\xCC\x81"}},
        {2, "cafe", {}}, // the accent belongs to the e
    };
    for (const auto& c : cases) {
        UserDefaults::standard().setInteger("searchInTag", c.tag);
        EXPECT_EQ(titles(index.search(std::string(c.query))), c.expected)
            << "tag " << c.tag << " query '" << c.query << "'";
    }
    UserDefaults::standard().setInteger("searchInTag", 3);
    // With no query, the searchInTag setting is ignored and all five marks come back.
    EXPECT_EQ(index.search(std::nullopt).size(), 5u) << "the fields matter only with a query";
}

TEST_F(BookmarksSearchTest, FuzzyQueries) {
    set("fuzzySearch", true);
    index.fill({mark("google mail", "u1"), mark("mail google", "u2"), mark("a-b", "u3"),
                mark("ba", "u4")});
    // The letters g, m, l occur in this order only in "google mail".
    EXPECT_EQ(titles(index.search(std::string("gml"))), std::vector<std::string>{"google mail"});
    // The search lowers "AB" before matching, so it finds "a-b". fuzzyMatch called directly does
    // not lower its input, as the next test's {"A", "a"} case shows.
    EXPECT_EQ(titles(index.search(std::string("AB"))), std::vector<std::string>{"a-b"});
    // In fuzzy mode an empty query is a subsequence of every title, unlike in substring mode,
    // where it matches nothing.
    EXPECT_EQ(index.search(std::string("")).size(), 4u) << "an empty query is in everything";
}

TEST_F(BookmarksSearchTest, FuzzyMatchWalksUserPerceivedCharacters) {
    struct Case {
        const char* query;
        const char* text;
        bool expected;
    } cases[] = {
        {"", "", true},
        {"", "anything", true},
        {"gml", "google mail", true},
        {"gml", "mail google", false},
        {"ab", "a-b", true},
        {"ab", "ba", false},
        {"A", "a", false},
        {"e\xCC\x81", "caf\xC3\xA9", true}, // canonically equal characters
        {"e", "caf\xC3\xA9", false},        // é is one character, not e
        {"\r", "a\r\nb", false},            // CR LF is one character
        {"\r\n", "a\r\nb", true},
        {"\xF0\x9F\x91\xA9", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", false},
        {"x", "", false},
    };
    // Calls the matcher directly, so no lower-casing takes place and case differences fail.
    for (const auto& c : cases)
        EXPECT_EQ(Bookmarks::fuzzyMatch(c.query, c.text), c.expected)
            << "'" << c.query << "' in '" << c.text << "'";
}

// A query never matches part of a user-perceived character, as substring
// or as fuzzy query: not a jamo of a Hangul syllable, not half of a flag,
// not half of a CR LF.
TEST_F(BookmarksSearchTest, NoMatchInsideACharacter) {
    const std::string han = "\xED\x95\x9C";                // 한, one syllable
    const std::string ha = "\xED\x95\x98";                 // 하, whose jamo begin 한
    const std::string haJamo = "\xE1\x84\x92\xE1\x85\xA1"; // 하 as jamo
    const std::string us = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";
    const std::string es = "\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8";
    const std::string se = "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAA";
    const std::string s = "\xF0\x9F\x87\xB8"; // one regional indicator
    struct Case {
        std::string title, query;
        bool found;
    } cases[] = {
        {han + "\xEA\xB5\xAD", han, true},
        {han, ha, false},
        {han, haJamo, false},
        {ha + "!", haJamo, true},
        {us + es, es, true},
        {us + es, se, false},
        {us + es, s, false},
        {"a\r\nb", "\r", false},
        {"a\r\nb", "\r\n", true},
        {"caf\xC3\xA9", "e\xCC\x81", true},
        {"caf\xC3\xA9", "cafe", false},
    };
    // The same expectation holds in both modes and for three entry points: the index search,
    // fuzzyMatch and Text::contains on the raw title.
    for (bool fuzzy : {false, true}) {
        set("fuzzySearch", fuzzy);
        for (const auto& c : cases) {
            // Refilled for each case so that the search sees only this one title.
            index.fill({mark(c.title, "u")});
            EXPECT_EQ(index.search(c.query).size(), c.found ? 1u : 0u)
                << (fuzzy ? "fuzzy" : "substring") << " '" << c.query << "' in '" << c.title << "'";
            EXPECT_EQ(Bookmarks::fuzzyMatch(c.query, c.title), c.found);
            EXPECT_EQ(Text::contains(c.title, c.query), c.found);
        }
    }
}

TEST_F(BookmarksSearchTest, RanksByUseCountThenTitle) {
    // With no query and counts 7, 3, 0 and -2, the expected order is Seven, Three, then the
    // zero-count titles in byte order (upper case before lower case, so Alpha, Zebra, apple,
    // beta), and Minus last.
    index.fill({mark("beta", "https://b/"), mark("Alpha", "https://a/"),
                mark("Zebra", "https://z/"), mark("apple", "https://p/"),
                mark("Seven", "https://7/"), mark("Three", "https://3/"),
                mark("Minus", "https://m/")});
    setCount("https://3/", 3);
    setCount("https://7/", 7);
    setCount("https://m/", -2);
    // This count does not apply to Alpha, whose URL ends with a slash, so Alpha stays among the
    // zero-count rows.
    setCount("https://a", 50); // another URL: no trailing slash
    EXPECT_EQ(
        titles(index.search(std::nullopt)),
        (std::vector<std::string>{"Seven", "Three", "Alpha", "Zebra", "apple", "beta", "Minus"}));
    // A new open counts at the very next search.
    setCount("https://p/", 9);
    // Every URL here starts with "https", so "p" matches all seven marks. apple's new count of 9
    // puts it ahead of Seven's 7.
    EXPECT_EQ(titles(index.search(std::string("p")))[0], "apple");

    // Both marks share a URL and so a count, which leaves the title order to decide.
    auto byUse = [](const char* a, const char* b) {
        return Bookmarks::compareByUse(mark(a, "same"), mark(b, "same"));
    };
    EXPECT_TRUE(byUse("Alpha", "beta"));
    // The comparison uses bytes, not case-folded text: 'B' sorts before 'a'.
    EXPECT_TRUE(byUse("Beta", "alpha"));
    // Canonically equal titles compare equal in both directions, so neither sorts before the
    // other.
    EXPECT_FALSE(byUse("Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_FALSE(byUse("Cafe\xCC\x81", "Caf\xC3\xA9"));
}

// Random marks, settings, counts and queries, with the tricky characters
// (decomposed accents, CR LF, emoji sequences, Hangul in both forms, letters
// whose lower case is longer or ASCII): the index must answer exactly as the
// rules state.
TEST_F(BookmarksSearchTest, AgreesWithTheRulesOnRandomInput) {
    const std::vector<std::string> pieces = {"a",
                                             "b",
                                             "A",
                                             "B",
                                             "e",
                                             "E",
                                             "\xC3\xA9",
                                             "e\xCC\x81",
                                             "E\xCC\x81",
                                             "\xCC\x81",
                                             "\xC3\x9F",
                                             "\xC4\xB0",
                                             "\xE2\x84\xAA",
                                             "k",
                                             "\xEF\xAC\x81",
                                             "fi",
                                             "\r\n",
                                             "\r",
                                             "\n",
                                             " ",
                                             ":",
                                             "-",
                                             "\xCE\xA3",
                                             "\xCF\x83",
                                             "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
                                             "\xF0\x9F\x91\xA9",
                                             "\xED\x95\x9C",
                                             "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
                                             "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                             "\xF0\x9F\x87\xA9",
                                             "\xF0\x9F\x87\xAA",
                                             "\xE1\x84\x92",
                                             "\xE1\x84\x92\xE1\x85\xA1",
                                             "\xE1\x86\xAB"};
    // A fixed seed makes every failing round reproducible.
    std::mt19937 rng(20261217);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Joins between zero and maxPieces pieces, so empty titles, URLs and queries all occur.
    auto text = [&](int maxPieces) {
        std::string s;
        for (int n = pick(maxPieces + 1); n > 0; --n)
            s += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
        return s;
    };
    const char* switches[] = {"showSafari",  "showChrome", "showBrave",          "showEdge",
                              "showFirefox", "showHook",   "showSafariCloudTabs"};
    int compared = 0, nonEmpty = 0;
    for (int round = 0; round < 400; ++round) {
        Marks marks;
        for (int n = 0; n < 30; ++n) {
            // Any of the eight source values, including ones whose switch below might be off.
            Source source = static_cast<Source>(pick(8));
            // Some repeats so that folds and duplicates happen.
            if (!marks.empty() && pick(4) == 0) {
                // The copy keeps its title and URL and takes a new source, which may equal the old
                // one, so both folds across sources and duplicates within one source occur.
                Mark copy = marks[static_cast<std::size_t>(pick(static_cast<int>(marks.size())))];
                copy.source = source;
                marks.push_back(copy);
            } else {
                marks.push_back(mark(text(4), text(4), source));
            }
        }
        index.fill(marks);
        auto& defaults = UserDefaults::standard();
        // Each switch is on with probability two in three. About one mark in five gets a count
        // from -1 to 2. All of them are written in a single setValues call.
        Value::Dictionary settings;
        for (const char* key : switches)
            settings[key] = Value(pick(3) != 0);
        for (const auto& m : marks)
            if (pick(5) == 0)
                settings["useCount-" + m.url] = Value(static_cast<std::int64_t>(pick(4) - 1));
        defaults.setValues(settings);
        // The first query of each round has no filter at all. The others use random filters of up
        // to three pieces, which can be empty.
        for (int q = 0; q < 12; ++q) {
            defaults.setValues({{"searchInTag", Value(static_cast<std::int64_t>(pick(4)))},
                                {"fuzzySearch", Value(pick(2) == 0)}});
            std::optional<std::string> filter;
            if (q > 0)
                filter = text(3);
            auto got = index.search(filter);
            // The reference is given index.marks(), what the index actually holds, rather than the
            // generated list.
            auto want = referenceSearch(index.marks(), filter);
            ASSERT_EQ(got.size(), want.size())
                << "round " << round << " query '" << filter.value_or("<none>") << "'";
            for (std::size_t i = 0; i < got.size(); ++i) {
                // The folded sources are also compared explicitly.
                ASSERT_EQ(got[i], want[i]) << "round " << round << " row " << i;
                ASSERT_EQ(got[i].combinedSources, want[i].combinedSources);
            }
            ++compared;
            nonEmpty += !got.empty();
        }
    }
    // Guards against random input that almost never matches and would make the agreement trivial.
    EXPECT_GT(nonEmpty, compared / 4) << "the cases must exercise matches, not only misses";
}

// A long list is ranked only as far as it is read; rows read in any order
// still come in the order of the whole ranking, and they keep their marks
// when a refresh replaces the index.
TEST_F(BookmarksSearchTest, RowsReadInAnyOrderFollowTheWholeRankingAndOutliveARefresh) {
    std::mt19937 rng(15);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* words[] = {"alpha", "Beta", "gamma", "delta", "Zeta", "eta"};
    Marks marks;
    Value::Dictionary counts;
    for (const char* key : {"showSafari", "showChrome", "showBrave", "showEdge", "showFirefox",
                            "showHook", "showSafariCloudTabs"})
        counts[key] = Value(true);
    for (int n = 0; n < 1500; ++n) {
        // Few distinct titles: equal titles and equal counts are common.
        std::string title = std::string(words[pick(6)]) + " " + words[pick(6)];
        std::string url = "https://x.example/" + std::to_string(n);
        marks.push_back(mark(title, url, static_cast<Source>(pick(8))));
        if (pick(3) == 0)
            counts["useCount-" + url] = Value(static_cast<std::int64_t>(pick(8) - 2));
    }
    UserDefaults::standard().setValues(counts);
    index.fill(marks);
    const Marks want = referenceSearch(index.marks(), std::nullopt);
    ASSERT_GT(want.size(), 1000u);

    auto rows = index.search(std::nullopt);
    ASSERT_EQ(rows.size(), want.size());
    // Rows are read out of order: the last one first, then one from the middle, then the first,
    // then neighbours such as 64 and 65.
    for (std::size_t i : {want.size() - 1, std::size_t{700}, std::size_t{0}, std::size_t{65},
                          std::size_t{64}, std::size_t{129}})
        EXPECT_EQ(rows[i], want[i]) << "row " << i;
    // A copy ranks on from where the original stood.
    auto copy = index.search(std::string("a"));
    auto wantA = referenceSearch(index.marks(), std::string("a"));
    EXPECT_EQ(copy[200], wantA[200]);
    auto copied = copy;
    EXPECT_EQ(copied[1000], wantA[1000]);

    // The refresh replaces the index with a single mark. The results taken earlier must still give
    // every row of the old ranking, with its sources.
    index.fill({mark("other", "https://other.example/")});
    ASSERT_EQ(index.markCount(), 1u);
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(rows[i], want[i]) << "row " << i;
        ASSERT_EQ(rows[i].combinedSources, want[i].combinedSources) << "row " << i;
    }
    // Converting the copied result to a vector must give the whole ranked list for "a".
    EXPECT_EQ(std::vector<Mark>(copied), wantA);
}

// The top of the list, found without ranking the rest, is the head of the
// ranked list: with folds across sources, switched-off sources, counts above,
// at and below zero, equal counts, and URLs equal only canonically.
TEST_F(BookmarksSearchTest, TopRankedIsTheHeadOfTheRankedList) {
    const std::vector<std::string> titleWords = {"Mail",         "mail", "News", "caf\xC3\xA9",
                                                 "cafe\xCC\x81", "Zed",  "[?]",  ""};
    const std::vector<std::string> urls = {"https://a/",
                                           "https://b/[?]",
                                           "https://c/",
                                           "https://caf\xC3\xA9/",
                                           "https://cafe\xCC\x81/",
                                           "https://d/?q=[?]",
                                           "https://e/",
                                           "https://f/"};
    std::mt19937 rng(170);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Marks a URL as a template when it contains "[?]", and serves as the predicate passed to
    // topRanked.
    auto isTemplate = [](std::string_view url) { return url.find("[?]") != url.npos; };
    const char* switches[] = {"showSafari", "showChrome", "showFirefox", "showHook"};
    int fullLists = 0;
    for (int round = 0; round < 300; ++round) {
        Marks marks;
        for (int n = 0; n < 40; ++n) {
            std::string title = titleWords[pick(titleWords.size())];
            if (pick(2))
                title += " " + std::to_string(pick(5));
            marks.push_back(
                mark(title, urls[pick(urls.size())], static_cast<Source>(pick(5) ? 5 : pick(8))));
        }
        index.fill(marks);
        Value::Dictionary settings;
        for (const char* key : switches)
            settings[key] = Value(pick(3) != 0);
        // Every URL gets a count from -2 to 4, including zero.
        for (const auto& url : urls)
            settings["useCount-" + url] = Value(static_cast<std::int64_t>(pick(7)) - 2);
        UserDefaults::standard().setValues(settings);

        // The full ranked list is the yardstick here. For the predicate variant it is filtered to
        // template URLs, and topRanked(n) must equal its first min(n, size) rows, which is empty
        // for n = 0.
        const Marks ranked = index.search(std::nullopt);
        for (bool templatesOnly : {false, true}) {
            Marks want;
            for (const auto& row : ranked)
                if (!templatesOnly || isTemplate(row.url))
                    want.push_back(row);
            for (std::size_t n : {0u, 1u, 3u, 10u, 100u}) {
                Marks got = templatesOnly ? index.topRanked(n, isTemplate) : index.topRanked(n);
                ASSERT_EQ(got.size(), std::min(n, want.size())) << round;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(got[i], want[i]) << "round " << round << " row " << i;
                    ASSERT_EQ(got[i].combinedSources, want[i].combinedSources) << round;
                }
                // Counts the cases where ten rows were actually available, so that the prefix
                // check is not trivially short.
                fullLists += n == 10 && got.size() == 10;
            }
        }
    }
    EXPECT_GT(fullLists, 100);
}

// Counts that change between searches of one index are followed one by one
// (set, raised, back to zero, removed, negative, registered, and changed by
// another process's write), and the list stays the ranked list.
TEST_F(BookmarksSearchTest, CountsChangedBetweenSearchesOfOneIndexAreFollowed) {
    // These settings are stored in a file in the sandbox home. The second instance on the same
    // path stands in for another process.
    const std::string path = home + "/counts.plist";
    auto defaults = std::make_shared<UserDefaults>(path);
    UserDefaults::setStandard(defaults);
    UserDefaults otherProcess(path);
    std::mt19937 rng(44);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    defaults->setValues({{"showSafari", Value(true)}, {"showChrome", Value(true)}});
    Marks marks;
    std::vector<std::string> urls;
    for (int n = 0; n < 60; ++n) {
        // Sixty marks use 45 URLs (n % 45), so some URLs appear twice and can fold when their
        // titles match as well.
        urls.push_back("https://c.example/" + std::to_string(n % 45));
        marks.push_back(mark("t" + std::to_string(pick(20)), urls.back(),
                             pick(2) ? Source::Safari : Source::Chrome));
    }
    index.fill(marks);
    for (int round = 0; round < 120; ++round) {
        const std::string key = "useCount-" + urls[static_cast<std::size_t>(pick(60))];
        // Six-way choice: remove the key, set it to zero, register a value instead of setting it,
        // write it from the other instance, or set it directly; the default branch takes two of
        // the six outcomes.
        switch (pick(6)) {
        case 0:
            defaults->removeObject(key);
            break;
        case 1:
            defaults->setInteger(key, 0);
            break;
        case 2:
            defaults->registerDefaults({{key, Value(std::int64_t{pick(9)})}});
            break;
        case 3:
            // Read by this process at its next write.
            otherProcess.setInteger(key, pick(9) - 3);
            // showChrome is already on. This write matters only because it makes this instance
            // read the other instance's change.
            defaults->setBool("showChrome", true);
            break;
        default:
            defaults->setInteger(key, pick(9) - 3);
        }
        const Marks want = referenceSearch(index.marks(), std::nullopt);
        // Converting the lazily ranked result to Marks ranks the whole list, which must match the
        // reference after every change.
        ASSERT_EQ(Marks(index.search(std::nullopt)), want) << "round " << round;
        const Marks top = index.topRanked(10);
        // Taking ten rows assumes the list has at least ten. With both sources on and 45 distinct
        // URLs, it always does.
        ASSERT_EQ(top, Marks(want.begin(), want.begin() + 10)) << "round " << round;
    }
}
