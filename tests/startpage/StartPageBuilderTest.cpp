/*
 * Checks how StartPageBuilder fills a page template: each of the placeholders TOP, ICLOUD, RECENT
 * and TEMPLATES gets list markup built from a ranked list of marks, a list of devices with their
 * tabs, and settings read from the standard user defaults. Those settings are use counts keyed
 * "useCount-<url>", the "recentOpens" list and the "homePageOpensNewTab" flag. Small helpers make
 * recent-open entries and count substrings. The last test runs end to end: it builds the page
 * through the shared bookmarks index, the cloud device table and startPageHTML().
 */
#include "startpage/StartPageBuilder.h"

#include "collection/index/Bookmarks.h"
#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace {

using TestSupport::mark;

// One entry of the stored recent-opens list, a dictionary with a string title and url; only this
// shape is listed by the builder (see RecentOpensByShapeOfTheStoredList).
Value recent(std::string title, std::string url) {
    return Value::Dictionary{{"title", std::move(title)}, {"url", std::move(url)}};
}

// Counts matches that do not overlap, because each search resumes past the end of the last match,
// so "aaaa" holds "aa" twice, not three times. The needle must not be empty: with size 0 the
// search would restart at the same place forever.
int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Names every placeholder once, each wrapped in a letter and brackets, so a test sees which
// section each fragment landed in and that the text between placeholders is kept.
const std::string sections = "T[{{TOP}}]I[{{ICLOUD}}]R[{{RECENT}}]P[{{TEMPLATES}}]";

class StartPageBuilderTest : public SandboxTest {
protected:
    // The same standard defaults that build() reads, so what a test writes here shapes the page it
    // builds.
    UserDefaults& defaults() { return UserDefaults::standard(); }
};

} // namespace

// MD5String gives upper-case hex and hashes only the bytes before the first NUL, so the 12-byte
// string with an embedded NUL hashes like its first 7 bytes.
TEST(StartPageBuilderDigest, UpperCaseHexOfTheBytesBeforeTheFirstNul) {
    EXPECT_EQ(StartPageBuilder::MD5String("abc:xyz"), "EE33CD631A349BB6857968818B967F82");
    EXPECT_EQ(StartPageBuilder::MD5String(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(StartPageBuilder::MD5String(std::string("abc:xyz\0tail", 12)),
              StartPageBuilder::MD5String("abc:xyz"));
    // The UTF-8 bytes of the text: "é" is C3 A9.
    EXPECT_EQ(StartPageBuilder::MD5String("\xC3\xA9"), "66DDCD97CFDEABB2F6FB8A999B4BC76F");
}

// Every fragment, letter by letter, for one mark of each kind.
TEST_F(StartPageBuilderTest, FillsEachSectionWithItsExactFragments) {
    // Both ranked marks get at least two opens, so both qualify for the most-used list; the next
    // test shows that one open is too few.
    defaults().setInteger("useCount-https://a.example/", 5);
    defaults().setInteger("useCount-https://s.example/?q=[?]", 3);
    defaults().setValue("recentOpens", Value::Array{recent("Rec", "https://r.example/")});
    std::vector<Mark> ranked = {mark("A", "https://a.example/"),
                                mark("Search", "https://s.example/?q=[?]")};
    std::vector<StartPageBuilder::Device> devices = {
        {"Phone", {mark("Tab", "https://t.example/")}}};

    // The one digest that both the TOP row and the TEMPLATES row of the Search mark link to.
    const std::string digest = "DDA758B10B845950B2C95762177B995A";
    // In TOP, each row ends with an "N opens" note. A device block is a heading, then its rows
    // without a note, then a closing <br>. Recent rows carry "Yesterday". Template rows lack the
    // space before the anchor's closing ">".
    const std::string expected =
        "T["
        "<li class=\"list-group-item clip\">\n  <a href=\"https://a.example/\" >\n      "
        "<strong>A</strong>\n      <br>\n      <small>https://a.example/</small>\n  </a>\n  "
        "<small class=\"info\">5 opens</small>\n</li>\n"
        "<li class=\"list-group-item clip\">\n  <a href=\"quillmote://" +
        digest +
        "\" >\n      <strong>Search</strong>\n      <br>\n      "
        "<small>https://s.example/?q=[?]</small>\n  </a>\n  "
        "<small class=\"info\">3 opens</small>\n</li>\n"
        "]I["
        "<h5>Phone</h5>"
        "<li class=\"list-group-item clip\">\n  <a href=\"https://t.example/\" >\n      "
        "<strong>Tab</strong>\n      <br>\n      <small>https://t.example/</small>\n  </a>\n</li>"
        "<br>"
        "]R["
        "<li class=\"list-group-item clip\">\n  <a href=\"https://r.example/\" >\n      "
        "<strong>Rec</strong>\n      <br>\n      <small>https://r.example/</small>\n  </a>\n  "
        "<small class=\"info\">Yesterday</small>\n</li>\n"
        "]P["
        "<li class=\"list-group-item clip\">\n  <a href=\"quillmote://" +
        digest +
        "\">\n      <strong>Search</strong>\n      <br>\n      "
        "<small>https://s.example/?q=[?]</small>\n  </a>\n</li>\n"
        "]";
    EXPECT_EQ(StartPageBuilder::build(sections, ranked, devices), expected);

    // With "homePageOpensNewTab" every link but the template links opens a new tab.
    defaults().setBool("homePageOpensNewTab", true);
    std::string page = StartPageBuilder::build(sections, ranked, devices);
    EXPECT_EQ(occurrences(page, "\" target=\"_blank\">"), 3);
    EXPECT_EQ(occurrences(page, "quillmote://" + digest + "\" >"), 1);
    EXPECT_EQ(occurrences(page, "quillmote://" + digest + "\">"), 1);
    EXPECT_EQ(occurrences(page, "target"), 3);
}

// Order comes from ranked, not from the counts: only its first ten are looked at, and of those
// only marks opened at least twice are kept. M10 and M11 are dropped despite counts 10 and 9, and
// M3 and M7 for one open each, leaving 10 - 2 = 8 rows.
TEST_F(StartPageBuilderTest, MostUsedLooksAtTheFirstTenAndKeepsThoseOpenedTwice) {
    std::vector<Mark> ranked;
    for (int i = 0; i < 12; ++i) {
        std::string url = "https://m" + std::to_string(i) + ".example/";
        ranked.push_back(mark("M" + std::to_string(i), url));
        // Marks 0-9 ranked first; 3 and 7 were opened once, 11 is beyond the tenth.
        defaults().setInteger("useCount-" + url, (i == 3 || i == 7) ? 1 : 20 - i);
    }
    std::string page = StartPageBuilder::build("{{TOP}}", ranked, {});
    EXPECT_EQ(occurrences(page, "<li "), 8);
    for (int i : {3, 7, 10, 11})
        EXPECT_EQ(page.find("<strong>M" + std::to_string(i) + "</strong>"), std::string::npos) << i;
    EXPECT_NE(page.find("<strong>M9</strong>"), std::string::npos);
    // M0 is set to 20 - 0 = 20 opens, and its note shows that count.
    EXPECT_NE(page.find(">20 opens<"), std::string::npos);

    // With nothing ranked the TOP section is empty, with no placeholder row as RECENT has.
    EXPECT_EQ(StartPageBuilder::build("[{{TOP}}]", {}, {}), "[]");
}

TEST_F(StartPageBuilderTest, TemplatesListTheFirstTenOfTheRankedList) {
    std::vector<Mark> ranked;
    // Templates are the marks whose URL holds [?]. Interleaved with plain marks, T9 sits at
    // position 18 yet is listed, so the cap of ten counts templates found, not the first ten
    // places of the list.
    for (int i = 0; i < 13; ++i) {
        ranked.push_back(
            mark("T" + std::to_string(i), "https://t.example/" + std::to_string(i) + "/[?]"));
        ranked.push_back(mark("Plain" + std::to_string(i), "https://p.example/"));
    }
    std::string page = StartPageBuilder::build("{{TEMPLATES}}", ranked, {});
    EXPECT_EQ(occurrences(page, "quillmote://"), 10);
    EXPECT_NE(page.find("<strong>T9</strong>"), std::string::npos);
    EXPECT_EQ(page.find("<strong>T10</strong>"), std::string::npos);
    EXPECT_EQ(page.find("Plain"), std::string::npos);
    // The template link is MD5String of "title:url".
    EXPECT_NE(page.find("quillmote://" + StartPageBuilder::MD5String("T0:https://t.example/0/[?]")),
              std::string::npos);
}

// The stored list is used only when it is an array whose every element is a dictionary; otherwise
// the single "No recent opens." row stands for the section. An empty array gives an empty section
// without that row. Inside a valid list, entries lacking a string title or url are skipped.
TEST_F(StartPageBuilderTest, RecentOpensByShapeOfTheStoredList) {
    const std::string emptyRow = "<li class=\"list-group-item clip\">No recent opens.</li>";
    struct Case {
        const char* name;
        std::optional<Value> stored;
        std::vector<std::string> shown; // titles, in order; {"-"} for the empty row
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, {"-"}},
        {"empty list", Value::Array{}, {}},
        {"not a list", Value("https://x.example/"), {"-"}},
        {"an element is no dictionary",
         Value::Array{recent("One", "https://1.example/"), Value("stray")},
         {"-"}},
        {"entries without title or url, or with other types, are skipped",
         Value::Array{recent("One", "https://1.example/"),
                      Value::Dictionary{{"url", "https://2.example/"}},
                      Value::Dictionary{{"title", "No URL"}},
                      Value::Dictionary{{"title", std::int64_t{7}}, {"url", "https://3.example/"}},
                      recent("Four", "https://4.example/[?]")},
         {"One", "Four"}},
    };
    // Cases run in order against the same defaults, and the last case's list stays stored for the
    // check after the loop.
    for (const auto& c : cases) {
        if (c.stored)
            defaults().setValue("recentOpens", *c.stored);
        else
            defaults().removeObject("recentOpens");
        std::string section = StartPageBuilder::build("{{RECENT}}", {}, {});
        if (c.shown == std::vector<std::string>{"-"}) {
            EXPECT_EQ(section, emptyRow) << c.name;
            continue;
        }
        EXPECT_EQ(occurrences(section, "<li "), static_cast<int>(c.shown.size())) << c.name;
        // Every listed entry carries the same "Yesterday" note.
        EXPECT_EQ(occurrences(section, ">Yesterday<"), static_cast<int>(c.shown.size()));
        // Each search starts from the previous match, so the titles must appear in the listed
        // order, not just somewhere.
        std::size_t at = 0;
        for (const auto& title : c.shown) {
            at = section.find("<strong>" + title + "</strong>", at);
            EXPECT_NE(at, std::string::npos) << c.name << " " << title;
        }
    }
    // A recent URL template is linked as stored.
    EXPECT_NE(StartPageBuilder::build("{{RECENT}}", {}, {}).find("href=\"https://4.example/[?]\""),
              std::string::npos);
}

// A device without tabs is dropped entirely, heading included. A kept device is its heading, its
// tabs in order, then <br>.
TEST_F(StartPageBuilderTest, DevicesWithoutTabsAreLeftOut) {
    std::vector<StartPageBuilder::Device> devices = {
        {"Empty iPad", {}},
        {"Laptop", {mark("One", "https://1.example/"), mark("Two", "https://2.example/")}}};
    std::string section = StartPageBuilder::build("{{ICLOUD}}", {}, devices);
    EXPECT_EQ(section.find("Empty iPad"), std::string::npos);
    // rfind at position 0 is a starts-with test: the section opens with the Laptop heading.
    EXPECT_EQ(section.rfind("<h5>Laptop</h5>", 0), 0u);
    EXPECT_EQ(occurrences(section, "<li "), 2);
    EXPECT_LT(section.find("One"), section.find("Two"));
    // 9 is the length of "</li><br>", so the device block ends with its last row and the break,
    // with nothing between them.
    EXPECT_EQ(section.substr(section.size() - 9), "</li><br>");
    // When the only device has no tabs, the section is the empty string.
    EXPECT_EQ(StartPageBuilder::build("{{ICLOUD}}", {}, {{"Empty", {}}}), "");
}

// Titles, URLs and device names that try to break out of the markup stay text.
TEST_F(StartPageBuilderTest, PageTextNeverBecomesMarkup) {
    const std::string hostile =
        "\"><script>alert('x')</script><a href=\"javascript:1\" onclick='y'>&amp;";
    const std::string escaped = "&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&lt;a "
                                "href=&quot;javascript:1&quot; onclick=&#39;y&#39;&gt;&amp;amp;";
    // escaped() maps each of " > < ' & to an entity. Since & is among them, an existing entity is
    // encoded again, so &amp; turns into &amp;amp;.
    EXPECT_EQ(StartPageBuilder::escaped(hostile), escaped);

    // The URL carries & and quotes, and its count of 4 puts it in TOP, so it shows up escaped
    // inside an href.
    const std::string url = "https://e.example/?a=1&b=\"><img src=x onerror=alert(1)>";
    defaults().setInteger("useCount-" + url, 4);
    defaults().setInteger("useCount-https://t.example/[?]", 4);
    defaults().setValue("recentOpens", Value::Array{recent(hostile, url)});
    // The same hostile title goes on a plain mark, a template mark, a recent entry and, below, a
    // device name and its tab, so every section is exercised.
    std::vector<Mark> ranked = {mark(hostile, url), mark(hostile, "https://t.example/[?]")};
    std::string page = StartPageBuilder::build(sections, ranked, {{hostile, {mark(hostile, url)}}});

    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("onclick='"), std::string::npos);
    EXPECT_EQ(page.find("\"javascript"), std::string::npos);
    EXPECT_NE(page.find("<h5>" + escaped + "</h5>"), std::string::npos);
    EXPECT_NE(page.find("href=\"https://e.example/?a=1&amp;b=&quot;&gt;&lt;img src=x "
                        "onerror=alert(1)&gt;\""),
              std::string::npos);
    // Every tag left in the page is one of the builder's own.
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        // The tag name runs from '<' to the first space or '>'.
        std::string tag = page.substr(at, page.find_first_of(" >", at) - at);
        EXPECT_TRUE(tag == "<li" || tag == "</li" || tag == "<a" || tag == "</a" ||
                    tag == "<strong" || tag == "</strong" || tag == "<small" || tag == "</small" ||
                    tag == "<br" || tag == "<h5" || tag == "</h5")
            << tag;
    }
}

// A title that reads like a placeholder stays text; the template's own
// placeholders are all replaced, each wherever it stands.
TEST_F(StartPageBuilderTest, PlaceholdersAreFilledInTheTemplateOnly) {
    // An empty recent list makes RECENT expand to nothing, so only the TOP rows and the literal
    // text remain.
    defaults().setValue("recentOpens", Value::Array{});
    defaults().setInteger("useCount-https://p.example/", 2);
    std::vector<Mark> ranked = {mark("{{RECENT}} and {{TEMPLATES}}", "https://p.example/")};
    // TOP appears twice, so the title is shown twice, and the {{RECENT}} and {{TEMPLATES}} inside
    // it are not expanded. The unknown "{{ }}" and the dangling "{{" stay as written. In the brace
    // case below, RECENT and TEMPLATES both expand to nothing here, leaving only the braces around
    // them.
    std::string page = StartPageBuilder::build("{{TOP}}|{{RECENT}}|{{TOP}}|{{ }}{{", ranked, {});
    EXPECT_EQ(occurrences(page, "<strong>{{RECENT}} and {{TEMPLATES}}</strong>"), 2);
    EXPECT_NE(page.find("|{{ }}{{"), std::string::npos);

    // A placeholder right after a brace, as in a template's own markup.
    EXPECT_EQ(StartPageBuilder::build("{{{RECENT}}}|{{{{TEMPLATES}}", ranked, {}), "{}|{{");
}

// The page the server sends: the bundle's template filled from the index,
// the device table and the settings.
TEST_F(StartPageBuilderTest, StartPageShowsWhatTheIndexHolds) {
    // Three custom bookmarks: one opened often, one opened once, and one URL template.
    TestSupport::writeFile(Constants::customBookmarksFileURL(),
                           "Often,https://often.example/\n"
                           "Once,https://once.example/\n"
                           "Ticket,https://tickets.example/[?]\n");
    defaults().setInteger("useCount-https://often.example/", 9);
    defaults().setInteger("useCount-https://once.example/", 1);
    bool refreshed = false;
    // refresh reports through a callback; running the loop until it fires makes the index hold the
    // file's marks before the page is built.
    Bookmarks::shared().refresh([&](bool) { refreshed = true; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return refreshed; }));
    Mark tab = mark("Phone tab", "https://phone.example/");
    tab.source = Mark::Source::CloudTabs;
    // A device entry in the shared cloud table whose one tab is marked as coming from cloud tabs.
    cloudDevices()["DEVICE-1"] =
        std::make_shared<CloudDevice>("My Phone", "DEVICE-1", std::vector<Mark>{tab});

    // startPageHTML fills the bundled template; none of the four placeholders may remain.
    std::string page = StartPageBuilder::startPageHTML();
    ASSERT_NE(page.find("<html"), std::string::npos);
    for (const char* placeholder : {"{{TOP}}", "{{ICLOUD}}", "{{RECENT}}", "{{TEMPLATES}}"})
        EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    EXPECT_NE(page.find(">9 opens<"), std::string::npos);
    // The once-opened bookmark is below the two-open threshold and is not a template, so its URL
    // appears nowhere.
    EXPECT_EQ(page.find("https://once.example/"), std::string::npos);
    EXPECT_NE(page.find("<h5>My Phone</h5>"), std::string::npos);
    // This test stores no recent opens, and the page shows the empty row.
    EXPECT_NE(page.find("No recent opens."), std::string::npos);
    EXPECT_NE(page.find("quillmote://" +
                        StartPageBuilder::MD5String("Ticket:https://tickets.example/[?]")),
              std::string::npos);
}
