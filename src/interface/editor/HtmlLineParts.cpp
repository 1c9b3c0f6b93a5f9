#include "interface/editor/HtmlLineParts.h"

#include <QChar>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// The first part is small, so that its lines can go into the document while
// the rest are still being converted; the others are large enough that handing them over
// costs nothing worth counting.
constexpr std::size_t firstPartSize = 64 * 1024;
constexpr std::size_t partSize = 1024 * 1024;
constexpr unsigned maximumThreads = 4;

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// Where needle (lower-case ASCII) first occurs in [from, end) in any letter
// case; nullptr when nowhere. Bytes of characters beyond ASCII are never
// ASCII, and no character beyond ASCII folds to the letters searched for, so
// this finds what a case-insensitive search of the decoded text finds.
const char* findFolded(const char* from, const char* end, std::string_view needle) {
    const auto n = static_cast<std::ptrdiff_t>(needle.size());
    if (end - from < n)
        return nullptr;
    const char* last = end - n;
    const char first = needle.front();
    const bool letter = first >= 'a' && first <= 'z';
    for (const char* p = from; p <= last; ++p) {
        if (letter) {
            if (lowerAscii(*p) != first)
                continue;
        } else {
            p = static_cast<const char*>(
                std::memchr(p, first, static_cast<std::size_t>(last - p + 1)));
            if (!p)
                return nullptr;
        }
        std::ptrdiff_t k = 1;
        while (k < n && lowerAscii(p[k]) == needle[static_cast<std::size_t>(k)])
            ++k;
        if (k == n)
            return p;
    }
    return nullptr;
}

const char* findByte(const char* from, const char* end, char c) {
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

// Writes the custom lines into a buffer sized for the text, written through a
// pointer and cut to what was written at the end: no temporary per line.
class LineWriter {
public:
    LineWriter(QString& out, std::size_t expected) : result(out), start(out.size()) {
        result.resize(start + static_cast<qsizetype>(expected) + 16);
        at = start;
    }
    ~LineWriter() { result.resize(at); }

    // The line's title [t0, t1) and URL [u0, u1), in bytes: "title,URL\n"
    // with both trimmed and the title's commas made spaces; nothing for a
    // URL that starts with "javascript:".
    void add(std::string_view title, std::string_view url) {
        makeRoom(title.size() + url.size() + 8);
        QChar* chars = result.data();
        const qsizetype lineStart = at;
        const qsizetype titleEnd = trimmedAt(lineStart, decode(chars + lineStart, title), true);
        chars[titleEnd] = u',';
        const qsizetype urlStart = titleEnd + 1;
        const qsizetype urlEnd = trimmedAt(urlStart, decode(chars + urlStart, url), false);
        const QStringView trimmedUrl(chars + urlStart, urlEnd - urlStart);
        if (trimmedUrl.startsWith(u"javascript:"))
            return;
        std::replace(chars + lineStart, chars + titleEnd, QChar(u','), QChar(u' '));
        chars[urlEnd] = u'\n';
        at = urlEnd + 1;
    }

private:
    void makeRoom(std::size_t chars) {
        const qsizetype needed = at + static_cast<qsizetype>(chars);
        if (needed > result.size())
            result.resize(std::max(needed, result.size() * 2));
    }
    qsizetype decode(QChar* out, std::string_view bytes) {
        return decoder.appendToBuffer(
                   out, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))) -
               out;
    }
    // Trims the length characters written at from (also commas when
    // commasToo) and moves what is left to from; gives where it ends.
    qsizetype trimmedAt(qsizetype from, qsizetype length, bool commasToo) {
        QChar* chars = result.data() + from;
        auto blank = [commasToo](QChar c) { return (commasToo && c == u',') || c.isSpace(); };
        qsizetype first = 0;
        qsizetype end = length;
        while (first < end && blank(chars[first]))
            ++first;
        while (end > first && blank(chars[end - 1]))
            --end;
        if (first > 0)
            std::memmove(chars, chars + first,
                         static_cast<std::size_t>(end - first) * sizeof(QChar));
        return from + (end - first);
    }

    QString& result;
    qsizetype start;
    qsizetype at;
    // Each piece on its own, and a U+FEFF that starts one is a character of
    // it, not a byte-order mark to drop.
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom};
};

// The line's custom line, if it makes one: it holds "<dt>", an href="..."
// and an <a ...>title</a>, in any letter case; the first href's value and
// the first anchor's text.
void convertLine(const char* line, const char* end, LineWriter& writer) {
    if (!findFolded(line, end, "<dt>"))
        return;
    const char* href = findFolded(line, end, "href=\"");
    if (!href)
        return;
    const char* urlStart = href + 6;
    const char* urlEnd = findByte(urlStart, end, '"');
    if (!urlEnd)
        return;
    const char* anchor = findFolded(line, end, "<a");
    if (!anchor)
        return;
    const char* opened = findByte(anchor + 2, end, '>');
    if (!opened)
        return;
    const char* titleStart = opened + 1;
    const char* titleEnd = findFolded(titleStart, end, "</a>");
    if (!titleEnd)
        return;
    writer.add(std::string_view(titleStart, static_cast<std::size_t>(titleEnd - titleStart)),
               std::string_view(urlStart, static_cast<std::size_t>(urlEnd - urlStart)));
}

} // namespace

void HtmlLineParts::convert(std::string_view text, QString& result) {
    LineWriter writer(result, text.size());
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* lineEnd = findByte(at, end, '\n');
        if (!lineEnd)
            lineEnd = end;
        convertLine(at, lineEnd, writer);
        at = lineEnd + 1;
    }
}

HtmlLineParts::HtmlLineParts(std::string_view text, std::shared_ptr<const void> keep)
    : kept(std::move(keep)), bytes(text.size()) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t size = pieces.empty() ? firstPartSize : partSize;
        std::size_t cut = text.size();
        if (text.size() - from > size) {
            const std::size_t lineFeed = text.find('\n', from + size);
            if (lineFeed != std::string_view::npos)
                cut = lineFeed + 1;
        }
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    done.resize(pieces.size());
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const auto helpers = std::min<std::size_t>({cores - 1, maximumThreads, pieces.size()});
    for (std::size_t i = 0; i < helpers; ++i)
        threads.emplace_back([this] { work(); });
}

HtmlLineParts::~HtmlLineParts() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    for (auto& thread : threads)
        thread.join();
}

void HtmlLineParts::work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            if (stopping || claimed == pieces.size())
                return;
            index = claimed++;
        }
        QString lines;
        convert(pieces[index], lines);
        {
            std::lock_guard lock(mutex);
            done[index] = std::move(lines);
        }
        converted.notify_all();
    }
}

std::optional<QString> HtmlLineParts::next() {
    std::unique_lock lock(mutex);
    if (taken == pieces.size())
        return std::nullopt;
    converted.wait(lock, [this] { return done[taken].has_value(); });
    std::optional<QString> part = std::move(done[taken]);
    done[taken].reset();
    ++taken;
    return part;
}
