#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HtmlLineParts;

// Turns a web browser's HTML bookmarks export into lines of the custom
// bookmarks text, "title,URL\n" each.
class HtmlBookmarksImport {
public:
    // Files larger than this are not read.
    static constexpr std::size_t maximumFileSize = 256u * 1024 * 1024;

    // The lines of the export at path, its encoding detected; nullopt when the
    // file cannot be read (missing, not a regular file, too large).
    static std::optional<QString> linesFromFile(const std::string& path);
    // The same lines, being converted in parts that can be taken, in order, as
    // each is done; nullptr when the file cannot be read.
    static std::unique_ptr<HtmlLineParts> partsFromFile(const std::string& path);

    // The lines made from the export's text in UTF-8. Each line of the text
    // (split at "\n" only) that holds "<dt>" and "href" in any letter case,
    // an href="..." whose value does not start with "javascript:", and an
    // <a ...>title</a> gives "title,URL\n": the first href's value and the
    // first anchor's text, each trimmed, commas in the title made spaces.
    static QString linesFromUtf8(std::string_view text);
};
