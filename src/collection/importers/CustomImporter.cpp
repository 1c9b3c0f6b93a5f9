#include "collection/importers/CustomImporter.h"

#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "platform/text/Text.h"

void CustomImporter::getBookmarks(Completion completion) {
    readOnPool(
        [path = Constants::customBookmarksFileURL()]() -> std::optional<Marks> {
            return parse(DataHelper::readCustomBookmarksFile(path));
        },
        std::move(completion));
}

BookmarksImporter::Marks CustomImporter::parse(std::string_view text) {
    Marks marks;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            continue;
        Mark mark;
        mark.title = std::string(line.substr(0, comma));
        mark.source = Mark::Source::Custom;
        // Each piece after a comma is trimmed on its own, so a comma inside
        // the URL drops out with the white space around it.
        std::size_t pieceStart = comma + 1;
        while (true) {
            std::size_t pieceEnd = line.find(',', pieceStart);
            if (pieceEnd == std::string_view::npos)
                pieceEnd = line.size();
            mark.url += Text::trimmed(line.substr(pieceStart, pieceEnd - pieceStart));
            if (pieceEnd == line.size())
                break;
            pieceStart = pieceEnd + 1;
        }
        marks.push_back(std::move(mark));
    }
    return marks;
}
