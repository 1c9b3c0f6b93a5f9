#include "collection/index/MarkMatcher.h"

#include "platform/text/ByteSearch.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstring>

using Field = MarkIndex::Field;

MarkMatcher::MarkMatcher(std::string_view query, bool fuzzyMatch, std::int64_t fieldChoice)
    : fuzzy(fuzzyMatch), fields(fieldChoice) {
    std::string lowered = Text::lower(query);
    needle = Text::nfd(lowered);
    if (fuzzy) {
        for (const std::string& c : Text::characters(lowered)) {
            characters.push_back(Text::nfd(c));
            if (characters.back().size() != 1 || !Text::isAscii(characters.back()))
                singleBytes = false;
        }
    }
}

bool MarkMatcher::matches(const MarkIndex& index, std::uint32_t i, Field field) const {
    return fuzzy ? fuzzyIn(index, i, field) : containsNeedle(index, i, field);
}

bool MarkMatcher::containsNeedle(const MarkIndex& index, std::uint32_t i, Field field) const {
    std::string_view text = index.lowered(i, field);
    if (needle.empty())
        return false;
    if (index.isSimple(i, field))
        return ByteSearch::find(text, needle) != std::string_view::npos;
    // A match has to cover whole characters of the field.
    return Text::containsDecomposed(text, needle, index.characterStarts(i, field));
}

bool MarkMatcher::fuzzyIn(const MarkIndex& index, std::uint32_t i, Field field) const {
    if (characters.empty())
        return true;
    std::string_view text = index.lowered(i, field);
    if (index.isSimple(i, field)) {
        // Every byte is a character: a greedy walk of byte searches.
        if (!singleBytes)
            return false;
        const char* at = text.data();
        const char* end = text.data() + text.size();
        for (const std::string& c : characters) {
            at =
                static_cast<const char*>(std::memchr(at, c[0], static_cast<std::size_t>(end - at)));
            if (!at)
                return false;
            ++at;
        }
        return true;
    }
    // Cheap refusal first: the wanted bytes have to be a byte subsequence.
    {
        std::size_t at = 0;
        for (const std::string& wanted : characters)
            for (char c : wanted) {
                at = text.find(c, at);
                if (at == std::string_view::npos)
                    return false;
                ++at;
            }
    }
    // Then the greedy walk over whole characters: each wanted character is
    // the next one of the text whose decomposed bytes are the same.
    auto starts = index.characterStarts(i, field);
    std::size_t from = 0; // a character start
    for (const std::string& wanted : characters) {
        bool found = false;
        while (!found) {
            std::size_t hit = text.find(wanted, from);
            if (hit == std::string_view::npos)
                return false;
            auto it = std::lower_bound(starts.begin(), starts.end(), hit);
            if (it != starts.end() && *it == hit && it + 1 != starts.end() &&
                *(it + 1) == hit + wanted.size()) {
                from = hit + wanted.size();
                found = true;
            } else {
                // Resume at the next character start after the hit.
                auto next = std::upper_bound(starts.begin(), starts.end(), hit);
                if (next == starts.end())
                    return false;
                from = *next;
            }
        }
    }
    return true;
}

void MarkMatcher::collect(const MarkIndex& index, const SourceSwitches& enabled,
                          std::vector<std::uint32_t>& out) const {
    if (fields < 0 || fields > 2)
        return;
    if (!fuzzy && !needle.empty() && needle.find('\0') == std::string::npos) {
        scanAll(index, enabled, out);
        return;
    }
    for (std::uint32_t i = 0; i < index.size(); ++i) {
        if (!enabled[static_cast<std::size_t>(index.source(i))])
            continue;
        bool keep = fields == 1 ? matches(index, i, Field::Url)
                    : fields == 2
                        ? matches(index, i, Field::Title)
                        : matches(index, i, Field::Title) || matches(index, i, Field::Url);
        if (keep)
            out.push_back(i);
    }
}

void MarkMatcher::scanAll(const MarkIndex& index, const SourceSwitches& enabled,
                          std::vector<std::uint32_t>& out) const {
    // One byte search over every field at once. Fields are kept apart by NUL
    // bytes, which the needle does not hold, so a hit lies inside one field;
    // a byte hit in a field whose bytes are not all characters of their own
    // is then checked by the character rules.
    std::string_view all = index.allLowered();
    std::size_t from = 0;
    std::uint32_t i = 0;
    while (true) {
        std::size_t at = ByteSearch::find(all, needle, from);
        if (at == std::string_view::npos)
            return;
        i = index.markAt(at, i);
        from = index.end(i);
        if (!enabled[static_cast<std::size_t>(index.source(i))])
            continue;
        bool inTitle = at < index.urlStart(i);
        // A hit in a field that is not simple counts at once when both its
        // ends are character starts; else the field is searched by the rule.
        auto hitCovers = [&](Field field) {
            if (index.isSimple(i, field))
                return true;
            const std::size_t fieldStart =
                field == Field::Title ? index.titleStart(i) : index.urlStart(i);
            auto starts = index.characterStarts(i, field);
            const auto begin = static_cast<std::uint32_t>(at - fieldStart);
            const auto end = static_cast<std::uint32_t>(begin + needle.size());
            auto it = std::lower_bound(starts.begin(), starts.end(), begin);
            return (it != starts.end() && *it == begin &&
                    std::binary_search(it, starts.end(), end)) ||
                   containsNeedle(index, i, field);
        };
        bool keep;
        if (inTitle && fields != 1)
            keep = hitCovers(Field::Title) || (fields == 0 && containsNeedle(index, i, Field::Url));
        else if (inTitle)
            keep = containsNeedle(index, i, Field::Url);
        else
            keep = fields != 2 && hitCovers(Field::Url);
        if (keep)
            out.push_back(i);
    }
}
