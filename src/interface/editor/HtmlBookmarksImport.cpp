#include "interface/editor/HtmlBookmarksImport.h"

#include "platform/files/FileManager.h"
#include "platform/text/CharsetDetector.h"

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

// The text as UTF-16 or as UTF-8; lines of UTF-8 are converted one by one, so
// a large file never needs a second, UTF-16 copy of itself.
qsizetype findLineFeed(QStringView text, qsizetype from) {
    return text.indexOf(u'\n', from);
}
qsizetype findLineFeed(std::string_view text, qsizetype from) {
    const std::size_t at = text.find('\n', static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}
QStringView slice(QStringView text, qsizetype from, qsizetype size) {
    return text.sliced(from, size);
}
std::string_view slice(std::string_view text, qsizetype from, qsizetype size) {
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(size));
}
void appendLine(std::string_view line, QString& result) {
    // Only lines with both markers can make one; the check is ASCII, so it
    // holds for the bytes as for the characters.
    const QLatin1StringView bytes(line.data(), static_cast<qsizetype>(line.size()));
    if (!bytes.contains(QLatin1StringView("<dt>"), Qt::CaseInsensitive) ||
        !bytes.contains(QLatin1StringView("href"), Qt::CaseInsensitive))
        return;
    appendLine(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), result);
}

// The custom lines of every line of text (split at "\n" and nowhere else).
template <typename View> void appendLines(View text, QString& result) {
    const auto size = static_cast<qsizetype>(text.size());
    qsizetype start = 0;
    while (start <= size) {
        qsizetype end = findLineFeed(text, start);
        if (end < 0)
            end = size;
        appendLine(slice(text, start, end - start), result);
        start = end + 1;
    }
}

// Lines are independent of each other: a large export is cut at line feeds
// into a few parts that are converted side by side. The parts stay apart:
// joining them would copy the whole list once more before it is shown.
template <typename View> std::vector<QString> partsOf(View text) {
    constexpr qsizetype partSize = 1 << 20;
    const auto size = static_cast<qsizetype>(text.size());
    const auto cores = static_cast<qsizetype>(std::max(1u, std::thread::hardware_concurrency()));
    const qsizetype parts =
        std::clamp<qsizetype>(size / partSize, 1, std::min<qsizetype>(cores, 4));
    std::vector<View> pieces;
    qsizetype from = 0;
    for (qsizetype i = 1; i < parts; ++i) {
        const qsizetype cut = findLineFeed(text, std::max(from, size * i / parts));
        if (cut < 0)
            break;
        pieces.push_back(slice(text, from, cut - from));
        from = cut + 1;
    }
    pieces.push_back(slice(text, from, size - from));

    std::vector<QString> results(pieces.size());
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < pieces.size(); ++i)
        helpers.emplace_back([&, i] { appendLines(pieces[i], results[i]); });
    appendLines(pieces[0], results[0]);
    for (auto& helper : helpers)
        helper.join();
    return results;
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

} // namespace

std::optional<std::vector<QString>>
HtmlBookmarksImport::linePartsFromFile(const std::string& path) {
    std::string bytes;
    // The user picked this file: a link to it is followed.
    if (FileManager::readRegularFile(path, bytes, maximumFileSize) != 0)
        return std::nullopt;
    auto text = CharsetDetector::decode(std::move(bytes));
    if (!text)
        return std::nullopt;
    return partsOf(std::string_view(*text));
}

std::optional<QString> HtmlBookmarksImport::linesFromFile(const std::string& path) {
    auto parts = linePartsFromFile(path);
    if (!parts)
        return std::nullopt;
    return joined(*parts);
}

QString HtmlBookmarksImport::linesFromUtf8(std::string_view text) {
    return joined(partsOf(text));
}

QString HtmlBookmarksImport::linesFromText(QStringView text) {
    return joined(partsOf(text));
}
