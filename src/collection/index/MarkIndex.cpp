/*
 * Builds and searches the in-memory bookmark index. A Batch turns raw marks into entries:
 * lower-cased, NUL-terminated search fields, character start lists, three hashes, and a title
 * order. It drops every repeat of a mark with the same source, title and URL, and prepares long
 * lists in parts on threads before placing and merging them. MarkIndex takes batches in one of two
 * ways. A first non-empty batch is borrowed whole; later ones are copied in mark by mark, skipping
 * marks already present. Three open-addressing tables serve exact lookup (byMark), lookup by URL
 * (byUrl) and grouping by "title:URL" (byFold), while titleOrder and ranks keep every mark sorted
 * by composed title. Each clear or insert increments changes.
 */
#include "collection/index/MarkIndex.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

std::uint64_t bytesHash(std::string_view s) {
    // Every table and fold hash uses this same function, so hashes are only compared with others
    // made in the same process.
    return std::hash<std::string_view>{}(s);
}

// Runs work(0) up to work(count - 1), each on a thread of its own (the last
// on this one), and waits for them all.
template <class Work> void inParallel(std::size_t count, const Work& work) {
    std::vector<std::thread> workers;
    // Starts count - 1 threads. A count of 1 runs work(0) on this thread only, and a count of 0
    // runs nothing.
    for (std::size_t j = 0; j + 1 < count; ++j)
        workers.emplace_back([&work, j] { work(j); });
    if (count > 0)
        work(count - 1);
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

MarkIndex::MarkIndex() {
    // Goes through clear() so that every table starts with slots. The probe loops mask with the
    // slot count and need an empty slot to stop.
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
        // 64 slots, a power of two. Every mask computation relies on power-of-two sizes.
        table->slots.assign(64, emptySlot);
        table->count = 0;
    }
}

void MarkIndex::tableReserve(Table& table, std::size_t count) {
    std::size_t slots = table.slots.size();
    // Doubles until the table would be at most half full. Example: 64 slots and count 100 give
    // 128, then 256, because 200 exceeds 128 but not 256.
    while (count * 2 > slots)
        slots *= 2;
    if (slots == table.slots.size())
        return;
    // No entries means nothing to rehash; the slots are only refilled at the new size.
    if (table.count == 0) {
        // Emptied by clear(): keep the memory.
        table.slots.assign(slots, emptySlot);
        return;
    }
    // old is built at the new size and then swapped, so table.slots becomes the new array and old
    // holds the previous entries. Each entry is re-placed by the hash bits stored in its upper
    // half, with no lookup of the mark.
    Blocks<std::uint64_t> old(slots, emptySlot);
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

void MarkIndex::reserveTables(std::size_t incoming) {
    Table* tables[] = {&byMark, &byUrl, &byFold};
    // Writing a large table's fresh pages is most of what making it costs:
    // the three are made side by side.
    const std::size_t threads = incoming >= largeTableMarks ? std::size(tables) : 1;
    // With one thread, k = 0 walks all three tables in turn. With three, each thread takes one
    // table.
    inParallel(threads, [&](std::size_t k) {
        for (std::size_t t = k; t < std::size(tables); t += threads)
            tableReserve(*tables[t], tables[t]->count + incoming);
    });
}

void MarkIndex::tableInsert(Table& table, HashOf hashOf, std::uint32_t i) {
    // Grows before inserting, so the load stays at most half and a probe always reaches an empty
    // slot.
    if ((table.count + 1) * 2 > table.slots.size())
        tableReserve(table, table.count + 1);
    const std::size_t mask = table.slots.size() - 1;
    // The low 32 bits of the hash both pick the first slot and are stored in the slot's upper
    // half, beside the mark number in the lower half.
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
    // Linear probing until an empty slot. A slot whose stored bits differ is skipped without
    // reading the mark. On a match of those bits the full 64-bit hash is compared, and visit
    // returns true to stop the search.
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
    // Device identifiers and dates are sparse maps keyed by mark number, since most marks have
    // neither.
    if (auto it = deviceUUIDs.find(i); it != deviceUUIDs.end())
        m.deviceUUID = it->second;
    if (auto it = dates.find(i); it != dates.end())
        m.date = it->second;
    return m;
}

bool MarkIndex::isMark(std::uint32_t i, Mark::Source source, std::string_view title,
                       std::string_view url) const {
    // Compares the source exactly, but the title and URL through Text::equal, not byte by byte.
    return entry(i).source == source && Text::equal(this->title(i), title) &&
           Text::equal(this->url(i), url);
}

bool MarkIndex::contains(const Mark& mark) const {
    bool found = false;
    // Marks with an equal hash but other text make visit return false, so the probe goes on to
    // later slots.
    tableFind(byMark, &Entry::markHash, Mark::Hash{}(mark), [&](std::uint32_t j) {
        found = isMark(j, mark.source, mark.title, mark.url);
        return found;
    });
    return found;
}

std::vector<std::uint32_t> MarkIndex::marksWithUrl(std::string_view url) const {
    std::vector<std::uint32_t> out;
    // visit always returns false, so the whole probe chain is scanned. Unlike isMark, the URL
    // comparison here is byte for byte.
    tableFind(byUrl, &Entry::urlHash, bytesHash(url), [&](std::uint32_t j) {
        if (this->url(j) == url)
            out.push_back(j);
        return false;
    });
    return out;
}

std::span<const std::uint32_t> MarkIndex::characterStarts(std::uint32_t i, Field field) const {
    const FieldInfo& f = info(i, field);
    // Fields flagged simple keep no starts, because each of their bytes is one character. They get
    // an empty span.
    if (f.starts == none)
        return {};
    const auto& pool = store().characterStartPool;
    // A pool block holds the count first and then that many starts, so the span begins one past
    // the block.
    return std::span<const std::uint32_t>(pool.data() + f.starts + 1, pool[f.starts]);
}

// Maps a byte offset in the lowered buffer to the mark that holds it, searching from mark from
// onward. If the next eight marks miss, partition_point finds the first mark whose title starts
// after offset, and the mark before it is the answer.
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
    // Appends the number of boundaries and then each boundary as a 32-bit offset, so the block
    // takes one more slot than there are boundaries.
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
    // FieldInfo starts with its defaults, so a field that returns before any starts are kept has
    // none for them.
    FieldInfo f;
    if (Text::isAscii(text)) {
        // Most fields: lower-cased straight into the buffer, one byte a
        // character unless a CR LF pair joins two.
        f.flags = asciiFlag;
        f.offset = static_cast<std::uint32_t>(buffer.size());
        f.length = static_cast<std::uint32_t>(text.size());
        const std::size_t at = buffer.size();
        // Every field is followed by a NUL. takeField copies length + 1 bytes for this reason, and
        // keptSizes counts two extra bytes per mark.
        buffer.append(text).push_back('\0');
        // Only A to Z are lowered, which is all that case lowering changes in ASCII.
        for (char& c : std::span<char>(buffer.data() + at, text.size()))
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (text.find("\r\n") == std::string_view::npos) {
            f.flags |= simpleFlag;
            return f;
        }
        // An ASCII field with a CR LF pair keeps its character starts, since that pair is one
        // character in two bytes.
        f.starts = keepCharacterStarts(text, pool);
        return f;
    }
    // Non-ASCII text is lowered with Text::lower. When the result is all ASCII it is flagged like
    // any ASCII field; otherwise it is stored in decomposed form (NFD).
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
    // Starts are kept for every field not flagged simple: decomposed text, and ASCII text with a
    // CR LF pair.
    if (!(f.flags & simpleFlag)) {
        f.starts = keepCharacterStarts(lowered, pool);
    }
    return f;
}

MarkIndex::FieldInfo MarkIndex::takeField(const Batch& batch, const FieldInfo& field) {
    // Copies one field of a batch to the end of the index's own buffer. Its starts block, count
    // included, goes to the end of the own pool, and the copy's offsets point at the new places.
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

// Every branch must return the hash of what foldKey(title, url) would build, since foldGroup
// compares those keys. A non-ASCII URL builds the full key. An ASCII URL behind a non-ASCII title
// reuses the composed title, and all-ASCII text is hashed as it stands.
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
    // The thread_local buffer is reused across calls on one thread. It is released after a key
    // above 4096 bytes, so that one long key does not keep that memory on the thread.
    if (key.capacity() > 4096)
        std::string().swap(key);
    return hash;
}

std::string_view MarkIndex::composedTitle(std::uint32_t i) const {
    // A title already in composed form is its own composed title. Otherwise the composed copy is
    // looked up, with the stored title as fallback.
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
    // The mark hash is computed from the composed title, so canonically equivalent titles get the
    // same markHash.
    entry.markHash = Mark::Hash::ofComposedTitle(composedTitle, url, source);
    entry.title = prepareField(title, buffer, characterStartPool);
    entry.url = prepareField(url, buffer, characterStartPool);
    entry.urlHash = bytesHash(url);
    entry.foldHash = foldHash(title, composedTitle, url);
    if (!titleComposed) {
        entry.titleComposed = false;
        // Appended in position order. The sparse lists must stay sorted by position for valueAt's
        // cursor and for the lower_bound in insert.
        composedTitles.emplace_back(p, std::move(composed));
    }
    entry.text = texts.size();
    entry.titleLength = static_cast<std::uint32_t>(title.size());
    entry.urlLength = static_cast<std::uint32_t>(url.size());
    // texts keeps the raw title immediately followed by the raw URL. entry.text, titleLength and
    // urlLength locate both.
    texts.append(title).append(url);
    entry.source = source;
    entry.combined = combined;
    entries.push_back(entry);
    return p;
}

// Sizes every block once from the total text bytes. The buffer gets two extra bytes per mark for
// the two NULs.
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

// Plain items share one source, and they have no combined sources, devices or dates.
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
    // Bytes are shifted in from the most significant end. Example: "ab" gives 0x6162000000000000,
    // and "abc" adds 0x63 in the next byte, so "ab" is the smaller number, as it is the smaller
    // text.
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix <<= 8;
        if (i < title.size())
            prefix |= static_cast<unsigned char>(title[i]);
    }
    return prefix;
}

// Merges the sorted stretches of order between bounds into one, pairwise,
// round by round. Each round uses up to threads threads: its merges side by
// side, and each merge cut into pieces that go into their places on their
// own. ahead must be a strict total order.
template <class Ahead>
void mergeRuns(std::vector<std::uint32_t>& order, std::vector<std::size_t> bounds,
               const Ahead& ahead, std::size_t threads) {
    // bounds holds the start of each sorted run followed by the end of the last, so two values
    // mean one run and nothing to merge.
    if (bounds.size() <= 2)
        return;
    // Each round merges from one buffer into the other and then swaps them.
    std::vector<std::uint32_t, WorkingPages<std::uint32_t>> other(order.size());
    std::uint32_t* from = order.data();
    std::uint32_t* to = other.data();
    struct Piece {
        std::size_t a, aEnd, b, bEnd, out;
    };
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        std::vector<Piece> pieces;
        const std::size_t merges = bounds.size() / 2;
        // Threads are spread over the merges. Example: 4 threads and 2 merges cut each merge into
        // 2 pieces; 8 merges with 4 threads leave one piece each.
        const std::size_t cuts = std::max<std::size_t>(1, threads / merges);
        for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) {
            const std::size_t first = bounds[k], middle = bounds[k + 1];
            // An odd run left over at the end has no partner. last equals middle, so it is copied
            // across as a piece with an empty second half.
            const std::size_t last = k + 2 < bounds.size() ? bounds[k + 2] : middle;
            merged.push_back(last);
            // A stretch of the first run, and the marks of the second that
            // go before its end, make a piece of the merged run.
            std::size_t a = first, b = middle;
            for (std::size_t cut = 1; cut <= cuts; ++cut) {
                // Example: runs [0,4) and [4,8) with 2 cuts. The first piece takes a[0,2) and the
                // b marks ahead of from[2], up to bEnd, writing at 0. The second takes the rest
                // and writes at 2 + (bEnd - 4). Because ahead is strict and total, the pieces meet
                // exactly.
                std::size_t aEnd = first + (middle - first) * cut / cuts, bEnd = last;
                if (cut < cuts && aEnd < middle)
                    bEnd = static_cast<std::size_t>(
                        std::lower_bound(from + middle, from + last, from[aEnd], ahead) - from);
                if (cut == cuts)
                    aEnd = middle;
                pieces.push_back({a, aEnd, b, bEnd, first + (a - first) + (b - middle)});
                a = aEnd;
                b = bEnd;
            }
        }
        // The pieces write disjoint stretches of to, so they all merge at once.
        inParallel(pieces.size(), [&](std::size_t j) {
            const Piece& piece = pieces[j];
            std::merge(from + piece.a, from + piece.aEnd, from + piece.b, from + piece.bEnd,
                       to + piece.out, ahead);
        });
        std::swap(from, to);
        bounds = std::move(merged);
    }
    // After an odd number of rounds the result is in the other buffer and is copied back.
    if (from != order.data())
        std::copy(from, from + order.size(), order.data());
}

} // namespace

void MarkIndex::Batch::sortByTitle() {
    // The sort key is the composed title where one was made, and the raw title otherwise.
    Working<std::string_view> titles(entries.size());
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
    Working<Keyed> keyed(entries.size());
    for (std::uint32_t p = 0; p < keyed.size(); ++p)
        keyed[p] = {titlePrefix(titles[p]), p};
    // Equal titles are ordered by position, so the order is strict and total and repeats of a
    // title keep the order they came in.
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

// Flags each mark for which an earlier position in the parts, taken in order, has the same source,
// title and URL, so the first copy is kept. Positions run across the parts: with parts of 3 and 2
// marks, firsts is {0,3,5}, and position 4 is entry 1 of the second part. It returns an empty
// array when nothing repeats.
MarkIndex::Working<char> MarkIndex::Batch::findRepeats(const std::vector<const Batch*>& parts) {
    std::vector<std::size_t> firsts{0};
    for (const Batch* part : parts)
        firsts.push_back(firsts.back() + part->entries.size());
    const std::size_t count = firsts.back();
    // One thread per part, or at least one.
    const std::size_t threads = std::max<std::size_t>(1, parts.size());
    // The hashes side by side, so that each thread reads 8 bytes a mark.
    Working<std::uint64_t> hashes(count);
    inParallel(parts.size(), [&](std::size_t j) {
        const auto& entries = parts[j]->entries;
        for (std::size_t p = 0; p < entries.size(); ++p)
            hashes[firsts[j] + p] = entries[p].markHash;
    });
    auto entryAt = [&](std::size_t p) -> std::pair<const Batch*, const Entry*> {
        const auto j = static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), p) -
                                                firsts.begin() - 1);
        return {parts[j], &parts[j]->entries[p - firsts[j]]};
    };
    // Repeats are decided by the source plus Text::equal on the raw title and URL. The hash only
    // narrows down which marks get compared.
    auto sameMark = [&](std::size_t p, std::size_t q) {
        const auto [a, x] = entryAt(p);
        const auto [b, y] = entryAt(q);
        const std::string_view textA = a->texts, textB = b->texts;
        return x->source == y->source &&
               Text::equal(textA.substr(x->text, x->titleLength),
                           textB.substr(y->text, y->titleLength)) &&
               Text::equal(textA.substr(x->text + x->titleLength, x->urlLength),
                           textB.substr(y->text + y->titleLength, y->urlLength));
    };
    Working<char> repeated(count, 0);
    std::atomic<bool> anyRepeated{false};
    inParallel(threads, [&](std::size_t t) {
        // Open addressing over the hash and position of the first of each
        // mark; equal marks have equal hashes.
        struct Slot {
            std::uint64_t hash;
            std::uint32_t p;
        };
        std::size_t slots = 64;
        // Sized for about twice this thread's share of the marks, at least 64, and a power of two.
        // It grows when more than half full.
        while (slots < 2 * (count / threads + 1))
            slots *= 2;
        // A slot whose position is none is empty, so a mark's position must fit in 32 bits.
        Working<Slot> table(slots, Slot{0, none});
        std::size_t held = 0;
        auto grow = [&] {
            Working<Slot> old(table.size() * 2, Slot{0, none});
            old.swap(table);
            const std::size_t mask = table.size() - 1;
            for (const Slot& slot : old)
                if (slot.p != none) {
                    std::size_t at = slot.hash & mask;
                    while (table[at].p != none)
                        at = (at + 1) & mask;
                    table[at] = slot;
                }
        };
        bool found = false;
        for (std::size_t p = 0; p < count; ++p) {
            const std::uint64_t hash = hashes[p];
            // The high bits pick the thread, apart from the low bits that place a hash in the
            // table. Equal marks have equal hashes, so they always meet in one thread, which sees
            // them in position order.
            if ((hash >> 40) % threads != t)
                continue;
            const std::size_t mask = table.size() - 1;
            std::size_t at = hash & mask;
            bool repeat = false;
            // The probe stops at an empty slot, and that slot is where a mark with no earlier copy
            // is stored.
            for (; table[at].p != none; at = (at + 1) & mask)
                if (table[at].hash == hash && sameMark(table[at].p, p)) {
                    repeat = true;
                    break;
                }
            if (repeat) {
                repeated[p] = 1;
                found = true;
                continue;
            }
            table[at] = Slot{hash, static_cast<std::uint32_t>(p)};
            if (++held * 2 > table.size())
                grow();
        }
        if (found)
            anyRepeated = true;
    });
    if (!anyRepeated)
        return {};
    return repeated;
}

MarkIndex::Places MarkIndex::Batch::keptPlaces(std::span<const char> repeated) {
    // Returns the new position of each kept mark, and none for each repeat. Example: repeated
    // {0,1,0,0} gives {0,none,1,2}. With no repeat it is empty, which callers read as keeping
    // every mark.
    if (std::find(repeated.begin(), repeated.end(), 1) == repeated.end())
        return {};
    Places kept(repeated.size(), none);
    std::uint32_t next = 0;
    for (std::size_t p = 0; p < repeated.size(); ++p)
        if (!repeated[p])
            kept[p] = next++;
    return kept;
}

namespace {

// How much of the character start pool a field takes.
template <class Pool> std::size_t poolShare(const Pool& pool, std::uint32_t starts) {
    // A field whose starts are UINT32_MAX takes none of the pool. Any other field takes its count
    // slot plus that many starts.
    return starts == UINT32_MAX ? 0 : 1 + pool[starts];
}

} // namespace

MarkIndex::Batch::Sizes MarkIndex::Batch::keptSizes(const Places& kept) const {
    // Sizes after leaving out the repeats. Each mark left out gives up its texts, its two fields'
    // bytes plus their two NULs, and both fields' pool blocks.
    Sizes sizes{entries.size(), texts.size(), buffer.size(), characterStartPool.size()};
    if (kept.empty())
        return sizes;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        if (kept[p] != none)
            continue;
        const Entry& e = entries[p];
        --sizes.entries;
        sizes.texts -= e.titleLength + e.urlLength;
        sizes.buffer -= e.title.length + e.url.length + 2;
        sizes.pool -= poolShare(characterStartPool, e.title.starts) +
                      poolShare(characterStartPool, e.url.starts);
    }
    return sizes;
}

// Writes a prepared part into this batch's blocks, which are already sized, at the offsets before
// gives. Parts run side by side on disjoint ranges.
void MarkIndex::Batch::place(Batch&& part, const Sizes& before, const Places& kept) {
    const auto first = static_cast<std::uint32_t>(before.entries);
    if (kept.empty()) {
        // Nothing left out: the part's blocks go as they are.
        const auto bufferBase = static_cast<std::uint32_t>(before.buffer);
        const auto poolBase = static_cast<std::uint32_t>(before.pool);
        const std::uint64_t textsBase = before.texts;
        for (std::size_t p = 0; p < part.entries.size(); ++p) {
            Entry entry = part.entries[p];
            for (FieldInfo* field : {&entry.title, &entry.url}) {
                // The part's offsets become offsets in the whole batch, by adding the sizes of all
                // parts before it.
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
        // The part's title order, shifted by the part's first position.
        for (std::size_t r = 0; r < part.titleOrder.size(); ++r)
            titleOrder[first + r] = first + part.titleOrder[r];
        // Resets the part to free its memory. Its rare fields were taken earlier by
        // takeRareFields.
        part = Batch{};
        return;
    }
    Sizes at = before;
    for (std::size_t p = 0; p < part.entries.size(); ++p)
        if (kept[p] != none)
            entries[at.entries++] = moveMark(part, part.entries[p], *this, at);
    std::size_t r = first;
    for (std::uint32_t p : part.titleOrder)
        if (kept[p] != none)
            titleOrder[r++] = first + kept[p];
    part = Batch{};
}

// Copies one mark's two fields, their starts and its texts to the next free offsets in to,
// advancing at. memmove is used because to may be from itself, with ranges that overlap.
MarkIndex::Entry MarkIndex::Batch::moveMark(const Batch& from, Entry entry, Batch& to, Sizes& at) {
    auto moveField = [&](FieldInfo& field) {
        std::memmove(to.buffer.data() + at.buffer, from.buffer.data() + field.offset,
                     field.length + 1);
        field.offset = static_cast<std::uint32_t>(at.buffer);
        at.buffer += field.length + 1;
        if (field.starts == none)
            return;
        const std::size_t share = poolShare(from.characterStartPool, field.starts);
        std::memmove(to.characterStartPool.data() + at.pool,
                     from.characterStartPool.data() + field.starts, share * sizeof(std::uint32_t));
        field.starts = static_cast<std::uint32_t>(at.pool);
        at.pool += share;
    };
    moveField(entry.title);
    moveField(entry.url);
    std::memmove(to.texts.data() + at.texts, from.texts.data() + entry.text,
                 entry.titleLength + entry.urlLength);
    entry.text = at.texts;
    at.texts += entry.titleLength + entry.urlLength;
    return entry;
}

void MarkIndex::Batch::leaveOut(const Places& kept) {
    // Each kept mark's bytes move to where earlier ones were, or stay: never
    // over bytes still to be read.
    Sizes at;
    for (std::size_t p = 0; p < entries.size(); ++p)
        if (kept[p] != none)
            entries[at.entries++] = moveMark(*this, entries[p], *this, at);
    entries.resize(at.entries);
    texts.resize(at.texts);
    buffer.resize(at.buffer);
    characterStartPool.resize(at.pool);
    // Renumbers the sparse lists to the kept positions and drops entries of marks left out. kept
    // increases with position, so the lists stay sorted.
    auto keep = [&](auto& list) {
        std::size_t to = 0;
        for (auto& [p, value] : list)
            if (kept[p] != none)
                list[to++] = {kept[p], std::move(value)};
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(to), list.end());
    };
    keep(deviceUUIDs);
    keep(dates);
    keep(composedTitles);
}

void MarkIndex::Batch::takeRareFields(Batch& part, std::uint32_t first, const Places& kept) {
    auto keep = [&](auto& from, auto& to) {
        // Appends each part's values, renumbered into the whole batch. Parts are taken in order,
        // so the lists stay sorted by position.
        for (auto& [p, value] : from)
            if (kept.empty() || kept[p] != none)
                to.emplace_back(first + (kept.empty() ? p : kept[p]), std::move(value));
    };
    keep(part.deviceUUIDs, deviceUUIDs);
    keep(part.dates, dates);
    keep(part.composedTitles, composedTitles);
}

// The marks are taken by value, and prepare moves their device identifiers out.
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
    // Example: 250,000 marks, partMarks 100,000, 8 cores and maxParts of at least 2 give
    // min(maxParts, 8, 2) = 2 parts.
    const std::size_t partCount =
        std::min<std::size_t>({maxParts, cores, std::max<std::size_t>(1, count / partMarks)});
    if (partCount <= 1) {
        prepareRange(*this, 0, count);
        if (prepared)
            prepared();
        // A single part drops its own repeats before sorting, so the sort and the title order
        // cover only the marks kept.
        const auto kept = keptPlaces(findRepeats({this}));
        if (!kept.empty())
            leaveOut(kept);
        sortByTitle();
        return;
    }
    std::vector<Batch> parts(partCount);
    std::vector<std::size_t> ends(partCount);
    // Writing fresh memory first costs far more than writing it again: while
    // the parts are prepared, a thread of its own makes the pages of the
    // batch's large blocks present, at the sizes they will have (the lowered
    // texts about those of the texts).
    std::thread filler([&] {
        // Only this batch's own blocks are touched here, while the parts are prepared in their own
        // batches. A bad_alloc is swallowed; the resize calls below allocate again.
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
    // Each part takes the ceiling share. Example: 10 marks in 3 parts give [0,4), [4,8) and
    // [8,10).
    const std::size_t each = (count + partCount - 1) / partCount;
    inParallel(partCount, [&](std::size_t j) {
        const std::size_t from = std::min(count, j * each);
        const std::size_t to = std::min(count, from + each);
        prepareRange(parts[j], from, to);
        parts[j].sortByTitle();
    });
    filler.join();
    if (prepared)
        prepared();
    std::vector<const Batch*> partsRead;
    for (const Batch& part : parts)
        partsRead.push_back(&part);
    // Repeats are found across all parts together, so a mark repeated in a later part loses that
    // copy.
    const Working<char> repeated = findRepeats(partsRead);
    std::vector<Places> kept(partCount);
    std::vector<Sizes> sizes(partCount);
    inParallel(partCount, [&](std::size_t j) {
        if (!repeated.empty())
            kept[j] = keptPlaces(std::span<const char>(repeated).subspan(std::min(count, j * each),
                                                                         parts[j].size()));
        sizes[j] = parts[j].keptSizes(kept[j]);
    });
    // Where each part's kept marks go: after those of the parts before it.
    std::vector<Sizes> before(partCount);
    Sizes all;
    // Running totals: before[j] is where part j's kept marks start in every block, and ends[j] is
    // where they end among the entries.
    for (std::size_t j = 0; j < partCount; ++j) {
        before[j] = all;
        all.entries += sizes[j].entries;
        all.texts += sizes[j].texts;
        all.buffer += sizes[j].buffer;
        all.pool += sizes[j].pool;
        ends[j] = all.entries;
    }
    entries.resize(all.entries);
    texts.resize(all.texts);
    buffer.resize(all.buffer);
    characterStartPool.resize(all.pool);
    titleOrder.resize(all.entries);
    // The rarer fields are few: gathered here, before the parts go.
    for (std::size_t j = 0; j < partCount; ++j)
        takeRareFields(parts[j], static_cast<std::uint32_t>(before[j].entries), kept[j]);
    // takeRareFields has already run, so the parts can be moved and emptied here.
    inParallel(partCount, [&](std::size_t j) { place(std::move(parts[j]), before[j], kept[j]); });

    // Each part's stretch of titleOrder is sorted; merged pairwise.
    Working<std::string_view> titles(entries.size());
    Working<std::uint64_t> prefixes(entries.size());
    inParallel(partCount, [&](std::size_t j) {
        const auto first = static_cast<std::uint32_t>(before[j].entries);
        for (auto p = first; p < ends[j]; ++p)
            titles[p] = std::string_view(texts).substr(entries[p].text, entries[p].titleLength);
    });
    // composedTitles already holds final positions, from takeRareFields.
    for (const auto& [p, composed] : composedTitles)
        titles[p] = composed;
    inParallel(partCount, [&](std::size_t j) {
        for (auto p = before[j].entries; p < ends[j]; ++p)
            prefixes[p] = titlePrefix(titles[p]);
    });
    // The same order as sortByTitle's comparator, but over final positions. Placing keeps each
    // part's order and the parts follow one another, so ties by position agree with each part's
    // own sort, giving the strict total order that mergeRuns needs.
    auto ahead = [&](std::uint32_t a, std::uint32_t b) {
        if (prefixes[a] != prefixes[b])
            return prefixes[a] < prefixes[b];
        int c = titles[a].compare(titles[b]);
        return c != 0 ? c < 0 : a < b;
    };
    std::vector<std::size_t> bounds{0};
    bounds.insert(bounds.end(), ends.begin(), ends.end());
    mergeRuns(titleOrder, std::move(bounds), ahead, partCount);
}

bool MarkIndex::Batch::sameMarks(const Batch& other) const {
    // Compares the raw texts as one block plus the sparse lists. Together with equal title and URL
    // lengths per entry, this means every title and URL is equal. The buffer and title order are
    // derived from the texts and are not compared.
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
    // The cursor advances only on a match, so the list must be sorted by position and p must be
    // visited in increasing order.
    if (cursor < list.size() && list[cursor].first == p)
        return &list[cursor++].second;
    return nullptr;
}

} // namespace

void MarkIndex::takeOwnStorage() {
    // Copies the borrowed storage into the index's own before anything changes, leaving the shared
    // batch untouched.
    if (!borrowed)
        return;
    own = *borrowed;
    borrowed.reset();
}

void MarkIndex::insert(const std::shared_ptr<const Batch>& batch) {
    // Only a non-empty batch going into an empty index that borrows nothing is borrowed. Any other
    // insert copies the marks in.
    if (size() == 0 && !borrowed && batch->size() > 0)
        insertBorrowing(batch);
    else
        insert(*batch);
}

void MarkIndex::insertBorrowing(const std::shared_ptr<const Batch>& batch) {
    ++changes;
    const auto count = static_cast<std::uint32_t>(batch->size());
    // A batch holds no mark twice: every one of its marks comes in, at its
    // place in the batch's storage.
    borrowed = std::shared_ptr<const Storage>(batch, static_cast<const Storage*>(batch.get()));
    own = Storage{};
    // Sized for every mark before the parallel fill, so no table grows while another thread fills
    // it.
    reserveTables(count);
    groups.resize(count);
    // Each table costs a cache miss a mark: for a long batch the three are
    // filled side by side.
    auto fill = [&](const Table& table, HashOf hashOf, const auto& take) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Fetches the slot of a mark prefetchAhead places later, so that memory is on its way
            // by the time the mark is inserted.
            if (i + prefetchAhead < count)
                prefetchSlot(table, entry(i + prefetchAhead).*hashOf);
            take(i);
        }
    };
    auto insertInto = [&](Table& table, HashOf hashOf) {
        fill(table, hashOf, [&](std::uint32_t i) { tableInsert(table, hashOf, i); });
    };
    const std::function<void()> fills[] = {
        [&] { insertInto(byMark, &Entry::markHash); },
        [&] { insertInto(byUrl, &Entry::urlHash); },
        [&] {
            fill(byFold, &Entry::foldHash, [&](std::uint32_t i) {
                // byFold holds one mark per group, so it is filled through foldGroup and not by
                // inserting every mark. Only this thread writes groups and groupSizes.
                groups[i] = foldGroup(i, title(i), url(i), entry(i).foldHash);
            });
        },
    };
    const std::size_t threads = count >= largeTableMarks ? std::size(fills) : 1;
    inParallel(threads, [&](std::size_t k) {
        for (std::size_t t = k; t < std::size(fills); t += threads)
            fills[t]();
    });
    // In a borrowed batch, positions are mark numbers, so the sparse lists carry over unchanged.
    for (const auto& [p, composed] : batch->composedTitles)
        composedTitles.emplace(p, composed);
    for (const auto& [p, device] : batch->deviceUUIDs)
        deviceUUIDs.emplace(p, device);
    for (const auto& [p, date] : batch->dates)
        dates.emplace(p, date);
    titleOrder.assign(batch->titleOrder.begin(), batch->titleOrder.end());
    ranks.resize(count);
    // ranks is the inverse of titleOrder: a mark's place in title order.
    for (std::uint32_t r = 0; r < count; ++r)
        ranks[titleOrder[r]] = r;
}

void MarkIndex::insert(const Batch& batch, std::size_t from, std::size_t to) {
    const auto firstNew = size();
    ++changes;
    takeOwnStorage();
    const std::size_t incoming = batch.entries.size();
    // Inserts the slice [from, to) of the batch, with to clamped to its size.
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
        reserveTables(incoming);
    }

    // Maps a batch position to its new mark number. It stays none for duplicates and for positions
    // outside this slice.
    Places idOf(incoming, none);
    // The sparse lists' first entries at or after from.
    auto firstAt = [from](const auto& list) {
        return static_cast<std::size_t>(
            std::lower_bound(list.begin(), list.end(), from,
                             [](const auto& entry, std::size_t p) { return entry.first < p; }) -
            list.begin());
    };
    std::size_t nextUuid = firstAt(batch.deviceUUIDs), nextDate = firstAt(batch.dates),
                nextComposed = firstAt(batch.composedTitles);
    // Marks are inserted in batch order, so their new numbers grow with their positions.
    for (auto p = static_cast<std::uint32_t>(from); p < to; ++p)
        insertMark(batch, p, idOf, nextUuid, nextDate, nextComposed);
    // Merges only this slice's marks, the ones idOf numbers, into the title order.
    placeInTitleOrder(firstNew, batch.titleOrder, idOf);
}

bool MarkIndex::insertMark(const Batch& batch, std::uint32_t p, Places& idOf, std::size_t& nextUuid,
                           std::size_t& nextDate, std::size_t& nextComposed) {
    if (p + prefetchAhead < batch.entries.size()) {
        const Entry& later = batch.entries[p + prefetchAhead];
        prefetchSlot(byMark, later.markHash);
        prefetchSlot(byUrl, later.urlHash);
        prefetchSlot(byFold, later.foldHash);
    }
    const std::string_view batchTexts = batch.texts;
    Entry entry = batch.entries[p];
    const std::string_view title = batchTexts.substr(entry.text, entry.titleLength);
    const std::string_view url = batchTexts.substr(entry.text + entry.titleLength, entry.urlLength);
    // The sparse values are read before the duplicate check, so their cursors also move past a
    // mark that turns out to be a duplicate.
    const std::string* device = valueAt(batch.deviceUUIDs, nextUuid, p);
    const auto* date = valueAt(batch.dates, nextDate, p);
    const std::string* composed = valueAt(batch.composedTitles, nextComposed, p);
    bool duplicate = false;
    // Finds a duplicate among everything already in the index, including marks of earlier slices
    // and batches.
    tableFind(byMark, &Entry::markHash, entry.markHash, [&](std::uint32_t j) {
        duplicate = isMark(j, entry.source, title, url);
        return duplicate;
    });
    if (duplicate)
        return false;

    const auto i = size();
    if (composed)
        composedTitles.emplace(i, *composed);
    if (device)
        deviceUUIDs.emplace(i, *device);
    if (date)
        dates.emplace(i, *date);
    // Copies the lowered fields and their starts to the index's own storage. The raw texts follow
    // below.
    entry.title = takeField(batch, entry.title);
    entry.url = takeField(batch, entry.url);
    entry.text = own.texts.size();
    own.texts.append(title).append(url);
    own.entries.push_back(entry);
    // Runs after the entry is pushed, because foldGroup and tableInsert read entry(i).
    groups.push_back(foldGroup(i, title, url, entry.foldHash));
    // A placeholder; placeInTitleOrder sets the real rank.
    ranks.push_back(0);
    idOf[p] = i;
    tableInsert(byMark, &Entry::markHash, i);
    tableInsert(byUrl, &Entry::urlHash, i);
    return true;
}

// Looks up an existing mark with the same fold key. Keys are compared in full because hashes can
// collide. A match puts mark i in that mark's group and grows the group by one; otherwise mark i
// starts a new group numbered by the group count.
std::uint32_t MarkIndex::foldGroup(std::uint32_t i, std::string_view title, std::string_view url,
                                   std::uint64_t hash) {
    std::uint32_t group = none;
    tableFind(byFold, &Entry::foldHash, hash, [&](std::uint32_t j) {
        if (foldKey(this->title(j), this->url(j)) != foldKey(title, url))
            return false;
        group = groups[j];
        return true;
    });
    if (group != none) {
        ++groupSizes[group];
        return group;
    }
    // The first mark of a group stands for it in the fold table.
    groupSizes.push_back(1);
    tableInsert(byFold, &Entry::foldHash, i);
    return static_cast<std::uint32_t>(groupSizes.size() - 1);
}

void MarkIndex::prefetchSlot(const Table& table, std::uint64_t hash) {
    // The slot where a probe for this hash starts, the same one tableInsert and tableFind begin
    // with.
    __builtin_prefetch(&table.slots[static_cast<std::size_t>(hash) & (table.slots.size() - 1)]);
}

void MarkIndex::placeInTitleOrder(std::uint32_t firstNew,
                                  const std::vector<std::uint32_t>& batchOrder,
                                  const Places& idOf) {
    // Nothing was inserted, because every mark was a duplicate or the slice was empty.
    if (firstNew == size())
        return;
    // The batch came sorted; the marks taken from it keep that order, and
    // their numbers grow with their positions, so ties stay in insertion order.
    const auto middle = titleOrder.size();
    // The new marks are appended in the batch's title order. Merging them with the already sorted
    // marks before middle keeps everything sorted.
    for (std::uint32_t p : batchOrder)
        if (idOf[p] != none)
            titleOrder.push_back(idOf[p]);
    // Ordered by composed title, then by mark number, which agrees with the batch's own sort.
    auto before = [this](std::uint32_t a, std::uint32_t b) {
        int c = composedTitle(a).compare(composedTitle(b));
        return c != 0 ? c < 0 : a < b;
    };
    std::inplace_merge(titleOrder.begin(), titleOrder.begin() + static_cast<std::ptrdiff_t>(middle),
                       titleOrder.end(), before);
    // Every rank is rewritten, because the merge can move old marks as well as new ones.
    for (std::uint32_t r = 0; r < titleOrder.size(); ++r)
        ranks[titleOrder[r]] = r;
}
