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

// A batch inserted a slice at a time fills the index exactly as at once:
// repeats and fold groups across the slices' edges, equal titles in position
// order, the rarer fields (devices, dates, composed titles) of each slice.
TEST(MarkIndexTest, ABatchInsertedInSlicesFillsTheIndexAsAtOnce) {
    std::mt19937 rng(99);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> titles = {
        "Alpha",        "alpha", "caf\xC3\xA9",
        "cafe\xCC\x81", "Zed",   "\xD7\xA2\xD7\x99\xD7\xAA\xD7\x95\xD7\x9F"};
    std::vector<Mark> marks;
    for (int n = 0; n < 3000; ++n) {
        Mark m;
        m.title = titles[pick(titles.size())] + " " + std::to_string(pick(300));
        m.url = "https://x.example/" + std::to_string(pick(500));
        m.source = static_cast<Source>(pick(3));
        if (pick(4) == 0)
            m.deviceUUID = "device-" + std::to_string(pick(3));
        if (pick(5) == 0)
            m.date = std::chrono::system_clock::time_point{} + std::chrono::seconds(pick(1000));
        marks.push_back(m);
    }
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
    const std::vector<std::string> titles = {"Alpha",
                                             "alpha",
                                             "caf\xC3\xA9",
                                             "cafe\xCC\x81",
                                             "Zed\r\n",
                                             "\xE4\xB8\xAD\xE6\x96\x87",
                                             "\xD7\xA2\xD7\x99\xD7\xAA\xD7\x95\xD7\x9F",
                                             "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"};
    std::vector<Mark> marks;
    for (int n = 0; n < 5000; ++n) {
        Mark m;
        m.title = titles[pick(titles.size())] + " " + std::to_string(pick(150));
        m.url = "https://x.example/" + std::to_string(pick(200));
        m.source = static_cast<Source>(pick(3));
        if (pick(4) == 0)
            m.deviceUUID = "device-" + std::to_string(pick(3));
        if (pick(5) == 0)
            m.date = std::chrono::system_clock::time_point{} + std::chrono::seconds(pick(1000));
        marks.push_back(m);
    }
    MarkIndex inParts, atOnce;
    inParts.insert(MarkIndex::Batch(marks, 1000));
    atOnce.insert(MarkIndex::Batch(marks, marks.size() + 1));
    ASSERT_EQ(inParts.size(), atOnce.size());
    ASSERT_LT(atOnce.size(), marks.size()) << "repeats were dropped";
    using Field = MarkIndex::Field;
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
