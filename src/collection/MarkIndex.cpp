#include "collection/MarkIndex.h"

#include "platform/Text.h"

#include <algorithm>
#include <functional>

namespace {

std::uint64_t bytesHash(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}

} // namespace

MarkIndex::MarkIndex() {
    clear();
}

void MarkIndex::clear() {
    marks.clear();
    entries.clear();
    buffer.clear();
    characterStartPool.clear();
    groupSizes.clear();
    titleOrder.clear();
    composedTitles.clear();
    for (Table* table : {&byMark, &byFold, &byUrl}) {
        table->slots.assign(64, none);
        table->count = 0;
    }
}

void MarkIndex::tableInsert(Table& table, HashOf hashOf, std::uint32_t i) {
    if ((table.count + 1) * 2 > table.slots.size()) {
        std::vector<std::uint32_t> old(table.slots.size() * 2, none);
        old.swap(table.slots);
        table.count = 0;
        for (std::uint32_t j : old)
            if (j != none)
                tableInsert(table, hashOf, j);
    }
    std::size_t mask = table.slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(entries[i].*hashOf) & mask;
    while (table.slots[at] != none)
        at = (at + 1) & mask;
    table.slots[at] = i;
    ++table.count;
}

template <class Visit>
void MarkIndex::tableFind(const Table& table, HashOf hashOf, std::uint64_t hash,
                          Visit visit) const {
    std::size_t mask = table.slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask; table.slots[at] != none;
         at = (at + 1) & mask) {
        std::uint32_t j = table.slots[at];
        if (entries[j].*hashOf == hash && visit(j))
            return;
    }
}

bool MarkIndex::contains(const Mark& mark) const {
    bool found = false;
    tableFind(byMark, &Entry::markHash, Mark::Hash{}(mark), [&](std::uint32_t j) {
        found = marks[j] == mark;
        return found;
    });
    return found;
}

std::vector<std::uint32_t> MarkIndex::marksWithUrl(std::string_view url) const {
    std::vector<std::uint32_t> out;
    tableFind(byUrl, &Entry::urlHash, bytesHash(url), [&](std::uint32_t j) {
        if (marks[j].url == url)
            out.push_back(j);
        return false;
    });
    return out;
}

std::span<const std::uint32_t> MarkIndex::characterStarts(std::uint32_t i, Field field) const {
    const FieldInfo& f = info(i, field);
    if (f.starts == none)
        return {};
    return std::span<const std::uint32_t>(characterStartPool.data() + f.starts + 1,
                                          characterStartPool[f.starts]);
}

std::uint32_t MarkIndex::markAt(std::size_t offset) const {
    auto it = std::partition_point(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return e.title.offset <= offset; });
    return static_cast<std::uint32_t>(it - entries.begin() - 1);
}

MarkIndex::FieldInfo MarkIndex::appendField(std::string_view text) {
    FieldInfo f;
    std::string lowered = Text::lower(text);
    if (Text::isAscii(lowered)) {
        f.flags = asciiFlag;
        if (lowered.find("\r\n") == std::string::npos)
            f.flags |= simpleFlag;
    } else {
        lowered = Text::nfd(lowered);
    }
    f.offset = static_cast<std::uint32_t>(buffer.size());
    f.length = static_cast<std::uint32_t>(lowered.size());
    buffer += lowered;
    buffer += '\0';
    if (!(f.flags & simpleFlag)) {
        auto starts = Text::characterBoundaries(lowered);
        f.starts = static_cast<std::uint32_t>(characterStartPool.size());
        characterStartPool.push_back(static_cast<std::uint32_t>(starts.size()));
        for (std::size_t s : starts)
            characterStartPool.push_back(static_cast<std::uint32_t>(s));
    }
    return f;
}

std::string MarkIndex::foldKey(const Mark& mark) const {
    std::string key = mark.title + ":" + mark.url;
    return Text::isAscii(key) ? key : Text::nfc(key);
}

std::string_view MarkIndex::composedTitle(std::uint32_t i) const {
    auto it = composedTitles.find(i);
    return it == composedTitles.end() ? std::string_view(marks[i].title)
                                      : std::string_view(it->second);
}

void MarkIndex::insert(std::vector<Mark> incoming) {
    const auto firstNew = size();
    for (Mark& mark : incoming) {
        Entry entry;
        entry.markHash = Mark::Hash{}(mark);
        bool duplicate = false;
        tableFind(byMark, &Entry::markHash, entry.markHash, [&](std::uint32_t j) {
            duplicate = marks[j] == mark;
            return duplicate;
        });
        if (duplicate)
            continue;

        const auto i = size();
        entry.title = appendField(mark.title);
        entry.url = appendField(mark.url);
        entry.urlHash = bytesHash(mark.url);
        std::string key = foldKey(mark);
        entry.foldHash = bytesHash(key);
        entry.group = none;
        tableFind(byFold, &Entry::foldHash, entry.foldHash, [&](std::uint32_t j) {
            if (foldKey(marks[j]) != key)
                return false;
            entry.group = entries[j].group;
            return true;
        });
        if (!Text::isNfc(mark.title))
            composedTitles.emplace(i, Text::nfc(mark.title));

        marks.push_back(std::move(mark));
        entries.push_back(entry);
        tableInsert(byMark, &Entry::markHash, i);
        tableInsert(byUrl, &Entry::urlHash, i);
        if (entries[i].group == none) {
            // The first mark of a group stands for it in the fold table.
            entries[i].group = static_cast<std::uint32_t>(groupSizes.size());
            groupSizes.push_back(1);
            tableInsert(byFold, &Entry::foldHash, i);
        } else {
            ++groupSizes[entries[i].group];
        }
    }
    placeInTitleOrder(firstNew);
}

void MarkIndex::placeInTitleOrder(std::uint32_t firstNew) {
    if (firstNew == size())
        return;
    auto before = [this](std::uint32_t a, std::uint32_t b) {
        std::string_view ta = composedTitle(a), tb = composedTitle(b);
        // UTF-8 byte order is scalar order.
        int c = ta.compare(tb);
        return c != 0 ? c < 0 : a < b;
    };
    const auto middle = titleOrder.size();
    for (std::uint32_t i = firstNew; i < size(); ++i)
        titleOrder.push_back(i);
    std::sort(titleOrder.begin() + static_cast<std::ptrdiff_t>(middle), titleOrder.end(), before);
    std::inplace_merge(titleOrder.begin(), titleOrder.begin() + static_cast<std::ptrdiff_t>(middle),
                       titleOrder.end(), before);
    for (std::uint32_t r = 0; r < titleOrder.size(); ++r)
        entries[titleOrder[r]].rank = r;
}
