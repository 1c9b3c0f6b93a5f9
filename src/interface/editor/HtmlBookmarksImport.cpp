#include "interface/editor/HtmlBookmarksImport.h"

#include "interface/editor/HtmlLineParts.h"
#include "platform/files/FileBuffer.h"
#include "platform/files/FileManager.h"
#include "platform/text/CharsetDetector.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <string_view>
#include <thread>
#include <vector>

namespace {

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

std::optional<QString> HtmlBookmarksImport::linesFromFile(const std::string& path) {
    auto parts = partsFromFile(path);
    if (!parts)
        return std::nullopt;
    return joined(allParts(*parts));
}

QString HtmlBookmarksImport::linesFromUtf8(std::string_view text) {
    HtmlLineParts parts(text, nullptr);
    return joined(allParts(parts));
}
