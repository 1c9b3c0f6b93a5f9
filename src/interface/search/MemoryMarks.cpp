#include "interface/search/MemoryMarks.h"

#include "platform/text/ByteSearch.h"
#include "platform/text/Text.h"

#include <cstring>

MemoryMarks& MemoryMarks::operator=(std::vector<Mark> list) {
    clear();
    folded.reserve(list.size() * 64);
    starts.reserve(list.size() + 1);
    simple.reserve(list.size());
    auto all = std::make_shared<std::vector<Mark>>();
    all->reserve(list.size());
    marks = all;
    for (Mark& mark : list) {
        all->push_back(std::move(mark));
        foldLast();
    }
    return *this;
}

void MemoryMarks::clear() {
    marks = std::make_shared<std::vector<Mark>>();
    folded.clear();
    starts.assign(1, 0);
    simple.clear();
}

void MemoryMarks::push_back(Mark mark) {
    // Rows handed out keep the list they were found in.
    if (marks.use_count() > 1)
        marks = std::make_shared<std::vector<Mark>>(*marks);
    marks->push_back(std::move(mark));
    foldLast();
}

void MemoryMarks::foldLast() {
    const std::string lowered = Text::lower(marks->back().url);
    simple.push_back(Text::isAscii(lowered) && lowered.find('\0') == std::string::npos &&
                     lowered.find("\r\n") == std::string::npos);
    folded += lowered;
    folded += '\0';
    starts.push_back(folded.size());
}

MarkRows MemoryMarks::all() const {
    std::vector<std::uint32_t> picked(marks->size());
    for (std::size_t i = 0; i < picked.size(); ++i)
        picked[i] = static_cast<std::uint32_t>(i);
    return MarkRows(marks, std::move(picked));
}

MarkRows MemoryMarks::filter(const std::string& query, bool fuzzy) const {
    const std::string wanted = Text::lower(query);
    return MarkRows(marks, fuzzy ? keptFuzzy(wanted) : keptSubstring(wanted));
}

std::vector<std::uint32_t> MemoryMarks::keptSubstring(const std::string& wanted) const {
    // For a simple URL the rule (the decomposed query at character
    // boundaries of the decomposed URL) is a byte search for the decomposed
    // query, which can only be found when it is ASCII. Other URLs take the
    // rule itself.
    const std::string needle = Text::nfd(wanted);
    const bool searchable =
        !needle.empty() && Text::isAscii(needle) && needle.find('\0') == std::string::npos;
    auto find = [&](std::size_t from) {
        return searchable ? ByteSearch::find(folded, needle, from) : std::string::npos;
    };
    std::vector<std::uint32_t> kept;
    std::size_t hit = find(0);
    for (std::size_t i = 0; i < marks->size(); ++i) {
        if (!simple[i]) {
            if (Text::contains(foldedUrl(i), wanted))
                kept.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        if (hit == std::string::npos)
            continue;
        if (hit < starts[i])
            hit = find(starts[i]);
        if (hit != std::string::npos && hit + needle.size() < starts[i + 1])
            kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
}

std::vector<std::uint32_t> MemoryMarks::keptFuzzy(const std::string& wanted) const {
    // In a simple URL every byte is a character, and a character of the
    // query equals one of its characters exactly when the query character
    // decomposes to that one byte. So the rule is a walk of byte searches
    // for those bytes, and no URL matches when a query character has none.
    std::string bytes;
    bool walkable = true;
    for (const std::string& c : Text::characters(wanted)) {
        const std::string decomposed = Text::nfd(c);
        if (decomposed.size() != 1 || static_cast<unsigned char>(decomposed[0]) >= 0x80)
            walkable = false;
        else
            bytes += decomposed;
    }
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < marks->size(); ++i) {
        const std::string_view url = foldedUrl(i);
        bool keep;
        if (wanted.empty()) {
            keep = true;
        } else if (!simple[i]) {
            keep = Bookmarks::fuzzyMatch(wanted, url);
        } else if (!walkable) {
            keep = false;
        } else {
            const char* at = url.data();
            const char* end = url.data() + url.size();
            keep = true;
            for (char c : bytes) {
                at = static_cast<const char*>(
                    std::memchr(at, c, static_cast<std::size_t>(end - at)));
                if (!at) {
                    keep = false;
                    break;
                }
                ++at;
            }
        }
        if (keep)
            kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
}
