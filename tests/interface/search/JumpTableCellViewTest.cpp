// The row builders of the search window: texts, highlights, styles, icons and
// open counts, on the real row view made from its interface file.
#include "interface/search/JumpTableCellView.h"
#include "interface/search/JumpWindowController.h"
#include "interface/search/ShortDateFormatter.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/TextStyle.h"
#include "support/TestSupport.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <memory>

#include <string>
#include <vector>

namespace {

using Source = Mark::Source;

Mark mark(const std::string& title, const std::string& url,
          std::vector<Source> sources = {Source::Custom}) {
    Mark m;
    m.title = title;
    m.url = url;
    m.source = sources.empty() ? Source::Custom : sources.front();
    for (Source s : sources)
        m.combinedSources.insert(s);
    return m;
}

// The label's text with its highlighted runs (those with a background) in brackets.
std::string marked(const StyledLabel* label) {
    std::string out;
    for (const StyledText::Run& run : label->attributedStringValue().runs())
        out += run.style.background() ? "[" + run.text + "]" : run.text;
    return out;
}

} // namespace

class RowBuilderTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The machine's own applications (a browser registered for https)
        // stay out of the rows: only the sandbox's desktop counts.
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        savedDataDirs = dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
        setenv("XDG_DATA_DIRS", (root + "/system-data").c_str(), 1);
        controller.window(); // loads the list and registers the row view
        controller.mode = JumpWindowController::Mode::Browser;
    }
    void TearDown() override {
        if (savedDataDirs)
            setenv("XDG_DATA_DIRS", savedDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
        SandboxTest::TearDown();
    }

    JumpTableCellView* bookmarkRow(const Mark& m, std::optional<std::string> query) {
        controller.marks = {m};
        controller.filter = std::move(query);
        controller.reloadData(); // the settings are read once per search
        return controller.makeBookmarkCell(0);
    }

    UserDefaults& defaults() { return UserDefaults::standard(); }
    std::optional<std::string> savedDataDirs;
    JumpWindowController controller;
};

TEST_F(RowBuilderTest, FuzzyMatchesAreHighlightedInTheFieldsThatAreSearched) {
    struct Case {
        bool fuzzy;
        int searchInTag;
        const char* query;
        const char* title;
        const char* url;
        const char* shownTitle;
        const char* shownURL;
    };
    const std::vector<Case> cases = {
        {true, 0, "gh", "Night Hawk", "notes/graphs", "Ni[gh]t Hawk", "notes/[g]rap[h]s"},
        {true, 0, "GH", "Night Hawk", "notes/graphs", "Ni[gh]t Hawk", "notes/[g]rap[h]s"},
        {true, 0, "aa", "banana", "x", "b[a]n[a]na", "x"},
        {true, 0, "xyz", "x-ray y", "a", "x-ray y", "a"},
        // Found through its URL only: title plain, URL highlighted.
        {true, 0, "zq", "Night", "zq.example", "Night", "[zq].example"},
        {true, 1, "gh", "Night Hawk", "notes/graphs", "Night Hawk", "notes/[g]rap[h]s"},
        {true, 2, "gh", "Night Hawk", "notes/graphs", "Ni[gh]t Hawk", "notes/graphs"},
        {true, 7, "gh", "Night Hawk", "notes/graphs", "Night Hawk", "notes/graphs"},
        // A substring search highlights nothing.
        {false, 0, "hawk", "Night Hawk", "hawk.example", "Night Hawk", "hawk.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " tag " + std::to_string(c.searchInTag));
        defaults().setBool("fuzzySearch", c.fuzzy);
        defaults().setInteger("searchInTag", c.searchInTag);
        JumpTableCellView* row = bookmarkRow(mark(c.title, c.url), std::string(c.query));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(marked(row->nameTextField), c.shownTitle);
        EXPECT_EQ(marked(row->urlTextField), c.shownURL);
    }

    defaults().setBool("fuzzySearch", true);
    JumpTableCellView* row = bookmarkRow(mark("Night Hawk", "notes/graphs"), std::nullopt);
    EXPECT_EQ(marked(row->nameTextField), "Night Hawk");
}

TEST_F(RowBuilderTest, StylesFallBackToTheSystemFontAtTheSameSize) {
    defaults().setBool("fuzzySearch", true);
    JumpTableCellView* row = bookmarkRow(mark("Night", "gh.example"), std::string("gh"));
    const auto& title = row->nameTextField->attributedStringValue().runs();
    ASSERT_EQ(title.size(), 3u); // "Ni", "gh", "t"
    EXPECT_EQ(title[0].style.font().pixelSize(), 18);
    EXPECT_EQ(title[0].style.background(), std::nullopt);
    EXPECT_EQ(title[1].style.font().pixelSize(), 18);
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.5f);
    EXPECT_EQ(title[1].style.background(), yellow);
    const auto& url = row->urlTextField->attributedStringValue().runs();
    ASSERT_EQ(url.size(), 2u); // "gh", ".example"
    EXPECT_EQ(url[0].style.font().pixelSize(), 12);
    EXPECT_EQ(url[0].style.background()->alpha(), 128);
    EXPECT_EQ(url[1].style.font().pixelSize(), 12);
    if (!QFontDatabase::hasFamily("Avenir")) {
        EXPECT_EQ(title[0].style.font(), TextStyle::systemFont(18));
        EXPECT_EQ(title[1].style.font(), TextStyle::boldSystemFont(18));
    }
    if (!QFontDatabase::hasFamily("Menlo")) {
        EXPECT_EQ(url[0].style.font(), TextStyle::boldSystemFont(12));
        EXPECT_EQ(url[1].style.font(), TextStyle::systemFont(12));
    }
}

TEST(TextStyleTest, NamedFontsAreFoundByFamilyOrFamilyAndFace) {
    EXPECT_EQ(TextStyle::namedFont("Quillmote No Such Face", 12), std::nullopt);
    EXPECT_EQ(TextStyle::fontOrSystem("Quillmote No Such Face", 18, true),
              TextStyle::boldSystemFont(18));
    EXPECT_TRUE(TextStyle::boldSystemFont(18).bold());
    if (!QFontDatabase::hasFamily("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    auto plain = TextStyle::namedFont("DejaVu Sans", 12);
    auto bold = TextStyle::namedFont("DejaVu Sans Bold", 12);
    ASSERT_TRUE(plain && bold);
    EXPECT_EQ(bold->family(), "DejaVu Sans");
    EXPECT_TRUE(bold->bold());
    EXPECT_EQ(bold->pixelSize(), 12);
}

TEST_F(RowBuilderTest, OpenCountIsShownFromOneOpenOn) {
    struct Case {
        bool show;
        std::optional<int> count;
        const char* text; // nullptr: hidden
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, nullptr}, {true, 0, nullptr},  {true, 1, "Opened 1 time"},
        {true, 12, "Opened 12 times"}, {true, -3, nullptr}, {false, 5, nullptr},
        {true, 2, "Opened 2 times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "hidden");
        defaults().setBool("showOpenCount", c.show);
        if (c.count)
            defaults().setInteger("useCount-https://a.example/", *c.count);
        else
            defaults().removeObject("useCount-https://a.example/");
        JumpTableCellView* row = bookmarkRow(mark("A", "https://a.example/"), std::nullopt);
        EXPECT_EQ(row->opensTextField->isHidden(), c.text == nullptr);
        if (c.text) {
            EXPECT_EQ(row->opensTextField->stringValue(), c.text);
        }
    }
}

// The open count is as wide as its text and sits in one place in every row,
// with or without source icons beneath it.
TEST_F(RowBuilderTest, OpenCountFitsItsTextInOnePlace) {
    defaults().setBool("showOpenCount", true);
    defaults().setInteger("useCount-https://a.example/", 123456789);
    const std::string title(120, 'W');
    std::optional<QPoint> place;
    for (bool icons : {true, false}) {
        SCOPED_TRACE(icons ? "icons" : "no icons");
        defaults().setBool("showBrowserIcon", icons);
        JumpTableCellView* row = bookmarkRow(
            mark(title, "https://a.example/", {Source::Chrome, Source::Safari}), std::nullopt);
        // Painted as the list paints it.
        QImage image(640, 56, QImage::Format_ARGB32);
        controller.tableView->itemDelegate()->paint(
            std::make_unique<QPainter>(&image).get(),
            [] {
                QStyleOptionViewItem option;
                option.rect = QRect(0, 0, 640, 56);
                return option;
            }(),
            controller.tableView->model()->index(0, 0));
        StyledLabel* opens = row->opensTextField;
        ASSERT_EQ(opens->stringValue(), "Opened 123456789 times");
        EXPECT_GE(opens->width(),
                  QFontMetrics(opens->font())
                      .horizontalAdvance(QString::fromStdString(opens->stringValue())));
        const QPoint at = opens->mapTo(row, QPoint(0, 0));
        EXPECT_LT(at.y(), row->urlTextField->mapTo(row, QPoint(0, 0)).y());
        if (place) {
            EXPECT_EQ(at, *place);
        }
        place = at;
    }
}

TEST_F(RowBuilderTest, SourceIconsFollowTheFoldedSources) {
    struct Case {
        const char* name;
        bool showIcons;
        std::vector<Source> sources;
        bool stackShown;
        std::vector<Source> iconsShown;
    };
    const std::vector<Case> cases = {
        {"Safari and Chrome",
         true,
         {Source::Safari, Source::Chrome},
         true,
         {Source::Safari, Source::Chrome}},
        {"every browser",
         true,
         {Source::Brave, Source::Firefox, Source::Edge, Source::Hook, Source::CloudTabs},
         true,
         {Source::Brave, Source::Firefox, Source::Edge, Source::Hook, Source::CloudTabs}},
        {"custom alone", true, {Source::Custom}, false, {}},
        {"custom with Safari", true, {Source::Custom, Source::Safari}, false, {}},
        {"no sources", true, {}, true, {}},
        {"icons off", false, {Source::Safari}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults().setBool("showBrowserIcon", c.showIcons);
        Mark m = mark("T", "u", {});
        for (Source s : c.sources)
            m.combinedSources.insert(s);
        JumpTableCellView* row = bookmarkRow(m, std::nullopt);
        EXPECT_EQ(!row->browserStackView->isHidden(), c.stackShown);
        EXPECT_TRUE(row->memoryImageView->isHidden());
        if (!c.stackShown)
            continue;
        const std::vector<std::pair<Source, QLabel*>> icons = {
            {Source::Safari, row->safariImageView},   {Source::CloudTabs, row->cloudTabsImageView},
            {Source::Hook, row->hookImageView},       {Source::Chrome, row->chromeImageView},
            {Source::Edge, row->edgeImageView},       {Source::Brave, row->braveImageView},
            {Source::Firefox, row->firefoxImageView},
        };
        for (const auto& [source, view] : icons) {
            const bool wanted =
                std::find(c.iconsShown.begin(), c.iconsShown.end(), source) != c.iconsShown.end();
            EXPECT_EQ(!view->isHidden(), wanted) << static_cast<int>(source);
            EXPECT_FALSE(view->pixmap().isNull());
        }
    }
}

TEST_F(RowBuilderTest, RowsOutsideTheListHaveNoView) {
    controller.marks = {mark("A", "a")};
    controller.reloadData();
    EXPECT_EQ(controller.makeBookmarkCell(-1), nullptr);
    EXPECT_EQ(controller.makeBookmarkCell(1), nullptr);
    EXPECT_EQ(controller.makeMemoryCell(1), nullptr);
    EXPECT_NE(controller.makeBookmarkCell(0), nullptr);
}

TEST_F(RowBuilderTest, MemoryRowShowsTheURLAndItsCaptureTime) {
    controller.mode = JumpWindowController::Mode::Memory;
    defaults().setBool("fuzzySearch", true);
    defaults().setBool("showBrowserIcon", true);
    defaults().setBool("showOpenCount", true);
    defaults().setInteger("useCount-https://example.com/", 4);
    // First used for a bookmark row with two icons and an open count...
    controller.marks = {mark("Example", "https://example.com/", {Source::Safari, Source::Chrome})};
    controller.reloadData();
    JumpTableCellView* reused = controller.makeBookmarkCell(0);
    ASSERT_FALSE(reused->browserStackView->isHidden());

    // ...then for a memory row: no source icon and no count remain visible.
    Mark remembered = mark("", "https://example.com/", {});
    remembered.source = Source::Memory;
    remembered.date = std::chrono::system_clock::from_time_t(1700000000);
    Mark undated = remembered;
    undated.date.reset();
    controller.marks = {remembered, undated};
    controller.filter = "EXM";
    controller.reloadData();
    JumpTableCellView* row = controller.makeMemoryCell(0);
    ASSERT_EQ(row, reused);
    EXPECT_EQ(marked(row->nameTextField), "https://[ex]a[m]ple.com/");
    const auto& runs = row->nameTextField->attributedStringValue().runs();
    EXPECT_EQ(runs.front().style.font().pixelSize(), 18);
    EXPECT_EQ(row->urlTextField->stringValue(),
              shortDateFormatter().stringFromDate(*remembered.date));
    EXPECT_EQ(row->urlTextField->attributedStringValue().runs().front().style.font().pixelSize(),
              12);
    EXPECT_TRUE(row->opensTextField->isHidden());
    EXPECT_TRUE(row->browserStackView->isHidden()); // no browser is registered here

    row = controller.makeMemoryCell(1);
    EXPECT_EQ(row->urlTextField->stringValue(), "");

    defaults().setBool("fuzzySearch", false);
    controller.reloadData();
    row = controller.makeMemoryCell(0);
    EXPECT_EQ(marked(row->nameTextField), "https://example.com/");
}

TEST_F(RowBuilderTest, MemoryRowShowsTheIconOfTheApplicationThatOpensTheURL) {
    // A browser registered as the desktop's handler of https, with its own icon.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    const std::string iconPath = dataHome + "/browser-icon.png";
    ASSERT_TRUE(image.save(QString::fromStdString(iconPath)));
    TestSupport::writeFile(dataHome + "/applications/qm-test-browser.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test Browser\n"
                           "Exec=true %u\nIcon=" +
                               iconPath + "\n");
    TestSupport::writeFile(configHome + "/mimeapps.list",
                           "[Default Applications]\n"
                           "x-scheme-handler/https=qm-test-browser.desktop\n");

    controller.mode = JumpWindowController::Mode::Memory;
    defaults().setBool("showBrowserIcon", true);
    controller.marks = {mark("Example", "https://example.com/", {Source::Safari, Source::Chrome})};
    controller.reloadData();
    JumpTableCellView* row = controller.makeBookmarkCell(0);
    ASSERT_FALSE(row->safariImageView->isHidden());

    struct Case {
        const char* url;
        bool iconShown;
    };
    const std::vector<Case> cases = {
        {"https://example.com/page", true},
        {"qm-unhandled-scheme://x", false},
        {"https://example.com/a page", false}, // not a URL: a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Mark remembered = mark("", c.url, {});
        remembered.source = Source::Memory;
        controller.marks = {remembered};
        controller.reloadData();
        row = controller.makeMemoryCell(0);
        EXPECT_EQ(!row->browserStackView->isHidden(), c.iconShown);
        if (!c.iconShown)
            continue;
        EXPECT_FALSE(row->memoryImageView->isHidden());
        ASSERT_FALSE(row->memoryImageView->pixmap().isNull());
        EXPECT_EQ(row->memoryImageView->pixmap().toImage().pixelColor(16, 16), QColor(200, 40, 40));
        for (QLabel* source :
             {row->safariImageView.data(), row->chromeImageView.data(), row->braveImageView.data(),
              row->firefoxImageView.data(), row->edgeImageView.data(), row->hookImageView.data(),
              row->cloudTabsImageView.data()})
            EXPECT_TRUE(source->isHidden());
    }
}

// A screen reader reads each row as its title and address, through the list's
// accessibility interface; the open count or the capture date describes it.
TEST_F(RowBuilderTest, RowsReadToAScreenReaderAsTheirTitleAndAddress) {
    defaults().setBool("showOpenCount", true);
    defaults().setInteger("useCount-https://b.example/", 3);
    controller.marks = {mark("Alpha", "https://a.example/"), mark("", "https://b.example/"),
                        mark("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "https://c.example/")};
    controller.reloadData();
    // The texts of the list's cells (its hidden headers aside).
    auto rowTexts = [&](QAccessible::Text which) {
        std::vector<std::string> texts;
        // The offscreen platform has no accessibility bridge to pass the
        // list's resets on to the interfaces made so far: read a fresh one.
        if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(controller.tableView))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(controller.tableView);
        if (!list)
            return texts;
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* row = list->child(i); row && row->role() == QAccessible::Cell)
                texts.push_back(row->text(which).toStdString());
        return texts;
    };
    EXPECT_EQ(rowTexts(QAccessible::Name),
              (std::vector<std::string>{"Alpha, https://a.example/", "https://b.example/",
                                        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D, https://c.example/"}));
    EXPECT_EQ(rowTexts(QAccessible::Description),
              (std::vector<std::string>{"", "Opened 3 times", ""}));

    // A remembered URL is read as itself, described by when it was copied.
    controller.mode = JumpWindowController::Mode::Memory;
    Mark remembered = mark("", "https://d.example/", {});
    remembered.source = Source::Memory;
    remembered.date = std::chrono::system_clock::from_time_t(1700000000);
    controller.marks = {remembered};
    controller.reloadData();
    EXPECT_EQ(rowTexts(QAccessible::Name), std::vector<std::string>{"https://d.example/"});
    EXPECT_EQ(rowTexts(QAccessible::Description),
              std::vector<std::string>{shortDateFormatter().stringFromDate(*remembered.date)});
}
