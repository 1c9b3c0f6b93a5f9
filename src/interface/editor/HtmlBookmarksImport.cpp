#include "interface/editor/HtmlBookmarksImport.h"

#include "interface/editor/HtmlLineParts.h"
#include "platform/files/FileBuffer.h"
#include "platform/files/FileManager.h"
#include "platform/text/CharsetDetector.h"
#include "platform/text/Text.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

namespace {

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

std::vector<QString> allParts(HtmlLineParts& parts) {
    std::vector<QString> all;
    all.reserve(parts.count());
    while (auto part = parts.next())
        all.push_back(std::move(*part));
    return all;
}

QString joined(const std::vector<QString>& parts) {
    if (parts.size() == 1)
        return parts[0];
    qsizetype total = 0;
    for (const QString& part : parts)
        total += part.size();
    QString text;
    text.reserve(total);
    for (const QString& part : parts)
        text += part;
    return text;
}

// Whether bytes are UTF-8 as they stand: valid, without a byte-order mark.
// Line feeds never fall inside a character, so the parts between them are
// checked side by side.
bool isPlainUtf8(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return false;
    constexpr std::size_t sliceSize = 4u << 20;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t slices =
        std::clamp<std::size_t>(bytes.size() / sliceSize, 1, std::min(cores, 4u));
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t i = 1; i < slices; ++i) {
        const std::size_t cut = bytes.find('\n', std::max(from, bytes.size() * i / slices));
        if (cut == std::string_view::npos)
            break;
        pieces.push_back(bytes.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(bytes.substr(from));
    std::vector<char> valid(pieces.size(), 0);
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < pieces.size(); ++i)
        helpers.emplace_back([&, i] { valid[i] = Text::isValidUtf8(pieces[i]); });
    valid[0] = Text::isValidUtf8(pieces[0]);
    for (auto& helper : helpers)
        helper.join();
    return std::all_of(valid.begin(), valid.end(), [](char v) { return v != 0; });
}

} // namespace

std::unique_ptr<HtmlLineParts> HtmlBookmarksImport::partsFromFile(const std::string& path) {
    // The user picked this file: a link to it is followed. A large file is
    // mapped where the system holds its pages; its bytes are converted where
    // they lie when they are UTF-8 already.
    std::shared_ptr<const FileBuffer> mapped = FileBuffer::read(path, maximumFileSize, 0);
    if (mapped && isPlainUtf8(mapped->bytes()))
        return std::make_unique<HtmlLineParts>(mapped->bytes(), mapped);
    std::string bytes;
    if (mapped)
        bytes.assign(mapped->bytes());
    else if (FileManager::readRegularFile(path, bytes, maximumFileSize) != 0)
        return nullptr;
    mapped.reset();
    auto text = CharsetDetector::decode(std::move(bytes));
    if (!text)
        return nullptr;
    auto decoded = std::make_shared<const std::string>(std::move(*text));
    return std::make_unique<HtmlLineParts>(*decoded, decoded);
}

std::optional<std::vector<QString>>
HtmlBookmarksImport::linePartsFromFile(const std::string& path) {
    auto parts = partsFromFile(path);
    if (!parts)
        return std::nullopt;
    return allParts(*parts);
}

std::optional<QString> HtmlBookmarksImport::linesFromFile(const std::string& path) {
    auto parts = linePartsFromFile(path);
    if (!parts)
        return std::nullopt;
    return joined(*parts);
}

QString HtmlBookmarksImport::linesFromUtf8(std::string_view text) {
    HtmlLineParts parts(text, nullptr);
    return joined(allParts(parts));
}

QString HtmlBookmarksImport::linesFromText(QStringView text) {
    QString lines;
    appendLines(text, lines);
    return lines;
}
