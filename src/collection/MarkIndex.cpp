/*
 * Indexes bookmarks for search in flat arrays. Each Entry holds offsets into texts, which keeps
 * the original title and URL, and into buffer, which keeps their lowered search forms with a NUL
 * after each. Three open-addressing tables of entry indices find a mark by its whole value, by URL
 * and by its fold key. insert drops exact duplicates, groups marks with equal fold keys and keeps
 * titleOrder sorted. clear resets everything, and both step changes.
 */
#include "collection/MarkIndex.h"

#include "platform/Text.h"

#include <algorithm>
#include <functional>

namespace {

// Hash of the raw bytes, used by the URL and fold tables; lookups still compare text, since
// different strings can share a hash.
std::uint64_t bytesHash(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}

} // namespace

MarkIndex::MarkIndex() {
    clear();
}

void MarkIndex::clear() {
    ++changes;
    entries.clear();
    texts.clear();
    deviceUUIDs.clear();
    dates.clear();
    buffer.clear();
    characterStartPool.clear();
    groupSizes.clear();
    titleOrder.clear();
    composedTitles.clear();
    // Slot counts stay powers of two (64, then doubled), because probing wraps with size minus one
    // as a mask.
    for (Table* table : {&byMark, &byFold, &byUrl}) {
        table->slots.assign(64, none);
        table->count = 0;
    }
}

// Doubles the slots until count fills at most half of them, then reinserts every index; for
// example, count 40 on 64 slots gives 128. count restarts at 0 because each tableInsert adds one
// back.
void MarkIndex::tableReserve(Table& table, HashOf hashOf, std::size_t count) {
    std::size_t slots = table.slots.size();
    while (count * 2 > slots)
        slots *= 2;
    if (slots == table.slots.size())
        return;
    std::vector<std::uint32_t> old(slots, none);
    old.swap(table.slots);
    table.count = 0;
    for (std::uint32_t j : old)
        if (j != none)
            tableInsert(table, hashOf, j);
}

// Linear probing: start at the hash's low bits and take the next free slot. Slots hold entry
// indices and the hash is read from entries, so entry i must already be there.
void MarkIndex::tableInsert(Table& table, HashOf hashOf, std::uint32_t i) {
    if ((table.count + 1) * 2 > table.slots.size())
        tableReserve(table, hashOf, table.count + 1);
    std::size_t mask = table.slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(entries[i].*hashOf) & mask;
    while (table.slots[at] != none)
        at = (at + 1) & mask;
    table.slots[at] = i;
    ++table.count;
}

// Visits each entry along the probe chain whose stored hash equals hash, and stops when visit
// returns true or at an empty slot; the half-full rule means an empty slot always exists.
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

// deviceUUID and date live in side maps, which hold them only for marks that had them.
Bookmarks::Mark MarkIndex::mark(std::uint32_t i) const {
    Mark m;
    m.title = title(i);
    m.url = url(i);
    m.source = entries[i].source;
    m.combinedSources = entries[i].combined;
    if (auto it = deviceUUIDs.find(i); it != deviceUUIDs.end())
        m.deviceUUID = it->second;
    if (auto it = dates.find(i); it != dates.end())
        m.date = it->second;
    return m;
}

bool MarkIndex::isMark(std::uint32_t i, const Mark& mark) const {
    return entries[i].source == mark.source && Text::equal(title(i), mark.title) &&
           Text::equal(url(i), mark.url);
}

bool MarkIndex::contains(const Mark& mark) const {
    bool found = false;
    tableFind(byMark, &Entry::markHash, Mark::Hash{}(mark), [&](std::uint32_t j) {
        found = isMark(j, mark);
        return found;
    });
    return found;
}

// The visitor never stops the walk, so every byte-equal URL under this hash is collected.
std::vector<std::uint32_t> MarkIndex::marksWithUrl(std::string_view url) const {
    std::vector<std::uint32_t> out;
    tableFind(byUrl, &Entry::urlHash, bytesHash(url), [&](std::uint32_t j) {
        if (this->url(j) == url)
            out.push_back(j);
        return false;
    });
    return out;
}

// At f.starts the pool holds a count followed by that many boundaries; a simple field has no
// record and gives an empty span.
std::span<const std::uint32_t> MarkIndex::characterStarts(std::uint32_t i, Field field) const {
    const FieldInfo& f = info(i, field);
    if (f.starts == none)
        return {};
    return std::span<const std::uint32_t>(characterStartPool.data() + f.starts + 1,
                                          characterStartPool[f.starts]);
}

// Finds the mark whose stretch of buffer holds offset, since buffer offsets rise with the index:
// with buffer "ab\0x\0" for mark 0, offset 4 gives 0. Expects offset to lie at or after the start
// of mark from.
std::uint32_t MarkIndex::markAt(std::size_t offset, std::uint32_t from) const {
    // Hits come in order and often close together: look at the next few
    // marks before halving the rest.
    for (std::uint32_t i = from; i < size() && i < from + 8; ++i)
        if (offset < end(i))
            return i;
    auto it = std::partition_point(entries.begin() + from, entries.end(),
                                   [&](const Entry& e) { return e.title.offset <= offset; });
    return static_cast<std::uint32_t>(it - entries.begin() - 1);
}

// The search form is lowered, and also decomposed (NFD) when it is not ASCII; the NUL after it
// lies outside offset and length. Only ASCII text without "\r\n" counts as simple and skips the
// boundary record.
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

// Non-ASCII keys are composed (NFC), so a precomposed é and an e with a combining accent give one
// key; ASCII text is already NFC.
std::string MarkIndex::foldKey(std::string_view title, std::string_view url) {
    std::string key;
    key.reserve(title.size() + 1 + url.size());
    key.append(title).append(":").append(url);
    return Text::isAscii(key) ? key : Text::nfc(key);
}

std::string_view MarkIndex::composedTitle(std::uint32_t i) const {
    if (entries[i].titleComposed)
        return title(i);
    auto it = composedTitles.find(i);
    return it == composedTitles.end() ? title(i) : std::string_view(it->second);
}

void MarkIndex::insert(std::vector<Mark> incoming) {
    const auto firstNew = size();
    ++changes;
    // Grow once for the whole list rather than step by step.
    std::size_t textBytes = 0;
    for (const Mark& mark : incoming)
        textBytes += mark.title.size() + mark.url.size();
    if (entries.size() + incoming.size() > entries.capacity())
        entries.reserve(std::max(entries.size() + incoming.size(), 2 * entries.capacity()));
    texts.reserve(texts.size() + textBytes);
    buffer.reserve(buffer.size() + textBytes + 2 * incoming.size());
    // byMark and byUrl take every new mark, so they grow once here; byFold only gains group heads
    // and grows on demand.
    tableReserve(byMark, &Entry::markHash, byMark.count + incoming.size());
    tableReserve(byUrl, &Entry::urlHash, byUrl.count + incoming.size());
    for (Mark& mark : incoming) {
        Entry entry;
        entry.markHash = Mark::Hash{}(mark);
        bool duplicate = false;
        // Duplicates are skipped, including repeats within this list, because each kept mark
        // enters byMark at once.
        tableFind(byMark, &Entry::markHash, entry.markHash, [&](std::uint32_t j) {
            duplicate = isMark(j, mark);
            return duplicate;
        });
        if (duplicate)
            continue;

        const auto i = size();
        entry.title = appendField(mark.title);
        entry.url = appendField(mark.url);
        entry.urlHash = bytesHash(mark.url);
        // Only each group's first mark sits in byFold; a candidate joins that group only on an
        // equal key, because hashes can collide.
        std::string key = foldKey(mark.title, mark.url);
        entry.foldHash = bytesHash(key);
        entry.group = none;
        tableFind(byFold, &Entry::foldHash, entry.foldHash, [&](std::uint32_t j) {
            if (foldKey(title(j), url(j)) != key)
                return false;
            entry.group = entries[j].group;
            return true;
        });
        // composedTitles is keyed by i, the index this entry takes when it is pushed.
        if (!Text::isNfc(mark.title)) {
            entry.titleComposed = false;
            composedTitles.emplace(i, Text::nfc(mark.title));
        }

        entry.text = texts.size();
        entry.titleLength = static_cast<std::uint32_t>(mark.title.size());
        entry.urlLength = static_cast<std::uint32_t>(mark.url.size());
        texts.append(mark.title).append(mark.url);
        entry.source = mark.source;
        entry.combined = mark.combinedSources;
        if (mark.deviceUUID)
            deviceUUIDs.emplace(i, std::move(*mark.deviceUUID));
        if (mark.date)
            dates.emplace(i, *mark.date);
        // The entry is pushed before the table inserts, because they read hashes from entries[i].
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

// New indices are sorted alone and merged into titleOrder, then every rank is rewritten, because a
// new title shifts the ranks after it. Titles "b" and "a" give order [1,0]; a new "ab" at index 2
// gives [1,2,0] and ranks 2, 0, 1 for marks 0, 1, 2.
void MarkIndex::placeInTitleOrder(std::uint32_t firstNew) {
    // Nothing is new when every incoming mark was a duplicate.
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
