#include "collection/importers/HookImporter.h"

#include "platform/text/Text.h"

#include <vector>

namespace {

const std::string_view listSeparator = "[[===]]";
const std::string_view itemSeparator = "(((===)))";

// Every piece between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

} // namespace

const char* const HookImporter::scriptSource =
    "    tell application \"Hook\"\n"
    "        set _allBookmarks to {name, address} of every bookmark\n"
    "        set names to item 1 of _allBookmarks\n"
    "        set urls to item 2 of _allBookmarks\n"
    "        \n"
    "        set old_delim to AppleScript's text item delimiters\n"
    "        set AppleScript's text item delimiters to \"(((===)))\"\n"
    "        \n"
    "        set combinedNames to names as text\n"
    "        set combinedURLs to urls as text\n"
    "        \n"
    "        set finalOut to combinedNames & \"[[===]]\" & combinedURLs\n"
    "        \n"
    "        set AppleScript's text item delimiters to old_delim\n"
    "        \n"
    "        finalOut\n"
    "    end tell";

namespace {

std::unique_ptr<AppleScript> compiledScript() {
    auto script = AppleScript::make(HookImporter::scriptSource);
    if (script)
        script->compile();
    return script;
}

} // namespace

AppleScript* HookImporter::scriptGetBookmarks() {
    if (!script)
        script = compiledScript();
    return script.get();
}

void HookImporter::getBookmarks(Completion completion) {
    // The worker compiles a script of its own: what it touches is its own.
    readOnPool([]() -> std::optional<Marks> { return askHook(); }, std::move(completion));
}

BookmarksImporter::Marks HookImporter::askHook() {
    auto hook = compiledScript();
    if (!hook)
        return {};
    auto answer = hook->execute();
    if (!answer)
        return {};
    return marksFromAnswer(*answer);
}

BookmarksImporter::Marks HookImporter::marksFromAnswer(std::string_view answer) {
    std::string text = Text::trimmed(answer);
    auto lists = split(text, listSeparator);
    if (lists.size() != 2)
        return {};
    auto names = split(lists[0], itemSeparator);
    auto urls = split(lists[1], itemSeparator);
    if (names.size() != urls.size())
        return {};
    Marks marks;
    marks.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Mark mark;
        mark.title = Text::trimmed(names[i]);
        mark.url = Text::trimmed(urls[i]);
        mark.source = Mark::Source::Hook;
        marks.push_back(std::move(mark));
    }
    return marks;
}
