// Turning a browser's HTML bookmarks export into custom bookmark lines.
#include "interface/editor/HtmlBookmarksImport.h"
#include "interface/editor/HtmlLineParts.h"
#include "platform/text/Text.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// The rules written the plain way, on the decoded text with regular
// expressions: the reader of the bytes must agree with them.
const QRegularExpression::PatternOptions patternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// Where needle (lower-case ASCII) first occurs in text at or after from, in
// any letter case; -1 when nowhere. No character beyond ASCII has these
// letters as its lower or folded case (unlike K and S), so this finds what a
// case-insensitive search finds, and what a search of the lower-cased text finds.
qsizetype indexOfAscii(QStringView text, QStringView needle, qsizetype from = 0) {
    const char16_t first = needle.front().unicode();
    const qsizetype last = text.size() - needle.size();
    const char16_t* chars = text.utf16();
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    for (qsizetype i = from; i <= last; ++i) {
        if (lower(chars[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < needle.size() && lower(chars[i + k]) == needle[k].unicode())
            ++k;
        if (k == needle.size())
            return i;
    }
    return -1;
}

// The first match of pattern in line, group 1; nullopt when it does not match.
// The patterns are literals joined by lazy "any characters": they match
// exactly when the literals occur in this order, and the search is only run
// then. A long line that lacks one would otherwise cost a backtracking search
// from every position; with all present the first attempt matches.
std::optional<QRegularExpressionMatch> firstMatch(const QRegularExpression& pattern,
                                                  QStringView line,
                                                  std::initializer_list<QStringView> literals) {
    qsizetype from = 0;
    for (QStringView literal : literals) {
        const qsizetype at = indexOfAscii(line, literal, from);
        if (at < 0)
            return std::nullopt;
        from = at + literal.size();
    }
    QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match;
}

// A compiled pattern, ready before any thread uses it.
QRegularExpression compiled(const char16_t* pattern) {
    QRegularExpression expression(QString::fromUtf16(pattern), patternOptions);
    expression.optimize();
    return expression;
}

// Appends to result the custom line that line makes, if it makes one.
void appendLine(QStringView line, QString& result) {
    static const QRegularExpression urlPattern = compiled(u"href=\"(.*?)\"");
    static const QRegularExpression titlePattern = compiled(u"<a.*?>(.*?)</a>");
    if (indexOfAscii(line, u"<dt>") < 0 || indexOfAscii(line, u"href") < 0)
        return;
    const auto urlMatch = firstMatch(urlPattern, line, {u"href=\"", u"\""});
    if (!urlMatch)
        return;
    const QStringView url = urlMatch->capturedView(1).trimmed();
    if (url.startsWith(u"javascript:"))
        return;
    const auto titleMatch = firstMatch(titlePattern, line, {u"<a", u">", u"</a>"});
    if (!titleMatch)
        return;
    // A comma would end the title early in a custom line. Commas become
    // spaces before trimming, so a comma at either end is trimmed away.
    QStringView title = titleMatch->capturedView(1);
    auto isBlank = [](QChar c) { return c == u',' || c.isSpace(); };
    while (!title.isEmpty() && isBlank(title.front()))
        title = title.sliced(1);
    while (!title.isEmpty() && isBlank(title.back()))
        title.chop(1);
    const qsizetype titleStart = result.size();
    result += title;
    std::replace(result.begin() + titleStart, result.end(), QChar(u','), QChar(u' '));
    result += u',';
    result += url;
    result += u'\n';
}

// The custom lines of every line of text (split at "\n" and nowhere else).
void appendLines(QStringView text, QString& result) {
    const auto size = text.size();
    qsizetype start = 0;
    while (start <= size) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        appendLine(text.sliced(start, end - start), result);
        start = end + 1;
    }
}

QString linesFromText(QStringView text) {
    QString lines;
    appendLines(text, lines);
    return lines;
}

// The lines made from html, which both readers (UTF-16 and UTF-8) must agree on.
std::string linesOf(const std::string& html) {
    const QString fromText = linesFromText(QString::fromStdString(html));
    EXPECT_EQ(HtmlBookmarksImport::linesFromUtf8(html), fromText);
    return fromText.toStdString();
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

TEST(HtmlBookmarksImport, EachLineFollowsTheRules) {
    struct Case {
        const char* why;
        std::string line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a bookmark", R"x(    <DT><A HREF="https://a.example/" ADD_DATE="1">Alpha</A>)x",
         "Alpha,https://a.example/\n"},
        {"lower-case tags", R"x(<dt><a href="https://a.example/">alpha</a>)x",
         "alpha,https://a.example/\n"},
        {"a comma in the title becomes a space; the URL keeps its commas",
         R"x(<DT><A HREF="https://n.example/?t=a,b">Tom, Jerry,and co</A>)x",
         "Tom  Jerry and co,https://n.example/?t=a,b\n"},
        {"a folder heading", R"x(<DT><H3 ADD_DATE="1">Folder</H3>)x", ""},
        {"no <DT>", R"x(<A HREF="https://a.example/">Alpha</A>)x", ""},
        {"a bookmarklet", R"x(<DT><A HREF="javascript:alert(1)">Script</A>)x", ""},
        {"a bookmarklet after white space", R"x(<DT><A HREF="  javascript:alert(1)">Script</A>)x",
         ""},
        {"javascript: in other letter case is a URL like any",
         R"x(<DT><A HREF="JavaScript:alert(1)">Script</A>)x", "Script,JavaScript:alert(1)\n"},
        {"single quotes", R"x(<DT><A HREF='https://q.example/'>Q</A>)x", ""},
        {"no quotes", R"x(<DT><A HREF=https://q.example/>Q</A>)x", ""},
        {"an anchor that closes on the next line",
         "<DT><A HREF=\"https://n.example/\">Next\nline</A>", ""},
        {"empty anchor text", R"x(<DT><A HREF="https://e.example/"></A>)x",
         ",https://e.example/\n"},
        {"two anchors: the first href and the first anchor's text",
         R"x(<DT><A HREF="https://1.example/">One</A> <A HREF="https://2.example/">Two</A>)x",
         "One,https://1.example/\n"},
        {"trimmed at both ends, no-break and wide spaces too",
         "<DT><A HREF=\" https://t.example/\t\">\u00a0 Title \u3000</A>",
         "Title,https://t.example/\n"},
        {"a zero-width no-break space starting the title or the URL stays",
         "<DT><A HREF=\"\uFEFFhttps://z.example/\">\uFEFFZero</A>",
         "\uFEFFZero,\uFEFFhttps://z.example/\n"},
        {"references and tags in the title stay as written",
         R"x(<DT><A HREF="https://h.example/?a=1&amp;b">Tom &amp; Jerry <b>&lt;3</b></A>)x",
         "Tom &amp; Jerry <b>&lt;3</b>,https://h.example/?a=1&amp;b\n"},
        {"an href inside a DD line", R"x(<DD>See <A HREF="https://d.example/">d</A>)x", ""},
        {"CR LF line ends", "<DT><A HREF=\"https://c.example/\">C</A>\r\n",
         "C,https://c.example/\n"},
        {"lines joined by CR alone are one line: only its first bookmark",
         "<DT><A HREF=\"https://1.example/\">One</A>\r<DT><A HREF=\"https://2.example/\">Two</A>\r",
         "One,https://1.example/\n"},
        {"an opening without its closing further on",
         "<DT><a</a>" + std::string(200000, '>') + " href=\"x\"", ""},
        {"an href value that never closes",
         "<DT><A HREF=\"https://x" + std::string(200000, ' ') + "href=\"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.line), c.expected) << c.why;
}

TEST(HtmlBookmarksImport, BrowserExportsGiveOneLinePerBookmarkWhateverTheLineEnds) {
    const std::string chrome =
        TestSupport::readFile(TestSupport::fixture("html/chrome_export.html"));
    ASSERT_NE(chrome.find("\r\n"), std::string::npos);
    const std::string lines = Text::nfc(linesOf(chrome));
    const std::vector<std::string> expected = {
        "Inbox (3) – Fastmail,https://app.fastmail.com/mail/Inbox/?u=5c1a2b3c",
        "Compiler Explorer &lt;godbolt&gt;,https://godbolt.org/z/Kq7b9xTnE",
        ",https://example.org/untitled",
        "Crème brûlée (classic  4 servings)  no torch needed,"
        "https://cooking.example.fr/recettes/creme-brulee?portions=4&unit=metric",
        "Tom &quot;the tank&quot; O&#39;Brien – interview  part 2,"
        "https://news.example.com/2024/03/01/interview?ref=rss,email&tags=a,b,c",
        "Steuer 2024.pdf,file:///home/alex/Documents/Steuer%202024.pdf",
        "Rust repo (phone),https://github.com/rust-lang/rust",
    };
    for (const auto& line : expected)
        EXPECT_NE(lines.find(line + "\n"), std::string::npos) << line;
    EXPECT_EQ(lines.find("javascript:"), std::string::npos);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 16);

    // The same export with LF alone gives the same lines; with CR alone it is
    // one line, which gives its first bookmark.
    EXPECT_EQ(Text::nfc(linesOf(replaceAll(chrome, "\r\n", "\n"))), lines);
    EXPECT_EQ(Text::nfc(linesOf(replaceAll(chrome, "\r\n", "\r"))),
              "Inbox (3) – Fastmail,https://app.fastmail.com/mail/Inbox/?u=5c1a2b3c\n");

    const std::string firefox =
        TestSupport::readFile(TestSupport::fixture("html/firefox_export.html"));
    const std::string firefoxLines = Text::nfc(linesOf(firefox));
    EXPECT_EQ(firefoxLines.substr(0, firefoxLines.find('\n', firefoxLines.find('\n') + 1) + 1),
              "Get Help,https://support.mozilla.org/products/firefox\n"
              "Wikipedia search,https://en.wikipedia.org/wiki/Special:Search?search=%s\n");
    EXPECT_NE(firefoxLines.find("Quotes in the URL,https://q.example.org/?say=%22hi%22\n"),
              std::string::npos);
}

TEST(HtmlBookmarksImport, ReadsExportsInWindows1252WithTheirAccents) {
    const std::string expected = "Café Crème – Carte du jour,https://cafe.example.fr/carte\n"
                                 "Rezepte für Spätzle,https://kochen.example.de/spätzle\n"
                                 "Prix en €  taxes comprises,https://boutique.example.fr/prix\n"
                                 "L’été à Paris — guide,https://guide.example.fr/été\n"
                                 "Señor Müller’s Bücherstube,https://buecher.example.de/\n";
    for (const char* name :
         {"html/windows1252_declared.html", "html/windows1252_undeclared.html"}) {
        auto lines = HtmlBookmarksImport::linesFromFile(TestSupport::fixture(name));
        ASSERT_TRUE(lines) << name;
        EXPECT_EQ(lines->toStdString(), expected) << name;
    }
}

TEST_F(SandboxTest, FilesThatCannotBeReadGiveNothing) {
    EXPECT_FALSE(HtmlBookmarksImport::linesFromFile(root + "/missing.html"));
    EXPECT_FALSE(HtmlBookmarksImport::linesFromFile(root));
    const std::string fifo = root + "/fifo.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(HtmlBookmarksImport::linesFromFile(fifo)); // returns at once, no writer needed
    // A readable file without bookmarks gives no lines, which is not nothing.
    TestSupport::writeFile(root + "/empty.html", "<html><body>No bookmarks</body></html>");
    auto lines = HtmlBookmarksImport::linesFromFile(root + "/empty.html");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->isEmpty());
}

TEST_F(SandboxTest, LargeExportsKeepEveryLineInOrder) {
    // Large enough to be converted in parts side by side.
    std::string html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DL><p>\r\n";
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        html += "    <DT><A HREF=\"https://site.example/page/" + n +
                "\" ADD_DATE=\"1663143600\">Bookmark number " + n + ", café</A>\r\n";
        if (i % 100 == 0)
            html += "    <DT><H3>Folder " + n + "</H3>\r\n";
        expected += "Bookmark number " + n + "  café,https://site.example/page/" + n + "\n";
    }
    ASSERT_GT(html.size(), 4u << 20);
    EXPECT_EQ(linesOf(html), expected);
    // From a file the parts are handed over apart, in order.
    const std::string path = root + "/large.html";
    TestSupport::writeFile(path, html);
    auto parts = HtmlBookmarksImport::partsFromFile(path);
    ASSERT_TRUE(parts);
    EXPECT_GT(parts->count(), 1u);
    QString joined;
    while (auto part = parts->next())
        joined += *part;
    EXPECT_EQ(joined.toStdString(), expected);
}

TEST_F(SandboxTest, LargeExportsInOtherEncodingsAreDecodedFirst) {
    // Large enough to be mapped rather than read: bytes that are not plain
    // UTF-8 (a byte-order mark, Windows-1252) go through the decoder whole.
    std::string head =
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\n";
    std::string latin = head, marked = "\xEF\xBB\xBF" + head, expected;
    for (int i = 0; i < 80000; ++i) {
        const std::string n = std::to_string(i);
        latin +=
            "<DT><A HREF=\"https://caf\xE9.example/" + n + "\">Caf\xE9 Cr\xE8me " + n + "</A>\n";
        marked += "<DT><A HREF=\"https://caf\xC3\xA9.example/" + n +
                  "\">Caf\xC3\xA9 Cr\xC3\xA8me " + n + "</A>\n";
        expected += "Café Crème " + n + ",https://café.example/" + n + "\n";
    }
    ASSERT_GT(latin.size(), 4u << 20);
    for (const auto& [name, bytes] : {std::pair{"latin.html", latin}, {"marked.html", marked}}) {
        const std::string path = root + "/" + name;
        TestSupport::writeFile(path, bytes);
        auto lines = HtmlBookmarksImport::linesFromFile(path);
        ASSERT_TRUE(lines) << name;
        EXPECT_EQ(lines->toStdString(), expected) << name;
    }
}

TEST_F(SandboxTest, AConversionLeftUnfinishedStopsCleanly) {
    std::string html;
    for (int i = 0; i < 100000; ++i)
        html += "<DT><A HREF=\"https://s.example/" + std::to_string(i) + "\">Page</A>\n";
    const std::string path = root + "/large.html";
    TestSupport::writeFile(path, html);
    for (int taken = 0; taken < 3; ++taken) {
        auto parts = HtmlBookmarksImport::partsFromFile(path);
        ASSERT_TRUE(parts);
        ASSERT_GT(parts->count(), 2u);
        for (int i = 0; i < taken; ++i) {
            auto part = parts->next();
            ASSERT_TRUE(part);
            EXPECT_TRUE(part->startsWith(i == 0 ? "Page,https://s.example/0\n" : "Page,"));
        }
        // Destroyed here with parts still being converted or never taken.
    }
}
