#include "collection/index/MarkIndex.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace {

std::uint64_t bytesHash(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}

} // namespace

MarkIndex::MarkIndex() {
    clear();
}

void MarkIndex::clear() {
    ++changes;
    own = Storage{};
    borrowed.reset();
    groups.clear();
    ranks.clear();
    deviceUUIDs.clear();
    dates.clear();
    groupSizes.clear();
    titleOrder.clear();
    composedTitles.clear();
    for (Table* table : {&byMark, &byFold, &byUrl}) {
        table->slots.assign(64, emptySlot);
        table->count = 0;
    }
}

void MarkIndex::tableReserve(Table& table, std::size_t count) {
    std::size_t slots = table.slots.size();
    while (count * 2 > slots)
        slots *= 2;
    if (slots == table.slots.size())
        return;
    if (table.count == 0) {
        // Emptied by clear(): keep the memory.
        table.slots.assign(slots, emptySlot);
        return;
    }
    std::vector<std::uint64_t> old(slots, emptySlot);
    old.swap(table.slots);
    const std::size_t mask = slots - 1;
    for (std::uint64_t slot : old) {
        if (slot == emptySlot)
            continue;
        std::size_t at = static_cast<std::size_t>(slot >> 32) & mask;
        while (table.slots[at] != emptySlot)
            at = (at + 1) & mask;
        table.slots[at] = slot;
    }
}

void MarkIndex::tableInsert(Table& table, HashOf hashOf, std::uint32_t i) {
    if ((table.count + 1) * 2 > table.slots.size())
        tableReserve(table, table.count + 1);
    const std::size_t mask = table.slots.size() - 1;
    const auto low = static_cast<std::uint32_t>(entry(i).*hashOf);
    std::size_t at = low & mask;
    while (table.slots[at] != emptySlot)
        at = (at + 1) & mask;
    table.slots[at] = std::uint64_t{low} << 32 | i;
    ++table.count;
}

template <class Visit>
void MarkIndex::tableFind(const Table& table, HashOf hashOf, std::uint64_t hash,
                          Visit visit) const {
    const std::size_t mask = table.slots.size() - 1;
    const auto low = static_cast<std::uint32_t>(hash);
    for (std::size_t at = low & mask; table.slots[at] != emptySlot; at = (at + 1) & mask) {
        const std::uint64_t slot = table.slots[at];
        if (static_cast<std::uint32_t>(slot >> 32) != low)
            continue;
        const auto j = static_cast<std::uint32_t>(slot);
        if (entry(j).*hashOf == hash && visit(j))
            return;
    }
}

Mark MarkIndex::mark(std::uint32_t i) const {
    Mark m;
    m.title = title(i);
    m.url = url(i);
    m.source = entry(i).source;
    m.combinedSources = entry(i).combined;
    if (auto it = deviceUUIDs.find(i); it != deviceUUIDs.end())
        m.deviceUUID = it->second;
    if (auto it = dates.find(i); it != dates.end())
        m.date = it->second;
    return m;
}

bool MarkIndex::isMark(std::uint32_t i, Mark::Source source, std::string_view title,
                       std::string_view url) const {
    return entry(i).source == source && Text::equal(this->title(i), title) &&
           Text::equal(this->url(i), url);
}

bool MarkIndex::contains(const Mark& mark) const {
    bool found = false;
    tableFind(byMark, &Entry::markHash, Mark::Hash{}(mark), [&](std::uint32_t j) {
        found = isMark(j, mark.source, mark.title, mark.url);
        return found;
    });
    return found;
}

std::vector<std::uint32_t> MarkIndex::marksWithUrl(std::string_view url) const {
    std::vector<std::uint32_t> out;
    tableFind(byUrl, &Entry::urlHash, bytesHash(url), [&](std::uint32_t j) {
        if (this->url(j) == url)
            out.push_back(j);
        return false;
    });
    return out;
}

std::span<const std::uint32_t> MarkIndex::characterStarts(std::uint32_t i, Field field) const {
    const FieldInfo& f = info(i, field);
    if (f.starts == none)
        return {};
    const auto& pool = store().characterStartPool;
    return std::span<const std::uint32_t>(pool.data() + f.starts + 1, pool[f.starts]);
}

std::uint32_t MarkIndex::markAt(std::size_t offset, std::uint32_t from) const {
    // Hits come in order and often close together: look at the next few
    // marks before halving the rest.
    for (std::uint32_t i = from; i < size() && i < from + 8; ++i)
        if (offset < end(i))
            return i;
    const Entry* entries = store().entries.data();
    const auto* it = std::partition_point(entries + from, entries + size(),
                                          [&](const Entry& e) { return e.title.offset <= offset; });
    return static_cast<std::uint32_t>(it - entries - 1);
}

namespace {
// Keeps where each character of text starts, after their count, at the end of
// pool; returns where they begin.
template <class Pool> std::uint32_t keepCharacterStarts(std::string_view text, Pool& pool) {
    const auto starts = Text::characterBoundaries(text);
    const auto at = static_cast<std::uint32_t>(pool.size());
    pool.push_back(static_cast<std::uint32_t>(starts.size()));
    for (std::size_t s : starts)
        pool.push_back(static_cast<std::uint32_t>(s));
    return at;
}
} // namespace

MarkIndex::FieldInfo MarkIndex::prepareField(std::string_view text, Bytes& buffer,
                                             Blocks<std::uint32_t>& pool) {
    FieldInfo f;
    if (Text::isAscii(text)) {
        // Most fields: lower-cased straight into the buffer, one byte a
        // character unless a CR LF pair joins two.
        f.flags = asciiFlag;
        f.offset = static_cast<std::uint32_t>(buffer.size());
        f.length = static_cast<std::uint32_t>(text.size());
        const std::size_t at = buffer.size();
        buffer.append(text).push_back('\0');
        for (char& c : std::span<char>(buffer.data() + at, text.size()))
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (text.find("\r\n") == std::string_view::npos) {
            f.flags |= simpleFlag;
            return f;
        }
        f.starts = keepCharacterStarts(text, pool);
        return f;
    }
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
        f.starts = keepCharacterStarts(lowered, pool);
    }
    return f;
}

MarkIndex::FieldInfo MarkIndex::takeField(const Batch& batch, const FieldInfo& field) {
    FieldInfo f = field;
    f.offset = static_cast<std::uint32_t>(own.buffer.size());
    own.buffer.append(batch.buffer, field.offset, field.length + 1); // with its NUL
    if (field.starts != none) {
        f.starts = static_cast<std::uint32_t>(own.characterStartPool.size());
        auto from = batch.characterStartPool.begin() + field.starts;
        own.characterStartPool.insert(own.characterStartPool.end(), from, from + 1 + *from);
    }
    return f;
}

std::string MarkIndex::foldKey(std::string_view title, std::string_view url) {
    std::string key;
    key.reserve(title.size() + 1 + url.size());
    key.append(title).append(":").append(url);
    return Text::isAscii(key) ? key : Text::nfc(key);
}

std::uint64_t MarkIndex::foldHash(std::string_view title, std::string_view composedTitle,
                                  std::string_view url) {
    if (!Text::isAscii(url))
        return bytesHash(foldKey(title, url));
    if (!Text::isAscii(title)) {
        // ":" and plain text after a composed title compose with nothing
        // before them: the key is composed as it stands.
        std::string key;
        key.reserve(composedTitle.size() + 1 + url.size());
        key.append(composedTitle).append(":").append(url);
        return bytesHash(key);
    }
    // The key of plain text is itself: put together where it costs no allocation.
    thread_local std::string key;
    key.assign(title).append(":").append(url);
    const std::uint64_t hash = bytesHash(key);
    if (key.capacity() > 4096)
        std::string().swap(key);
    return hash;
}

std::string_view MarkIndex::composedTitle(std::uint32_t i) const {
    if (entry(i).titleComposed)
        return title(i);
    auto it = composedTitles.find(i);
    return it == composedTitles.end() ? title(i) : std::string_view(it->second);
}

std::uint32_t MarkIndex::Batch::prepareEntry(std::string_view title, std::string_view url,
                                             Mark::Source source, Mark::SourceSet combined) {
    const auto p = static_cast<std::uint32_t>(entries.size());
    Entry entry;
    // Most titles are their own composed form; the others are composed once.
    std::string composed;
    const bool titleComposed = Text::isNfc(title);
    if (!titleComposed)
        composed = Text::nfc(title);
    const std::string_view composedTitle = titleComposed ? title : std::string_view(composed);
    entry.markHash = Mark::Hash::ofComposedTitle(composedTitle, url, source);
    entry.title = prepareField(title, buffer, characterStartPool);
    entry.url = prepareField(url, buffer, characterStartPool);
    entry.urlHash = bytesHash(url);
    entry.foldHash = foldHash(title, composedTitle, url);
    if (!titleComposed) {
        entry.titleComposed = false;
        composedTitles.emplace_back(p, std::move(composed));
    }
    entry.text = texts.size();
    entry.titleLength = static_cast<std::uint32_t>(title.size());
    entry.urlLength = static_cast<std::uint32_t>(url.size());
    texts.append(title).append(url);
    entry.source = source;
    entry.combined = combined;
    entries.push_back(entry);
    return p;
}

void MarkIndex::Batch::prepare(std::span<Mark> marks) {
    std::size_t textBytes = 0;
    for (const Mark& mark : marks)
        textBytes += mark.title.size() + mark.url.size();
    entries.reserve(marks.size());
    texts.reserve(textBytes);
    buffer.reserve(textBytes + 2 * marks.size());
    characterStartPool.reserve(textBytes + 4 * marks.size());
    for (Mark& mark : marks) {
        const std::uint32_t p =
            prepareEntry(mark.title, mark.url, mark.source, mark.combinedSources);
        if (mark.deviceUUID)
            deviceUUIDs.emplace_back(p, std::move(*mark.deviceUUID));
        if (mark.date)
            dates.emplace_back(p, *mark.date);
    }
}

void MarkIndex::Batch::prepare(std::span<const PlainMarks::Item> items, Mark::Source source) {
    std::size_t textBytes = 0;
    for (const PlainMarks::Item& item : items)
        textBytes += item.title.size() + item.url.size();
    entries.reserve(items.size());
    texts.reserve(textBytes);
    buffer.reserve(textBytes + 2 * items.size());
    // Room for every field's character starts: memory never written costs
    // nothing, growing and copying the pool does.
    characterStartPool.reserve(textBytes + 4 * items.size());
    for (const PlainMarks::Item& item : items)
        prepareEntry(item.title, item.url, source, {});
}

namespace {

// The first eight bytes of a title, zeros after its end, as a number whose
// order is the byte order of those bytes: a title that ends first, being a
// prefix of the other, is the smaller one, as in a comparison of the texts.
std::uint64_t titlePrefix(std::string_view title) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix <<= 8;
        if (i < title.size())
            prefix |= static_cast<unsigned char>(title[i]);
    }
    return prefix;
}

} // namespace

void MarkIndex::Batch::sortByTitle() {
    std::vector<std::string_view> titles(entries.size());
    for (std::uint32_t p = 0; p < entries.size(); ++p)
        titles[p] = std::string_view(texts).substr(entries[p].text, entries[p].titleLength);
    for (const auto& [p, composed] : composedTitles)
        titles[p] = composed;
    // UTF-8 byte order is scalar order. The sort compares the first eight
    // bytes of the titles as numbers kept beside their positions, and reads
    // the titles themselves only where those are equal: most comparisons
    // then touch no text at all.
    struct Keyed {
        std::uint64_t prefix;
        std::uint32_t p;
    };
    std::vector<Keyed> keyed(entries.size());
    for (std::uint32_t p = 0; p < keyed.size(); ++p)
        keyed[p] = {titlePrefix(titles[p]), p};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        int c = titles[a.p].compare(titles[b.p]);
        return c != 0 ? c < 0 : a.p < b.p;
    });
    titleOrder.resize(entries.size());
    for (std::size_t r = 0; r < keyed.size(); ++r)
        titleOrder[r] = keyed[r].p;
}

void MarkIndex::Batch::place(Batch&& part, const Sizes& before) {
    const auto first = static_cast<std::uint32_t>(before.entries);
    const auto bufferBase = static_cast<std::uint32_t>(before.buffer);
    const auto poolBase = static_cast<std::uint32_t>(before.pool);
    const std::uint64_t textsBase = before.texts;
    for (std::size_t p = 0; p < part.entries.size(); ++p) {
        Entry entry = part.entries[p];
        for (FieldInfo* field : {&entry.title, &entry.url}) {
            field->offset += bufferBase;
            if (field->starts != none)
                field->starts += poolBase;
        }
        entry.text += textsBase;
        entries[first + p] = entry;
    }
    std::copy(part.texts.begin(), part.texts.end(),
              texts.begin() + static_cast<std::ptrdiff_t>(textsBase));
    std::copy(part.buffer.begin(), part.buffer.end(), buffer.begin() + bufferBase);
    std::copy(part.characterStartPool.begin(), part.characterStartPool.end(),
              characterStartPool.begin() + poolBase);
    for (std::size_t r = 0; r < part.titleOrder.size(); ++r)
        titleOrder[first + r] = first + part.titleOrder[r];
    part = Batch{};
}

MarkIndex::Batch::Batch(std::vector<Mark> marks, std::size_t partMarks) {
    std::size_t textBytes = 0;
    for (const Mark& mark : marks)
        textBytes += mark.title.size() + mark.url.size();
    prepareInParts(marks.size(), partMarks, textBytes,
                   [&](Batch& part, std::size_t from, std::size_t to) {
                       part.prepare(std::span<Mark>(marks.data() + from, to - from));
                   });
}

MarkIndex::Batch::Batch(PlainMarks marks, std::size_t partMarks) {
    std::size_t textBytes = 0;
    for (const PlainMarks::Item& item : marks.items)
        textBytes += item.title.size() + item.url.size();
    prepareInParts(
        marks.size(), partMarks, textBytes,
        [&](Batch& part, std::size_t from, std::size_t to) {
            part.prepare(std::span<const PlainMarks::Item>(marks.items.data() + from, to - from),
                         marks.source);
        },
        [&] { marks = PlainMarks{}; });
}

void MarkIndex::Batch::prepareInParts(
    std::size_t count, std::size_t partMarks, std::size_t textBytes,
    const std::function<void(Batch&, std::size_t, std::size_t)>& prepareRange,
    const std::function<void()>& prepared) {
    // A long list is prepared in parts on threads of their own (lower-casing,
    // decomposing and finding characters is most of a refresh's work), each
    // part sorted by title there too; the parts are then copied into place
    // side by side and their title orders merged: the same batch as at once.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t partCount =
        std::min<std::size_t>({maxParts, cores, std::max<std::size_t>(1, count / partMarks)});
    if (partCount <= 1) {
        prepareRange(*this, 0, count);
        if (prepared)
            prepared();
        sortByTitle();
        return;
    }
    std::vector<Batch> parts(partCount);
    std::vector<std::size_t> ends(partCount);
    auto inParallel = [&](auto work) {
        std::vector<std::thread> workers;
        for (std::size_t j = 0; j + 1 < partCount; ++j)
            workers.emplace_back([&work, j] { work(j); });
        work(partCount - 1); // this thread takes the last part
        for (std::thread& worker : workers)
            worker.join();
    };
    // Writing fresh memory first costs far more than writing it again: while
    // the parts are prepared, a thread of its own makes the pages of the
    // batch's large blocks present, at the sizes they will have (the lowered
    // texts about those of the texts).
    std::thread filler([&] {
        try {
            entries.reserve(count);
            texts.reserve(textBytes);
            buffer.reserve(textBytes + textBytes / 8 + 2 * count);
            LargePageMemory::populate(entries.data(), entries.capacity() * sizeof(Entry));
            LargePageMemory::populate(texts.data(), texts.capacity());
            LargePageMemory::populate(buffer.data(), buffer.capacity());
        } catch (const std::bad_alloc&) {
            // The blocks are allocated again, and fail again, below.
        }
    });
    const std::size_t each = (count + partCount - 1) / partCount;
    inParallel([&](std::size_t j) {
        const std::size_t from = std::min(count, j * each);
        const std::size_t to = std::min(count, from + each);
        prepareRange(parts[j], from, to);
        parts[j].sortByTitle();
    });
    filler.join();
    if (prepared)
        prepared();
    // Where each part goes: after the parts before it.
    std::vector<Sizes> before(partCount);
    Sizes all;
    for (std::size_t j = 0; j < partCount; ++j) {
        before[j] = all;
        all.entries += parts[j].entries.size();
        all.texts += parts[j].texts.size();
        all.buffer += parts[j].buffer.size();
        all.pool += parts[j].characterStartPool.size();
        ends[j] = all.entries;
    }
    entries.resize(all.entries);
    texts.resize(all.texts);
    buffer.resize(all.buffer);
    characterStartPool.resize(all.pool);
    titleOrder.resize(all.entries);
    // The rarer fields are few: gathered here, before the parts go.
    for (std::size_t j = 0; j < partCount; ++j) {
        const auto first = static_cast<std::uint32_t>(before[j].entries);
        for (auto& [p, uuid] : parts[j].deviceUUIDs)
            deviceUUIDs.emplace_back(first + p, std::move(uuid));
        for (auto& [p, date] : parts[j].dates)
            dates.emplace_back(first + p, date);
        for (auto& [p, composed] : parts[j].composedTitles)
            composedTitles.emplace_back(first + p, std::move(composed));
    }
    inParallel([&](std::size_t j) { place(std::move(parts[j]), before[j]); });

    // Each part's stretch of titleOrder is sorted; merged pairwise.
    std::vector<std::string_view> titles(entries.size());
    for (std::uint32_t p = 0; p < entries.size(); ++p)
        titles[p] = std::string_view(texts).substr(entries[p].text, entries[p].titleLength);
    for (const auto& [p, composed] : composedTitles)
        titles[p] = composed;
    std::vector<std::uint64_t> prefixes(entries.size());
    for (std::uint32_t p = 0; p < entries.size(); ++p)
        prefixes[p] = titlePrefix(titles[p]);
    auto ahead = [&](std::uint32_t a, std::uint32_t b) {
        if (prefixes[a] != prefixes[b])
            return prefixes[a] < prefixes[b];
        int c = titles[a].compare(titles[b]);
        return c != 0 ? c < 0 : a < b;
    };
    // The pairs of one round are merged side by side, each on a thread.
    std::vector<std::size_t> bounds{0};
    bounds.insert(bounds.end(), ends.begin(), ends.end());
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        std::vector<std::thread> merging;
        for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) {
            const std::size_t last = std::min(k + 2, bounds.size() - 1);
            auto at = [&](std::size_t bound) {
                return titleOrder.begin() + static_cast<std::ptrdiff_t>(bound);
            };
            merging.emplace_back(
                [&ahead, from = at(bounds[k]), middle = at(bounds[k + 1]), to = at(bounds[last])] {
                    std::inplace_merge(from, middle, to, ahead);
                });
            merged.push_back(bounds[last]);
        }
        for (std::thread& merge : merging)
            merge.join();
        bounds = std::move(merged);
    }
}

bool MarkIndex::Batch::sameMarks(const Batch& other) const {
    if (entries.size() != other.entries.size() || texts != other.texts ||
        deviceUUIDs != other.deviceUUIDs || dates != other.dates)
        return false;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        const Entry &a = entries[p], &b = other.entries[p];
        if (a.titleLength != b.titleLength || a.urlLength != b.urlLength || a.source != b.source ||
            !(a.combined == b.combined))
            return false;
    }
    return true;
}

namespace {

// The value a sparse list, ordered by position, holds for position p, if
// any; cursor walks the list along with p.
template <class T>
const T* valueAt(const std::vector<std::pair<std::uint32_t, T>>& list, std::size_t& cursor,
                 std::uint32_t p) {
    if (cursor < list.size() && list[cursor].first == p)
        return &list[cursor++].second;
    return nullptr;
}

} // namespace

void MarkIndex::takeOwnStorage() {
    if (!borrowed)
        return;
    own = *borrowed;
    borrowed.reset();
}

void MarkIndex::insert(const std::shared_ptr<const Batch>& batch) {
    if (size() == 0 && !borrowed && batch->size() > 0)
        insertBorrowing(batch);
    else
        insert(*batch);
}

void MarkIndex::insertBorrowing(const std::shared_ptr<const Batch>& batch) {
    ++changes;
    const std::size_t incoming = batch->size();
    // Until a mark of the batch turns out to be held already, the index's
    // marks are the batch's first ones, at the same places in its storage.
    borrowed = std::shared_ptr<const Storage>(batch, static_cast<const Storage*>(batch.get()));
    own = Storage{};
    groups.reserve(incoming);
    ranks.reserve(incoming);
    tableReserve(byMark, incoming);
    tableReserve(byUrl, incoming);
    tableReserve(byFold, incoming);
    std::vector<std::uint32_t> idOf(incoming, none);
    std::size_t nextUuid = 0, nextDate = 0, nextComposed = 0;
    bool borrowing = true;
    for (std::uint32_t p = 0; p < incoming; ++p) {
        if (insertMark(*batch, p, borrowing, idOf, nextUuid, nextDate, nextComposed) || !borrowing)
            continue;
        // A mark is dropped: the rest no longer lie where the batch has them.
        // The index takes a copy of the storage of the marks kept so far
        // (the first p, one after the other) and goes on with its own.
        const Storage& from = *batch;
        own.entries.assign(from.entries.begin(), from.entries.begin() + p);
        if (p > 0) {
            const Entry& last = from.entries[p - 1];
            own.texts.assign(from.texts, 0, last.text + last.titleLength + last.urlLength);
            own.buffer.assign(from.buffer, 0, last.url.offset + last.url.length + 1);
        }
        std::size_t poolEnd = 0;
        for (std::uint32_t q = p; q-- > 0 && poolEnd == 0;)
            for (const FieldInfo* field : {&from.entries[q].url, &from.entries[q].title})
                if (poolEnd == 0 && field->starts != none)
                    poolEnd = field->starts + 1 + from.characterStartPool[field->starts];
        own.characterStartPool.assign(from.characterStartPool.begin(),
                                      from.characterStartPool.begin() +
                                          static_cast<std::ptrdiff_t>(poolEnd));
        borrowed.reset();
        borrowing = false;
    }
    placeInTitleOrder(0, batch->titleOrder, idOf);
}

void MarkIndex::insert(const Batch& batch, std::size_t from, std::size_t to) {
    const auto firstNew = size();
    ++changes;
    takeOwnStorage();
    const std::size_t incoming = batch.entries.size();
    to = std::min(to, incoming);
    // Grow once for the whole batch rather than step by step (its first
    // slice makes room for the rest).
    if (from == 0) {
        auto& entries = own.entries;
        if (entries.size() + incoming > entries.capacity())
            entries.reserve(std::max(entries.size() + incoming, 2 * entries.capacity()));
        groups.reserve(entries.capacity());
        ranks.reserve(entries.capacity());
        own.texts.reserve(own.texts.size() + batch.texts.size());
        own.buffer.reserve(own.buffer.size() + batch.buffer.size());
        own.characterStartPool.reserve(own.characterStartPool.size() +
                                       batch.characterStartPool.size());
        tableReserve(byMark, byMark.count + incoming);
        tableReserve(byUrl, byUrl.count + incoming);
        tableReserve(byFold, byFold.count + incoming);
    }

    std::vector<std::uint32_t> idOf(incoming, none);
    // The sparse lists' first entries at or after from.
    auto firstAt = [from](const auto& list) {
        return static_cast<std::size_t>(
            std::lower_bound(list.begin(), list.end(), from,
                             [](const auto& entry, std::size_t p) { return entry.first < p; }) -
            list.begin());
    };
    std::size_t nextUuid = firstAt(batch.deviceUUIDs), nextDate = firstAt(batch.dates),
                nextComposed = firstAt(batch.composedTitles);
    for (auto p = static_cast<std::uint32_t>(from); p < to; ++p)
        insertMark(batch, p, false, idOf, nextUuid, nextDate, nextComposed);
    placeInTitleOrder(firstNew, batch.titleOrder, idOf);
}

bool MarkIndex::insertMark(const Batch& batch, std::uint32_t p, bool borrowing,
                           std::vector<std::uint32_t>& idOf, std::size_t& nextUuid,
                           std::size_t& nextDate, std::size_t& nextComposed) {
    // The probes are cache misses; the hashes are known ahead, so fetch the
    // slots of a later mark while this one is handled.
    constexpr std::uint32_t ahead = 16;
    auto prefetch = [](const Table& table, std::uint64_t hash) {
        __builtin_prefetch(&table.slots[static_cast<std::size_t>(hash) & (table.slots.size() - 1)]);
    };
    if (p + ahead < batch.entries.size()) {
        const Entry& later = batch.entries[p + ahead];
        prefetch(byMark, later.markHash);
        prefetch(byUrl, later.urlHash);
        prefetch(byFold, later.foldHash);
    }
    const std::string_view batchTexts = batch.texts;
    Entry entry = batch.entries[p];
    const std::string_view title = batchTexts.substr(entry.text, entry.titleLength);
    const std::string_view url = batchTexts.substr(entry.text + entry.titleLength, entry.urlLength);
    const std::string* device = valueAt(batch.deviceUUIDs, nextUuid, p);
    const auto* date = valueAt(batch.dates, nextDate, p);
    const std::string* composed = valueAt(batch.composedTitles, nextComposed, p);
    bool duplicate = false;
    tableFind(byMark, &Entry::markHash, entry.markHash, [&](std::uint32_t j) {
        duplicate = isMark(j, entry.source, title, url);
        return duplicate;
    });
    if (duplicate)
        return false;

    const auto i = size();
    std::uint32_t group = none;
    tableFind(byFold, &Entry::foldHash, entry.foldHash, [&](std::uint32_t j) {
        if (foldKey(this->title(j), this->url(j)) != foldKey(title, url))
            return false;
        group = groups[j];
        return true;
    });
    if (composed)
        composedTitles.emplace(i, *composed);
    if (device)
        deviceUUIDs.emplace(i, *device);
    if (date)
        dates.emplace(i, *date);
    if (!borrowing) {
        entry.title = takeField(batch, entry.title);
        entry.url = takeField(batch, entry.url);
        entry.text = own.texts.size();
        own.texts.append(title).append(url);
        own.entries.push_back(entry);
    }
    if (group == none) {
        // The first mark of a group stands for it in the fold table.
        group = static_cast<std::uint32_t>(groupSizes.size());
        groupSizes.push_back(1);
        groups.push_back(group);
        tableInsert(byFold, &Entry::foldHash, i);
    } else {
        ++groupSizes[group];
        groups.push_back(group);
    }
    ranks.push_back(0);
    idOf[p] = i;
    tableInsert(byMark, &Entry::markHash, i);
    tableInsert(byUrl, &Entry::urlHash, i);
    return true;
}

void MarkIndex::placeInTitleOrder(std::uint32_t firstNew,
                                  const std::vector<std::uint32_t>& batchOrder,
                                  const std::vector<std::uint32_t>& idOf) {
    if (firstNew == size())
        return;
    // The batch came sorted; the marks taken from it keep that order, and
    // their numbers grow with their positions, so ties stay in insertion order.
    const auto middle = titleOrder.size();
    for (std::uint32_t p : batchOrder)
        if (idOf[p] != none)
            titleOrder.push_back(idOf[p]);
    auto before = [this](std::uint32_t a, std::uint32_t b) {
        int c = composedTitle(a).compare(composedTitle(b));
        return c != 0 ? c < 0 : a < b;
    };
    std::inplace_merge(titleOrder.begin(), titleOrder.begin() + static_cast<std::ptrdiff_t>(middle),
                       titleOrder.end(), before);
    for (std::uint32_t r = 0; r < titleOrder.size(); ++r)
        ranks[titleOrder[r]] = r;
}
