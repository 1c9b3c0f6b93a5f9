#include "collection/index/MarkIndex.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using Source = Mark::Source;
using Field = MarkIndex::Field;

// Random marks, with repeats (equal ones dropped, their devices and dates
// with them), composed and decomposed forms, CR LF and multi-scalar
// characters, taken in batches of random sizes: the index must hold what
// the rules describe, computed here the plain way.
TEST(MarkIndexTest, BatchesOfAnySizeHoldTheFirstOfEachMarkWithEverythingPrepared) {
    const std::vector<std::string> pieces = {"a",
                                             "B",
                                             "\xC3\xA9",
                                             "e\xCC\x81",
                                             "E\xCC\x81",
                                             "\r\n",
                                             ":",
                                             " ",
                                             "\xC3\x9F",
                                             "\xC4\xB0",
                                             "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                                             "\xED\x95\x9C",
                                             "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"};
    std::mt19937 rng(4711);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto text = [&] {
        std::string s;
        for (std::size_t n = pick(4); n > 0; --n)
            s += pieces[pick(pieces.size())];
        return s;
    };
    const auto epoch = std::chrono::system_clock::time_point{};

    for (int round = 0; round < 150; ++round) {
        std::vector<Mark> all;
        for (int n = 0; n < 40; ++n) {
            Mark m;
            if (!all.empty() && pick(3) == 0) {
                m = all[pick(all.size())];
                if (pick(2) == 0)
                    m.source = static_cast<Source>(pick(3));
            } else {
                m.title = text();
                m.url = text();
                m.source = static_cast<Source>(pick(3));
            }
            m.deviceUUID =
                pick(2) ? std::optional<std::string>("device " + std::to_string(n)) : std::nullopt;
            m.date = pick(2) ? std::optional(epoch + std::chrono::seconds(n)) : std::nullopt;
            m.combinedSources = {};
            if (pick(4) == 0)
                m.combinedSources.insert(Source::Memory);
            all.push_back(std::move(m));
        }

        MarkIndex index;
        for (std::size_t at = 0; at < all.size();) {
            std::size_t size =
                std::min(round % 2 ? pick(12) : pick(all.size() + 1), all.size() - at);
            index.insert(std::vector<Mark>(all.begin() + static_cast<std::ptrdiff_t>(at),
                                           all.begin() + static_cast<std::ptrdiff_t>(at + size)));
            at += size;
        }

        std::vector<Mark> kept;
        for (const Mark& m : all)
            if (std::find(kept.begin(), kept.end(), m) == kept.end())
                kept.push_back(m);
        ASSERT_EQ(index.size(), kept.size()) << "round " << round;

        std::string allLowered;
        for (std::uint32_t i = 0; i < index.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " mark " + std::to_string(i));
            const Mark got = index.mark(i);
            const Mark& want = kept[i];
            ASSERT_EQ(got.title, want.title);
            ASSERT_EQ(got.url, want.url);
            ASSERT_EQ(got.source, want.source);
            ASSERT_EQ(got.deviceUUID, want.deviceUUID);
            ASSERT_EQ(got.date, want.date);
            ASSERT_EQ(got.combinedSources, want.combinedSources);
            ASSERT_TRUE(index.contains(want));
            for (Field field : {Field::Title, Field::Url}) {
                const std::string& raw = field == Field::Title ? want.title : want.url;
                const std::string lowered = Text::nfd(Text::lower(raw));
                ASSERT_EQ(index.lowered(i, field), lowered);
                if (!index.isSimple(i, field)) {
                    auto starts = index.characterStarts(i, field);
                    auto expected = Text::characterBoundaries(lowered);
                    ASSERT_TRUE(
                        std::equal(starts.begin(), starts.end(), expected.begin(), expected.end()));
                }
            }
            allLowered += std::string(index.lowered(i, Field::Title)) + '\0';
            allLowered += std::string(index.lowered(i, Field::Url)) + '\0';
            for (std::uint32_t j = 0; j < i; ++j)
                ASSERT_EQ(index.group(i) == index.group(j),
                          Text::nfc(kept[i].title + ":" + kept[i].url) ==
                              Text::nfc(kept[j].title + ":" + kept[j].url))
                    << "against mark " << j;
        }
        ASSERT_EQ(index.allLowered(), allLowered);

        std::vector<std::uint32_t> byTitle(kept.size());
        std::iota(byTitle.begin(), byTitle.end(), 0u);
        std::stable_sort(byTitle.begin(), byTitle.end(), [&](std::uint32_t a, std::uint32_t b) {
            return Text::nfc(kept[a].title) < Text::nfc(kept[b].title);
        });
        ASSERT_EQ(index.byTitle(), byTitle) << "round " << round;
        for (std::uint32_t r = 0; r < byTitle.size(); ++r)
            ASSERT_EQ(index.titleRank(byTitle[r]), r);
    }
}

// A title with a byte that is no UTF-8 reads as U+FFFD: it finds its equal
// written with U+FFFD, and takes the place in title order that this gives it.
TEST(MarkIndexTest, BadBytesAreReplacementCharactersForEqualityAndOrder) {
    auto make = [](std::string title) {
        Mark m;
        m.title = std::move(title);
        m.url = "https://x/";
        m.source = Source::Hook;
        return m;
    };
    MarkIndex index;
    index.insert({make("T\xF0\x9F\x91\xA9"), make("T\xFF")});
    index.insert({make("T\xEF\xBF\xBD")});
    ASSERT_EQ(index.size(), 2u) << "the U+FFFD title equals the one with the bad byte";
    EXPECT_TRUE(index.contains(make("T\xEF\xBF\xBD")));
    EXPECT_EQ(index.title(1), "T\xFF");
    EXPECT_LT(index.titleRank(1), index.titleRank(0)) << "U+FFFD sorts before U+1F469";
}

namespace {
// Titles of every kind a batch prepares differently: case, composed and
// decomposed forms, CR LF, CJK, right-to-left, emoji joined into one.
const std::vector<std::string> mixedTitles = {"Alpha",
                                              "alpha",
                                              "caf\xC3\xA9",
                                              "cafe\xCC\x81",
                                              "Zed\r\n",
                                              "\xE4\xB8\xAD\xE6\x96\x87",
                                              "\xD7\xA2\xD7\x99\xD7\xAA\xD7\x95\xD7\x9F",
                                              "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"};

// count marks with repeats: titles from the list with one of titleNumbers
// numbers, one of urlNumbers URLs, and now and then a device or a date.
template <class Pick>
std::vector<Mark> randomMarks(Pick& pick, const std::vector<std::string>& titles, int count,
                              std::size_t titleNumbers, std::size_t urlNumbers) {
    std::vector<Mark> marks;
    for (int n = 0; n < count; ++n) {
        Mark m;
        m.title = titles[pick(titles.size())] + " " + std::to_string(pick(titleNumbers));
        m.url = "https://x.example/" + std::to_string(pick(urlNumbers));
        m.source = static_cast<Source>(pick(3));
        if (pick(4) == 0)
            m.deviceUUID = "device-" + std::to_string(pick(3));
        if (pick(5) == 0)
            m.date = std::chrono::system_clock::time_point{} + std::chrono::seconds(pick(1000));
        marks.push_back(m);
    }
    return marks;
}
} // namespace

namespace {

// Everything a search reads of two indexes is the same.
void expectSameIndex(const MarkIndex& a, const MarkIndex& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::uint32_t i = 0; i < a.size(); ++i) {
        const Mark x = a.mark(i), y = b.mark(i);
        ASSERT_EQ(x, y) << what << " " << i;
        ASSERT_EQ(x.title, y.title) << what << " " << i;
        ASSERT_EQ(x.deviceUUID, y.deviceUUID) << what << " " << i;
        ASSERT_EQ(x.date, y.date) << what << " " << i;
        for (Field field : {Field::Title, Field::Url}) {
            ASSERT_EQ(a.lowered(i, field), b.lowered(i, field)) << what << " " << i;
            auto s = a.characterStarts(i, field), t = b.characterStarts(i, field);
            ASSERT_TRUE(std::equal(s.begin(), s.end(), t.begin(), t.end())) << what << " " << i;
        }
        ASSERT_EQ(a.titleStart(i), b.titleStart(i)) << what << " " << i;
        ASSERT_EQ(a.end(i), b.end(i)) << what << " " << i;
        ASSERT_EQ(a.group(i), b.group(i)) << what << " " << i;
        ASSERT_EQ(a.titleRank(i), b.titleRank(i)) << what << " " << i;
        // The marks of a URL, in any order (the tables' own).
        auto withUrlA = a.marksWithUrl(a.url(i)), withUrlB = b.marksWithUrl(b.url(i));
        std::sort(withUrlA.begin(), withUrlA.end());
        std::sort(withUrlB.begin(), withUrlB.end());
        ASSERT_EQ(withUrlA, withUrlB) << what << " " << i;
        ASSERT_TRUE(a.contains(y)) << what << " " << i;
    }
    ASSERT_EQ(a.allLowered(), b.allLowered()) << what;
    ASSERT_EQ(a.byTitle(), b.byTitle()) << what;
    ASSERT_EQ(a.groupCount(), b.groupCount()) << what;
}

} // namespace

// A batch inserted a slice at a time fills the index exactly as at once:
// repeats and fold groups across the slices' edges, equal titles in position
// order, the rarer fields (devices, dates, composed titles) of each slice.
TEST(MarkIndexTest, ABatchInsertedInSlicesFillsTheIndexAsAtOnce) {
    std::mt19937 rng(99);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> titles = {
        "Alpha",        "alpha", "caf\xC3\xA9",
        "cafe\xCC\x81", "Zed",   "\xD7\xA2\xD7\x99\xD7\xAA\xD7\x95\xD7\x9F"};
    const std::vector<Mark> marks = randomMarks(pick, titles, 3000, 300, 500);
    MarkIndex whole, sliced;
    whole.insert(marks);
    MarkIndex::Batch batch(marks);
    for (std::size_t from = 0; from < batch.size();) {
        const std::size_t to = from + 1 + pick(400);
        sliced.insert(batch, from, to);
        from = to;
    }
    ASSERT_EQ(sliced.size(), whole.size());
    ASSERT_LT(whole.size(), marks.size()) << "repeats were dropped";
    for (std::uint32_t i = 0; i < whole.size(); ++i) {
        const Mark a = sliced.mark(i), b = whole.mark(i);
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(a.source, b.source) << i;
        ASSERT_EQ(a.deviceUUID, b.deviceUUID) << i;
        ASSERT_EQ(a.date, b.date) << i;
        ASSERT_EQ(sliced.group(i), whole.group(i)) << i;
        ASSERT_EQ(sliced.titleRank(i), whole.titleRank(i)) << i;
    }
    EXPECT_EQ(sliced.byTitle(), whole.byTitle());
}

// A long list prepared in parts on several threads fills the index exactly as
// one prepared at once: every mark's fields, lowered text, character starts,
// fold group and title rank.
TEST(MarkIndexTest, ABatchPreparedInPartsFillsTheIndexAsOnePreparedAtOnce) {
    std::mt19937 rng(5);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string>& titles = mixedTitles;
    const std::vector<Mark> marks = randomMarks(pick, titles, 5000, 150, 200);
    MarkIndex inParts, atOnce, oneByOne;
    inParts.insert(MarkIndex::Batch(marks, 1000));
    atOnce.insert(MarkIndex::Batch(marks, marks.size() + 1));
    // Each mark on its own: the index alone drops the repeats.
    for (const Mark& mark : marks)
        oneByOne.insert(std::vector<Mark>{mark});
    ASSERT_EQ(inParts.size(), atOnce.size());
    ASSERT_EQ(inParts.size(), oneByOne.size());
    ASSERT_LT(atOnce.size(), marks.size()) << "repeats were dropped";
    expectSameIndex(inParts, oneByOne, "in parts against one by one");
    for (std::uint32_t i = 0; i < atOnce.size(); ++i) {
        const Mark a = inParts.mark(i), b = atOnce.mark(i);
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(a.title, b.title) << i;
        ASSERT_EQ(a.deviceUUID, b.deviceUUID) << i;
        ASSERT_EQ(a.date, b.date) << i;
        for (Field field : {Field::Title, Field::Url}) {
            ASSERT_EQ(inParts.lowered(i, field), atOnce.lowered(i, field)) << i;
            ASSERT_EQ(inParts.isSimple(i, field), atOnce.isSimple(i, field)) << i;
            auto x = inParts.characterStarts(i, field), y = atOnce.characterStarts(i, field);
            ASSERT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << i;
        }
        ASSERT_EQ(inParts.group(i), atOnce.group(i)) << i;
        ASSERT_EQ(inParts.titleRank(i), atOnce.titleRank(i)) << i;
    }
    EXPECT_EQ(inParts.allLowered(), atOnce.allLowered());
}

// Plain marks, views into text of their own, make the batch their Marks
// make (in parts or at once), and the batch lets their text go once it
// holds its own copy.
TEST(MarkIndexTest, PlainMarksMakeTheBatchOfTheirMarksAndLetTheirTextGo) {
    std::mt19937 rng(17);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string>& titles = mixedTitles;
    for (std::size_t partMarks : {std::size_t{1000}, MarkIndex::Batch::defaultPartMarks}) {
        SCOPED_TRACE(partMarks);
        auto text = std::make_shared<std::string>();
        std::vector<std::pair<std::size_t, std::size_t>> fields; // offset, length
        for (int n = 0; n < 6000; ++n)
            for (const std::string& field :
                 {titles[pick(titles.size())] + " " + std::to_string(pick(150)),
                  "https://x.example/\xC3\xA9/" + std::to_string(pick(200))}) {
                fields.emplace_back(text->size(), field.size());
                *text += field;
            }
        PlainMarks plain;
        plain.source = Source::Edge;
        for (std::size_t f = 0; f < fields.size(); f += 2)
            plain.items.push_back(
                {std::string_view(*text).substr(fields[f].first, fields[f].second),
                 std::string_view(*text).substr(fields[f + 1].first, fields[f + 1].second)});
        const std::vector<Mark> marks = plain.toMarks();
        std::weak_ptr<std::string> textAlive = text;
        plain.text = std::move(text);

        auto fromPlain = std::make_shared<const MarkIndex::Batch>(std::move(plain), partMarks);
        auto fromMarks = std::make_shared<const MarkIndex::Batch>(marks, partMarks);
        EXPECT_TRUE(textAlive.expired());
        EXPECT_TRUE(fromPlain->sameMarks(*fromMarks));
        MarkIndex a, b;
        a.insert(fromPlain);
        b.insert(fromMarks);
        expectSameIndex(a, b, "plain against marks");
    }
}

// An empty index given a whole batch keeps the batch's storage instead of a
// copy (the marks of an unchanged file are held once, by the batch that the
// next refresh delivers again), also when the list repeats marks, which the
// batch leaves out. Whatever the batch holds (repeats first, in the middle,
// last, or none), whatever comes in after it, and whatever copy was made of
// it, the index answers exactly as one that copied every mark.
TEST(MarkIndexTest, AnIndexKeepingABatchsStorageAnswersAsOneThatCopiedIt) {
    const std::vector<std::string> titles = {"Alpha",        "alpha",   "caf\xC3\xA9",
                                             "cafe\xCC\x81", "Zed\r\n", "\xE4\xB8\xAD\xE6\x96\x87"};
    auto makeMark = [&](int n) {
        Mark m;
        m.title = titles[static_cast<std::size_t>(n) % titles.size()] + " " + std::to_string(n);
        m.url = "https://x.example/" + std::to_string(n % 7);
        m.source = static_cast<Source>(n % 2);
        if (n % 3 == 0)
            m.deviceUUID = "device-" + std::to_string(n);
        if (n % 5 == 0)
            m.date = std::chrono::system_clock::time_point{} + std::chrono::seconds(n);
        return m;
    };
    std::vector<Mark> distinct;
    for (int n = 0; n < 60; ++n)
        distinct.push_back(makeMark(n));
    std::vector<Mark> more;
    for (int n = 40; n < 90; ++n)
        more.push_back(makeMark(n));

    struct Case {
        const char* name;
        std::vector<std::size_t> repeatsAt; // places where a copy of mark 0 goes in
    };
    const std::vector<Case> cases = {{"no repeat", {}},
                                     {"repeat second", {1}},
                                     {"repeats inside", {17, 30}},
                                     {"repeat last", {60}}};
    for (const Case& c : cases) {
        std::vector<Mark> marks = distinct;
        for (auto at = c.repeatsAt.rbegin(); at != c.repeatsAt.rend(); ++at)
            marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(*at), distinct[0]);
        auto batch = std::make_shared<const MarkIndex::Batch>(marks);

        MarkIndex copied;
        copied.insert(*batch);
        MarkIndex kept, other;
        kept.insert(batch);
        other.insert(batch);
        expectSameIndex(kept, copied, c.name);
        // The batch leaves its repeats out: both hold its own bytes.
        EXPECT_EQ(batch->size(), distinct.size());
        EXPECT_EQ(kept.allLowered().data(), other.allLowered().data())
            << "both hold the batch's own bytes";

        // A copy of the index, then more marks into the first: the copy and
        // the other index on the same batch stay as they were.
        MarkIndex copyOfKept = kept;
        auto next = std::make_shared<const MarkIndex::Batch>(more);
        kept.insert(next);
        copied.insert(*next);
        expectSameIndex(kept, copied, std::string(c.name) + ", then more");
        expectSameIndex(copyOfKept, other, std::string(c.name) + ", the copy");
        MarkIndex alone;
        alone.insert(*batch);
        expectSameIndex(other, alone, std::string(c.name) + ", the other");
    }
}

// A batch long enough for the index to fill its tables side by side, taken
// in whole by an empty index, answers as one that copied it mark by mark:
// every repeat left out, every fold group and mark of a URL found.
TEST(MarkIndexTest, ALongBatchKeptWholeAnswersAsOneCopiedMarkByMark) {
    std::mt19937 rng(23);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<Mark> marks = randomMarks(pick, mixedTitles, 140000, 100, 2000);
    auto batch = std::make_shared<const MarkIndex::Batch>(marks);
    MarkIndex kept, copied;
    kept.insert(batch);
    copied.insert(*batch);
    ASSERT_LT(kept.size(), marks.size()) << "repeats were left out";
    ASSERT_LT(kept.groupCount(), kept.size()) << "marks fold together";
    expectSameIndex(kept, copied, "long batch");
}
