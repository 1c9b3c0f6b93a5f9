#include "interface/editor/HtmlBookmarksImport.h"

#include "platform/files/FileManager.h"
#include "platform/text/CharsetDetector.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

const QRegularExpression::PatternOptions patternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// The first match of pattern in line, group 1; nullopt when it does not match.
// The patterns are literals joined by lazy "any characters": they match
// exactly when the literals occur in this order, and the search is only run
// then. A long line that lacks one would otherwise cost a backtracking search
// from every position; with all present the first attempt matches.
std::optional<QString> firstGroup(const QRegularExpression& pattern, QStringView line,
                                  std::initializer_list<QStringView> literals) {
    qsizetype from = 0;
    for (QStringView literal : literals) {
        const qsizetype at = line.indexOf(literal, from, Qt::CaseInsensitive);
        if (at < 0)
            return std::nullopt;
        from = at + literal.size();
    }
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace

std::optional<QString> HtmlBookmarksImport::linesFromFile(const std::string& path) {
    std::string bytes;
    // The user picked this file: a link to it is followed.
    if (FileManager::readRegularFile(path, bytes, maximumFileSize) != 0)
        return std::nullopt;
    auto text = CharsetDetector::decode(bytes);
    if (!text)
        return std::nullopt;
    bytes.clear();
    bytes.shrink_to_fit();
    return linesFromText(QString::fromStdString(*text));
}

QString HtmlBookmarksImport::linesFromText(QStringView text) {
    static const QRegularExpression urlPattern(QStringLiteral("href=\"(.*?)\""), patternOptions);
    static const QRegularExpression titlePattern(QStringLiteral("<a.*?>(.*?)</a>"), patternOptions);
    QString result;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;

        // Upper and lower case of these letters are ASCII only, so comparing
        // without case is the same as searching the lower-cased line.
        if (!line.contains(u"<dt>", Qt::CaseInsensitive) ||
            !line.contains(u"href", Qt::CaseInsensitive))
            continue;
        auto url = firstGroup(urlPattern, line, {u"href=\"", u"\""});
        if (!url)
            continue;
        const QString trimmedUrl = url->trimmed();
        if (trimmedUrl.startsWith(u"javascript:"))
            continue;
        auto title = firstGroup(titlePattern, line, {u"<a", u">", u"</a>"});
        if (!title)
            continue;
        // A comma would end the title early in a custom line.
        result += title->replace(u',', u' ').trimmed();
        result += u',';
        result += trimmedUrl;
        result += u'\n';
    }
    return result;
}
