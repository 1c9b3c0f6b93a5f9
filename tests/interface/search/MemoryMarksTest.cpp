// Memory mode's list of remembered URLs, folded once: the rows of a search
// are those of the plain rule (JumpWindowController::filterMemoryMarks), and
// rows handed out keep the list they were found in.
#include "interface/search/MemoryMarks.h"
#include "interface/search/JumpWindowController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

Mark memoryMark(const std::string& url) {
    Mark m;
    m.url = url;
    m.source = Mark::Source::Memory;
    return m;
}

std::vector<std::string> urlsOf(const std::vector<Mark>& marks) {
    std::vector<std::string> out;
    for (const Mark& m : marks)
        out.push_back(m.url);
    return out;
}

// Pieces that make URLs and queries hard for a byte search: case, accents
// precomposed and decomposed, a character that lower-cases to ASCII (Kelvin
// sign) or decomposes to ASCII (Greek question mark), CR LF, NUL, scripts
// and emoji.
const std::vector<std::string> pieces = {
    "a",
    "B",
    "c",
    "x",
    "k",
    "K",
    ".",
    "/",
    ";",
    "-",
    "%D0",
    "%d0",
    "https://",
    "Q=1",
    "\xC3\xA9",     // é
    "e\xCC\x81",    // e + combining acute
    "\xC3\x89",     // É
    "\xE2\x84\xAA", // Kelvin sign
    "\xCD\xBE",     // Greek question mark (decomposes to ';')
    "\r",
    "\n",
    "\r\n",
    std::string(1, '\0'),
    "\xD0\x9C\xD0\xBE",                 // Мо
    "\xE6\x9D\xB1",                     // 東
    "\xD8\xA3",                         // أ
    "\xF0\x9F\x98\x80",                 // 😀
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", // thumbs up, skin tone
};

std::string randomText(std::mt19937& rng, std::size_t most, bool asciiMostly) {
    std::string out;
    for (std::size_t n = 1 + rng() % most; n > 0; --n) {
        if (asciiMostly && rng() % 4 != 0)
            out += static_cast<char>("abcxyzKB/.-;:%0123"[rng() % 18]);
        else
            out += pieces[rng() % pieces.size()];
    }
    return out;
}

class MemoryMarksTest : public SandboxTest {};

} // namespace

TEST_F(MemoryMarksTest, RowsAreThoseOfThePlainRuleInTheSameOrder) {
    std::mt19937 rng(26);
    for (int round = 0; round < 40; ++round) {
        std::vector<Mark> list;
        for (int i = 0; i < 60; ++i)
            list.push_back(memoryMark(randomText(rng, 12, round % 2 == 0)));
        MemoryMarks marks;
        marks = list;
        for (int q = 0; q < 40; ++q) {
            std::string query;
            if (q % 3 == 0) {
                // A piece of a listed URL, in other case now and then.
                const std::string& url = list[rng() % list.size()].url;
                std::size_t from = rng() % (url.size() + 1);
                query = url.substr(from, 1 + rng() % 4);
                if (q % 2 == 0)
                    for (char& c : query)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else {
                query = randomText(rng, 3, q % 2 == 0);
            }
            for (bool fuzzy : {false, true}) {
                UserDefaults::standard().setBool("fuzzySearch", fuzzy);
                const auto expected = urlsOf(JumpWindowController::filterMemoryMarks(list, query));
                EXPECT_EQ(urlsOf(marks.filter(query, fuzzy).toVector()), expected)
                    << "query \"" << query << "\" fuzzy " << fuzzy;
            }
        }
    }
}

TEST_F(MemoryMarksTest, RowsKeepTheListTheyWereFoundIn) {
    MemoryMarks marks;
    marks =
        std::vector<Mark>{memoryMark("https://One.example/"), memoryMark("https://two.example/")};
    MarkRows all = marks.all();
    MarkRows found = marks.filter("ONE", false);
    marks.push_back(memoryMark("https://one.example/again"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].url, "https://One.example/");
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(marks.filter("one", false).size(), 2u);
    marks.clear();
    EXPECT_EQ(all[1].url, "https://two.example/");
    EXPECT_TRUE(marks.filter("one", false).empty());
}
