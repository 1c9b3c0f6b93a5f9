// The rows of the search window as the list paints them: texts, highlights,
// styles, icons and open counts, read from the model by the row delegate.
#include "interface/search/JumpTableCellView.h"
#include "interface/search/JumpWindowController.h"
#include "interface/search/ShortDateFormatter.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/TextStyle.h"
#include "support/TestSupport.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Source = Bookmarks::Mark::Source;

// The first listed source becomes source, or Custom when the list is empty, and every listed
// source goes into combinedSources. For example, {Chrome, Safari} gives source Chrome and combined
// {Chrome, Safari}, while {} gives Custom with an empty combined set.
Bookmarks::Mark mark(const std::string& title, const std::string& url,
                     std::vector<Source> sources = {Source::Custom}) {
    Bookmarks::Mark m;
    m.title = title;
    m.url = url;
    m.source = sources.empty() ? Source::Custom : sources.front();
    for (Source s : sources)
        m.combinedSources.insert(s);
    return m;
}

// The text with its highlighted runs (those with a background) in brackets.
std::string marked(const StyledText& text) {
    // Runs with a background are bracketed. Runs "Ni", "gh", "t" with the middle one highlighted
    // give "Ni[gh]t".
    std::string out;
    for (const StyledText::Run& run : text.runs())
        out += run.style.background() ? "[" + run.text + "]" : run.text;
    return out;
}

} // namespace

// One JumpWindowController per test, with its list loaded and in Browser mode, reading the
// sandbox's settings.
class RowBuilderTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The machine's own applications (a browser registered for https)
        // stay out of the rows: only the sandbox's desktop counts.
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        // nullopt records that the variable was unset, so TearDown can unset it again rather than
        // set it empty.
        savedDataDirs = dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
        // Only a directory inside the sandbox is searched for system application data.
        setenv("XDG_DATA_DIRS", (root + "/system-data").c_str(), 1);
        controller.window(); // loads the list
        // Browser mode is the default here; the memory tests switch the mode themselves.
        controller.mode = JumpWindowController::Mode::Browser;
    }
    void TearDown() override {
        if (savedDataDirs)
            setenv("XDG_DATA_DIRS", savedDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
        SandboxTest::TearDown();
    }

    // Makes a one-row list with the query as filter, where nullopt means no search, reloads it and
    // returns row 0's view.
    std::optional<JumpTableCellView> bookmarkRow(const Bookmarks::Mark& m,
                                                 std::optional<std::string> query) {
        controller.marks = {m};
        controller.filter = std::move(query);
        controller.reloadData(); // the settings are read once per search
        return controller.viewForRow(0);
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
    // searchInTag picks the highlighted fields: 0 both, 1 URL only, 2 title only. 7 highlights
    // neither, while the "GH" case marks the same characters as "gh". Adjacent matches merge into
    // one run: g at 2 and h at 3 of "Night Hawk" give "Ni[gh]t Hawk", whereas g at 6 and h at 10
    // of "notes/graphs" stay two runs.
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
        const auto row = bookmarkRow(mark(c.title, c.url), std::string(c.query));
        ASSERT_TRUE(row);
        EXPECT_EQ(marked(row->nameText), c.shownTitle);
        EXPECT_EQ(marked(row->urlText), c.shownURL);
    }

    // With no query, nothing is highlighted even though fuzzy search is on.
    defaults().setBool("fuzzySearch", true);
    const auto row = bookmarkRow(mark("Night Hawk", "notes/graphs"), std::nullopt);
    EXPECT_EQ(marked(row->nameText), "Night Hawk");
}

TEST_F(RowBuilderTest, StylesFallBackToTheSystemFontAtTheSameSize) {
    defaults().setBool("fuzzySearch", true);
    // "gh" splits the title into three runs and the URL "gh.example" into two, since its match
    // starts at 0.
    const auto row = bookmarkRow(mark("Night", "gh.example"), std::string("gh"));
    const auto& title = row->nameText.runs();
    ASSERT_EQ(title.size(), 3u); // "Ni", "gh", "t"
    EXPECT_EQ(title[0].style.font().pixelSize(), 18);
    EXPECT_EQ(title[0].style.background(), std::nullopt);
    EXPECT_EQ(title[1].style.font().pixelSize(), 18);
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.5f);
    // The highlight is yellow at alpha 0.5, which alpha() reports as 128 on the URL run too.
    EXPECT_EQ(title[1].style.background(), yellow);
    const auto& url = row->urlText.runs();
    ASSERT_EQ(url.size(), 2u); // "gh", ".example"
    EXPECT_EQ(url[0].style.font().pixelSize(), 12);
    EXPECT_EQ(url[0].style.background()->alpha(), 128);
    EXPECT_EQ(url[1].style.font().pixelSize(), 12);
    // The exact fonts are checked only where the preferred family is missing, so the fallback is
    // the system font at the same size. The highlighted run is bold in the title and in the URL.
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
    // An unknown name gives nullopt, and fontOrSystem then falls back to the system font, bold
    // when asked.
    EXPECT_EQ(TextStyle::namedFont("Quillmote No Such Face", 12), std::nullopt);
    EXPECT_EQ(TextStyle::fontOrSystem("Quillmote No Such Face", 18, true),
              TextStyle::boldSystemFont(18));
    EXPECT_TRUE(TextStyle::boldSystemFont(18).bold());
    if (!QFontDatabase::hasFamily("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // A family name alone or with a face appended both resolve. The face sets the weight, and
    // family() reports the bare family name.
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
    // A count shows only when showOpenCount is on and the stored count is at least 1. 1 is
    // singular and 12 plural; 0, -3 and an absent count are hidden. The last case shows that
    // turning the setting back on after the hidden 5 works again.
    const std::vector<Case> cases = {
        {true, std::nullopt, nullptr}, {true, 0, nullptr},  {true, 1, "Opened 1 time"},
        {true, 12, "Opened 12 times"}, {true, -3, nullptr}, {false, 5, nullptr},
        {true, 2, "Opened 2 times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "hidden");
        defaults().setBool("showOpenCount", c.show);
        // The count lives under "useCount-" followed by the exact URL.
        if (c.count)
            defaults().setInteger("useCount-https://a.example/", *c.count);
        else
            defaults().removeObject("useCount-https://a.example/");
        const auto row = bookmarkRow(mark("A", "https://a.example/"), std::nullopt);
        EXPECT_EQ(row->opensText.empty(), c.text == nullptr);
        if (c.text) {
            EXPECT_EQ(row->opensText, c.text);
        }
    }
}

// The open count is as wide as its text and sits in one place in every row,
// with or without source icons beneath it, above the URL's line.
TEST_F(RowBuilderTest, OpenCountFitsItsTextInOnePlace) {
    defaults().setBool("showOpenCount", true);
    defaults().setInteger("useCount-https://a.example/", 123456789);
    // A long title and a nine-digit count make both texts compete for the width, so the count's
    // room must not be taken by the name.
    const std::string title(120, 'W');
    const QRect rect(0, 0, 640, 56);
    std::optional<QRect> place;
    for (bool icons : {true, false}) {
        SCOPED_TRACE(icons ? "icons" : "no icons");
        defaults().setBool("showBrowserIcon", icons);
        const auto row = bookmarkRow(
            mark(title, "https://a.example/", {Source::Chrome, Source::Safari}), std::nullopt);
        ASSERT_EQ(row->opensText, "Opened 123456789 times");
        // Painted as the list paints it.
        QImage image(rect.size(), QImage::Format_ARGB32);
        // The row is painted through the list's own delegate; the temporary painter ends with this
        // statement, before the layout is read.
        controller.tableView->itemDelegate()->paint(
            std::make_unique<QPainter>(&image).get(),
            [&] {
                QStyleOptionViewItem option;
                option.rect = rect;
                return option;
            }(),
            controller.tableView->model()->index(0, 0));
        const JumpTableCellView::Geometry at = row->layout(rect, Qt::LeftToRight);
        // The count is drawn at 11 px in the row's font, so its rectangle must be at least that
        // text's advance wide.
        QFont small = row->font;
        small.setPixelSize(11);
        EXPECT_GE(at.opens.width(),
                  QFontMetrics(small).horizontalAdvance(QString::fromStdString(row->opensText)));
        EXPECT_LT(at.opens.top(), at.url.top());
        EXPECT_LE(at.name.right(), at.opens.left());
        EXPECT_LE(at.opens.right(), rect.right());
        // The second pass, without icons, must put the count where the first pass did.
        if (place) {
            EXPECT_EQ(at.opens, *place);
        }
        place = at.opens;
    }
}

// The parts of a row keep their places in a right-to-left desktop, mirrored.
TEST_F(RowBuilderTest, ARightToLeftRowIsTheMirrorImage) {
    defaults().setBool("showOpenCount", true);
    defaults().setBool("showBrowserIcon", true);
    defaults().setInteger("useCount-https://a.example/", 7);
    const auto row = bookmarkRow(
        mark("Title", "https://a.example/", {Source::Chrome, Source::Safari}), std::nullopt);
    // An offset rectangle makes the mirroring depend on both edges, not just on zero.
    const QRect rect(10, 112, 640, 56);
    const auto ltr = row->layout(rect, Qt::LeftToRight);
    const auto rtl = row->layout(rect, Qt::RightToLeft);
    // Reflects a part across the row. With rect from left 10 to right 649, a part ending at 100
    // starts at 10 + 649 - 100 = 559, and the top and size are kept.
    auto mirrored = [&](const QRect& part) {
        return QRect(rect.left() + rect.right() - part.right(), part.top(), part.width(),
                     part.height());
    };
    EXPECT_EQ(rtl.name, mirrored(ltr.name));
    EXPECT_EQ(rtl.url, mirrored(ltr.url));
    EXPECT_EQ(rtl.opens, mirrored(ltr.opens));
    ASSERT_EQ(ltr.icons.size(), 2u);
    ASSERT_EQ(rtl.icons.size(), 2u);
    // The icons end the row: at its right, or at its left right to left.
    EXPECT_EQ(ltr.icons[1].right(), rect.right() - 18);
    EXPECT_EQ(rtl.icons[1].left(), rect.left() + 18);
    EXPECT_LT(ltr.name.left(), ltr.opens.left());
    EXPECT_GT(rtl.name.left(), rtl.opens.left());

    // A short title begins where its place begins: at the left, or at the
    // right on a right-to-left desktop.
    auto inkColumns = [&](Qt::LayoutDirection direction, const QRect& line) {
        // The image reaches the rectangle's bottom-right corner because the row does not start at
        // the origin.
        QImage image(rect.right() + 1, rect.bottom() + 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
        JumpTableCellView black = *row;
        black.textColor = Qt::black;
        black.paint(std::make_unique<QPainter>(&image).get(), rect, direction);
        int first = -1, last = -1;
        for (int x = line.left(); x <= line.right(); ++x)
            for (int y = line.top(); y <= line.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return std::pair(first, last);
    };
    const auto [ltrFirst, ltrLast] = inkColumns(Qt::LeftToRight, ltr.name);
    ASSERT_GE(ltrFirst, 0);
    // The short title's ink starts within 3 px of the left edge and ends before the middle.
    EXPECT_LE(ltrFirst, ltr.name.left() + 3);
    EXPECT_LT(ltrLast, ltr.name.left() + ltr.name.width() / 2);
    const auto [rtlFirst, rtlLast] = inkColumns(Qt::RightToLeft, rtl.name);
    ASSERT_GE(rtlFirst, 0);
    // Right to left, the ink ends within 3 px of the right edge and starts after the middle.
    EXPECT_GE(rtlLast, rtl.name.right() - 3);
    EXPECT_GT(rtlFirst, rtl.name.left() + rtl.name.width() / 2);
}

TEST_F(RowBuilderTest, SourceIconsFollowTheFoldedSources) {
    struct Case {
        const char* name;
        bool showIcons;
        std::vector<Source> sources;
        // In the row's order.
        std::vector<Source> iconsShown;
        int places;
    };
    // Icons follow a fixed order, not insertion order: Chrome then Safari in gives Safari then
    // Chrome out. Custom has no icon; when it is among the sources no icon shows, yet a place is
    // kept for each other source. With icons off, or no other source, there are 0 places.
    const std::vector<Case> cases = {
        {"Safari and Chrome",
         true,
         {Source::Chrome, Source::Safari},
         {Source::Safari, Source::Chrome},
         2},
        {"every browser",
         true,
         {Source::Brave, Source::Firefox, Source::Edge, Source::Hook, Source::CloudTabs},
         {Source::CloudTabs, Source::Hook, Source::Edge, Source::Brave, Source::Firefox},
         5},
        {"custom alone", true, {Source::Custom}, {}, 0},
        // The icon is not shown, but its room is kept.
        {"custom with Safari", true, {Source::Custom, Source::Safari}, {}, 1},
        {"no sources", true, {}, {}, 0},
        {"icons off", false, {Source::Safari}, {}, 0},
    };
    const std::map<Source, const char*> images = {
        {Source::Safari, ":/sourceSafari.svg"},   {Source::CloudTabs, ":/sourceCloudTabs.svg"},
        {Source::Hook, ":/sourceHook.svg"},       {Source::Chrome, ":/sourceChrome.svg"},
        {Source::Edge, ":/sourceEdge.svg"},       {Source::Brave, ":/sourceBrave.svg"},
        {Source::Firefox, ":/sourceFirefox.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults().setBool("showBrowserIcon", c.showIcons);
        // An empty list gives a mark with no combined sources, so only the case's own sources are
        // in the set.
        Bookmarks::Mark m = mark("T", "u", {});
        for (Source s : c.sources)
            m.combinedSources.insert(s);
        const auto row = bookmarkRow(m, std::nullopt);
        EXPECT_EQ(row->browserStackShown, !c.iconsShown.empty());
        EXPECT_FALSE(row->memoryIcon);
        EXPECT_EQ(row->iconPlaces, c.places);
        ASSERT_EQ(row->icons.size(), c.iconsShown.size());
        // Each icon is its source's image, at the screen's scale.
        const qreal scale = controller.tableView->devicePixelRatioF();
        for (std::size_t i = 0; i < c.iconsShown.size(); ++i)
            EXPECT_EQ(row->icons[i].toImage(),
                      QIcon(images.at(c.iconsShown[i])).pixmap(QSize(16, 16), scale).toImage())
                << i;
        // Layout gives one rectangle per shown icon.
        EXPECT_EQ(row->layout(QRect(0, 0, 640, 56), Qt::LeftToRight).icons.size(),
                  c.iconsShown.size());
    }
}

TEST_F(RowBuilderTest, RowsOutsideTheListHaveNoView) {
    controller.marks = {mark("A", "a")};
    controller.reloadData();
    // Negative or past-the-end rows give no view, in either mode.
    EXPECT_FALSE(controller.viewForRow(-1));
    EXPECT_FALSE(controller.viewForRow(1));
    EXPECT_TRUE(controller.viewForRow(0));
    controller.mode = JumpWindowController::Mode::Memory;
    controller.reloadData();
    EXPECT_FALSE(controller.viewForRow(1));
}

TEST_F(RowBuilderTest, MemoryRowShowsTheURLAndItsCaptureTime) {
    controller.mode = JumpWindowController::Mode::Memory;
    defaults().setBool("fuzzySearch", true);
    defaults().setBool("showBrowserIcon", true);
    defaults().setBool("showOpenCount", true);
    defaults().setInteger("useCount-https://example.com/", 4);
    // A remembered URL shows no source icon and no count, whatever the settings.
    Bookmarks::Mark remembered = mark("", "https://example.com/", {Source::Safari, Source::Chrome});
    remembered.source = Source::Memory;
    remembered.date = std::chrono::system_clock::from_time_t(1700000000);
    Bookmarks::Mark undated = remembered;
    undated.date.reset();
    controller.marks = {remembered, undated};
    controller.filter = "EXM";
    controller.reloadData();
    auto row = controller.viewForRow(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(marked(row->nameText), "https://[ex]a[m]ple.com/");
    const auto& runs = row->nameText.runs();
    EXPECT_EQ(runs.front().style.font().pixelSize(), 18);
    // The second line is the capture time through shortDateFormatter, and the undated mark's
    // second line is empty.
    EXPECT_EQ(row->urlText.string(), shortDateFormatter().stringFromDate(*remembered.date));
    EXPECT_EQ(row->urlText.runs().front().style.font().pixelSize(), 12);
    EXPECT_TRUE(row->opensText.empty());
    EXPECT_EQ(row->iconPlaces, 0);
    EXPECT_FALSE(row->browserStackShown); // no browser is registered here
    EXPECT_TRUE(row->icons.empty());

    row = controller.viewForRow(1);
    EXPECT_EQ(row->urlText.string(), "");

    // The settings are read again only on reloadData, after which the same filter highlights
    // nothing.
    defaults().setBool("fuzzySearch", false);
    controller.reloadData();
    row = controller.viewForRow(0);
    EXPECT_EQ(marked(row->nameText), "https://example.com/");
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

    struct Case {
        const char* url;
        bool iconShown;
    };
    // An unhandled scheme has no application, and a URL with a space does not parse, so neither
    // shows an icon.
    const std::vector<Case> cases = {
        {"https://example.com/page", true},
        {"qm-unhandled-scheme://x", false},
        {"https://example.com/a page", false}, // not a URL: a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Bookmarks::Mark remembered = mark("", c.url, {Source::Safari, Source::Chrome});
        remembered.source = Source::Memory;
        controller.marks = {remembered};
        controller.reloadData();
        const auto row = controller.viewForRow(0);
        EXPECT_EQ(row->browserStackShown, c.iconShown);
        if (!c.iconShown) {
            EXPECT_TRUE(row->icons.empty());
            continue;
        }
        // The application's icon alone, no source icon.
        EXPECT_TRUE(row->memoryIcon);
        ASSERT_EQ(row->icons.size(), 1u);
        ASSERT_FALSE(row->icons[0].isNull());
        // The centre pixel has the fill colour, so the application's own image is used. Its
        // laid-out place is 24 by 24, larger than the 16 px source icons.
        EXPECT_EQ(row->icons[0].toImage().pixelColor(16, 16), QColor(200, 40, 40));
        const auto at = row->layout(QRect(0, 0, 640, 56), Qt::LeftToRight);
        ASSERT_EQ(at.icons.size(), 1u);
        EXPECT_EQ(at.icons[0].size(), QSize(24, 24));
    }
}

// A screen reader reads each row as its title and address, through the list's
// accessibility interface; the open count or the capture date describes it.
TEST_F(RowBuilderTest, RowsReadToAScreenReaderAsTheirTitleAndAddress) {
    // Only the second mark has a stored count, so only its description is non-empty.
    defaults().setBool("showOpenCount", true);
    defaults().setInteger("useCount-https://b.example/", 3);
    controller.marks = {mark("Alpha", "https://a.example/"), mark("", "https://b.example/"),
                        mark("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "https://c.example/")};
    controller.reloadData();
    // The texts of the list's children: a list whose children are its rows
    // and nothing else (no header, no hidden cell).
    auto rowTexts = [&](QAccessible::Text which) {
        std::vector<std::string> texts;
        // The offscreen platform has no accessibility bridge to pass the
        // list's resets on to the interfaces made so far: read a fresh one.
        if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(controller.tableView))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(controller.tableView);
        // Without an interface the empty vector fails every comparison below.
        if (!list)
            return texts;
        EXPECT_EQ(list->role(), QAccessible::List);
        // Child count equals row count, so headers or hidden cells would fail here.
        EXPECT_EQ(list->childCount(), controller.tableView->numberOfRows());
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            if (!row) {
                ADD_FAILURE() << "no child " << i;
                continue;
            }
            EXPECT_EQ(row->role(), QAccessible::ListItem) << i;
            texts.push_back(row->text(which).toStdString());
        }
        return texts;
    };
    // The name is title and URL joined by ", ", or the URL alone when the title is empty.
    EXPECT_EQ(rowTexts(QAccessible::Name),
              (std::vector<std::string>{"Alpha, https://a.example/", "https://b.example/",
                                        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D, https://c.example/"}));
    EXPECT_EQ(rowTexts(QAccessible::Description),
              (std::vector<std::string>{"", "Opened 3 times", ""}));

    // A remembered URL is read as itself, described by when it was copied.
    controller.mode = JumpWindowController::Mode::Memory;
    Bookmarks::Mark remembered = mark("", "https://d.example/", {});
    remembered.source = Source::Memory;
    remembered.date = std::chrono::system_clock::from_time_t(1700000000);
    controller.marks = {remembered};
    controller.reloadData();
    EXPECT_EQ(rowTexts(QAccessible::Name), std::vector<std::string>{"https://d.example/"});
    EXPECT_EQ(rowTexts(QAccessible::Description),
              std::vector<std::string>{shortDateFormatter().stringFromDate(*remembered.date)});
}
