// A browser's HTML bookmarks export: any bytes the chosen file can hold.
#include "interface/editor/HtmlBookmarksImport.h"
#include "platform/text/CharsetDetector.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto text = CharsetDetector::decode(bytes);
    if (!text)
        return 0;
    const QString lines = HtmlBookmarksImport::linesFromUtf8(*text);
    // Both readers agree; every made line ends in a line feed and holds one.
    if (lines != HtmlBookmarksImport::linesFromText(QString::fromStdString(*text)))
        __builtin_trap();
    if (!lines.isEmpty() && !lines.endsWith(u'\n'))
        __builtin_trap();
    if (lines.count(u'\n') > QString::fromStdString(*text).count(u'\n') + 1)
        __builtin_trap();
    return 0;
}
