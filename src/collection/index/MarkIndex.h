#pragma once

#include "collection/model/Mark.h"
#include "collection/model/PlainMarks.h"
#include "platform/runtime/LargePages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The marks of the bookmark index, each kept with what a search needs, made
// once when the mark comes in so that a keystroke never lower-cases,
// normalises or hashes a mark again:
// - its title and URL lower-cased and decomposed, side by side in one buffer
//   (so a substring search is one scan of that buffer), with the places where
//   their user-perceived characters begin when that is not simply every byte;
// - the keys that find an equal mark, the marks that fold into one row (equal
//   title, ":" and URL) and the marks of one URL (for use counts);
// - its place in title order (scalar order after composition).
// Marks keep their insertion order; an equal mark inserted later is dropped.
class MarkIndex {
public:
    using Mark = ::Mark;

private:
    static constexpr std::uint8_t asciiFlag = 1;
    static constexpr std::uint8_t simpleFlag = 2;
    static constexpr std::uint32_t none = UINT32_MAX;

    struct FieldInfo {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::uint32_t starts = none; // into characterStartPool: count, then the starts
        std::uint8_t flags = 0;
    };
    struct Entry {
        FieldInfo title, url;
        std::uint64_t markHash = 0, foldHash = 0, urlHash = 0;
        std::uint64_t text = 0; // title then URL, as they came, in texts
        std::uint32_t titleLength = 0, urlLength = 0;
        Mark::Source source = Mark::Source::Custom;
        Mark::SourceSet combined;
        bool titleComposed = true; // the title is its own composed form
    };
    // Blocks the size of all marks, on pages of their own.
    using Bytes = std::basic_string<char, std::char_traits<char>, LargePages<char>>;
    template <class T> using Blocks = std::vector<T, LargePages<T>>;
    // A working list of a build, freed before the build ends.
    template <class T> using Working = std::vector<T, WorkingPages<T>>;
    using Places = Working<std::uint32_t>;
    // What is kept of each mark, and the texts its entry points into: a
    // batch's, or the index's.
    // The allocator is stateless, so a move never allocates and cannot throw.
    struct Storage { // NOLINT(bugprone-exception-escape)
        Blocks<Entry> entries;
        Bytes texts;
        Bytes buffer;
        Blocks<std::uint32_t> characterStartPool;
    };

public:
    enum class Field : std::uint8_t { Title, Url };

    // A list of marks with everything the index keeps of each worked out:
    // pure work on the list alone, so any thread can make it, and the thread
    // that owns the index only has to take it in.
    class Batch : private Storage { // NOLINT(bugprone-exception-escape): as Storage
    public:
        Batch() = default;
        // A list of partMarks or more marks is prepared in parts, each on a
        // thread (up to maxParts, and the machine's cores).
        explicit Batch(std::vector<Mark> marks, std::size_t partMarks = defaultPartMarks);
        // The same batch as from the plain marks made Marks, without making
        // them. The text the marks point into is let go as soon as the batch
        // has its own copy, so that the batch's memory can take its place.
        explicit Batch(PlainMarks marks, std::size_t partMarks = defaultPartMarks);
        static constexpr std::size_t defaultPartMarks = 8192;
        static constexpr std::size_t maxParts = 8;
        std::size_t size() const { return entries.size(); }
        // Whether both hold the same marks in the same order, to the byte
        // (what the index keeps of a batch follows from those alone).
        bool sameMarks(const Batch& other) const;

    private:
        friend class MarkIndex;
        // Prepares count marks, whose titles and URLs hold textBytes bytes,
        // in parts on threads of their own for a long list:
        // prepareRange(part, from, to) prepares those from up to to. The
        // marks are not read after prepared() is called.
        void
        prepareInParts(std::size_t count, std::size_t partMarks, std::size_t textBytes,
                       const std::function<void(Batch&, std::size_t, std::size_t)>& prepareRange,
                       const std::function<void()>& prepared = {});
        // Prepares the marks after those there are (moving out their rarer fields).
        void prepare(std::span<Mark> marks);
        void prepare(std::span<const PlainMarks::Item> items, Mark::Source source);
        // Appends the entry and texts of a mark with these fields; answers its position.
        std::uint32_t prepareEntry(std::string_view title, std::string_view url,
                                   Mark::Source source, Mark::SourceSet combined);
        // Fills titleOrder.
        void sortByTitle();
        struct Sizes {
            std::size_t entries = 0, texts = 0, buffer = 0, pool = 0;
        };
        // A mark equal to an earlier one of the list is one the index would
        // drop: the batch leaves it out, so that an empty index can keep the
        // batch's storage whatever the list repeats. Answers, for the parts
        // taken one after the other, which marks repeat an earlier one, or
        // nothing when none does. Each of the parts' threads looks at the
        // marks whose hashes fall to it, with a table that fits its cache.
        static Working<char> findRepeats(const std::vector<const Batch*>& parts);
        // Each mark's place once the repeats among them are left out (none
        // for those), or nothing when none is.
        static Places keptPlaces(std::span<const char> repeated);
        // What the part holds of the marks kept.
        Sizes keptSizes(const Places& kept) const;
        // Copies the kept marks of a part prepared on its own into their
        // place, made ready for them, their positions and offsets moved on
        // by the sizes before them.
        void place(Batch&& part, const Sizes& before, const Places& kept);
        // Copies the bytes of entry, a mark of from, to their places at in to
        // (from itself, when at lies at or before them), moving at past them,
        // and gives the entry as it is there.
        static Entry moveMark(const Batch& from, Entry entry, Batch& to, Sizes& at);
        // Leaves out the marks not kept, in place, for a batch prepared as
        // one part (its marks' bytes lie in their order).
        void leaveOut(const Places& kept);
        // Takes the rarer fields of the part's kept marks, the first of which
        // goes at position first.
        void takeRareFields(Batch& part, std::uint32_t first, const Places& kept);
        // The storage is as in the index, but offsets point into this batch.
        std::vector<std::pair<std::uint32_t, std::string>> deviceUUIDs;
        std::vector<std::pair<std::uint32_t, std::chrono::system_clock::time_point>> dates;
        std::vector<std::pair<std::uint32_t, std::string>> composedTitles;
        // Positions in title order, ties by position.
        std::vector<std::uint32_t> titleOrder;
    };

    MarkIndex();

    void clear();
    // Inserts the marks in list order; a mark equal to one already held is dropped.
    void insert(std::vector<Mark> marks) {
        insert(std::make_shared<const Batch>(std::move(marks)));
    }
    void insert(const Batch& batch) { insert(batch, 0, batch.size()); }
    // The same; an empty index takes in every mark of the batch (which
    // holds none twice) and keeps the batch's storage rather than a copy of
    // it, for as long as nothing else comes in.
    void insert(const std::shared_ptr<const Batch>& batch);
    // Inserts the batch's marks at positions from up to to (the batch is
    // left as it is, so one batch can fill several indexes): a batch can go
    // in a slice at a time, with the same result as at once.
    void insert(const Batch& batch, std::size_t from, std::size_t to);

    // Changes whenever marks come or go. An index is not safe to change
    // while another thread reads it: the bookmark index publishes complete
    // ones only.
    std::uint64_t generation() const { return changes; }

    std::uint32_t size() const { return static_cast<std::uint32_t>(groups.size()); }
    // A copy of a mark as it came in.
    Mark mark(std::uint32_t i) const;
    std::string_view title(std::uint32_t i) const {
        const Entry& e = entry(i);
        return std::string_view(store().texts).substr(e.text, e.titleLength);
    }
    std::string_view url(std::uint32_t i) const {
        const Entry& e = entry(i);
        return std::string_view(store().texts).substr(e.text + e.titleLength, e.urlLength);
    }
    Mark::Source source(std::uint32_t i) const { return entry(i).source; }
    Mark::SourceSet combinedSources(std::uint32_t i) const { return entry(i).combined; }
    bool contains(const Mark& mark) const;

    // The lower-cased, decomposed form of a field.
    std::string_view lowered(std::uint32_t i, Field field) const {
        const FieldInfo& f = info(i, field);
        return std::string_view(store().buffer).substr(f.offset, f.length);
    }
    bool isAscii(std::uint32_t i, Field field) const { return info(i, field).flags & asciiFlag; }
    // ASCII without a CR LF pair: every byte is a character of its own.
    bool isSimple(std::uint32_t i, Field field) const { return info(i, field).flags & simpleFlag; }
    // Where the characters of a field that is not simple begin, plus its length.
    std::span<const std::uint32_t> characterStarts(std::uint32_t i, Field field) const;

    // All lowered fields of all marks, each followed by a NUL byte, titles
    // before URLs, in insertion order.
    std::string_view allLowered() const { return store().buffer; }
    // The mark whose fields hold the byte at offset of allLowered(); the search
    // starts at mark from, which lies at or before it.
    std::uint32_t markAt(std::size_t offset, std::uint32_t from = 0) const;
    // Where a mark's fields start and end in allLowered().
    std::size_t titleStart(std::uint32_t i) const { return entry(i).title.offset; }
    std::size_t urlStart(std::uint32_t i) const { return entry(i).url.offset; }
    std::size_t end(std::uint32_t i) const {
        return static_cast<std::size_t>(entry(i).url.offset) + entry(i).url.length + 1;
    }

    // Marks whose "title:URL" texts are equal share a fold group.
    std::uint32_t group(std::uint32_t i) const { return groups[i]; }
    std::uint32_t groupCount() const { return static_cast<std::uint32_t>(groupSizes.size()); }
    std::uint32_t groupSize(std::uint32_t g) const { return groupSizes[g]; }

    // Place in title order: ties between equal titles go by insertion order.
    std::uint32_t titleRank(std::uint32_t i) const { return ranks[i]; }
    const std::vector<std::uint32_t>& byTitle() const { return titleOrder; }

    // The marks whose URL has exactly these bytes.
    std::vector<std::uint32_t> marksWithUrl(std::string_view url) const;

private:
    // Open addressing over mark numbers. A slot holds the low 32 bits of the
    // mark's hash above its number: probing and growing read only the slots,
    // and an entry is looked at only when those bits match.
    struct Table {
        Blocks<std::uint64_t> slots;
        std::size_t count = 0;
    };
    static constexpr std::uint64_t emptySlot = UINT64_MAX;
    using HashOf = std::uint64_t Entry::*;
    void tableInsert(Table& table, HashOf hashOf, std::uint32_t i);
    void tableReserve(Table& table, std::size_t count);
    // Makes room in each table for as many more marks.
    void reserveTables(std::size_t incoming);
    static constexpr std::size_t largeTableMarks = 1 << 17;
    template <class Visit>
    void tableFind(const Table& table, HashOf hashOf, std::uint64_t hash, Visit visit) const;

    const Storage& store() const { return borrowed ? *borrowed : own; }
    const Entry& entry(std::uint32_t i) const { return store().entries[i]; }
    const FieldInfo& info(std::uint32_t i, Field field) const {
        return field == Field::Title ? entry(i).title : entry(i).url;
    }
    // Makes the storage the index's own, a copy of the borrowed one.
    void takeOwnStorage();
    // Takes in every mark of a batch, keeping the batch's storage.
    void insertBorrowing(const std::shared_ptr<const Batch>& batch);
    // Takes in one mark of a batch, copying it; false when it was already held.
    bool insertMark(const Batch& batch, std::uint32_t p, Places& idOf, std::size_t& nextUuid,
                    std::size_t& nextDate, std::size_t& nextComposed);
    // The fold group of mark i, which has these fields and fold hash: that of
    // an earlier mark with the same fold key, or a new one that i stands for.
    std::uint32_t foldGroup(std::uint32_t i, std::string_view title, std::string_view url,
                            std::uint64_t hash);
    // The probes are cache misses; the hashes are known ahead, so the slots
    // of a later mark are fetched while one is handled.
    static constexpr std::uint32_t prefetchAhead = 16;
    static void prefetchSlot(const Table& table, std::uint64_t hash);
    // Appends the lowered form of text, and where its characters start, to
    // buffer and pool.
    static FieldInfo prepareField(std::string_view text, Bytes& buffer,
                                  Blocks<std::uint32_t>& pool);
    // Copies a field of the batch into the index.
    FieldInfo takeField(const Batch& batch, const FieldInfo& field);
    static std::string foldKey(std::string_view title, std::string_view url);
    static std::uint64_t foldHash(std::string_view title, std::string_view composedTitle,
                                  std::string_view url);
    bool isMark(std::uint32_t i, Mark::Source source, std::string_view title,
                std::string_view url) const;
    std::string_view composedTitle(std::uint32_t i) const;
    void placeInTitleOrder(std::uint32_t firstNew, const std::vector<std::uint32_t>& batchOrder,
                           const Places& idOf);

    // The entries, and the marks' titles and URLs as they came, one after the
    // other (a copy reads them front to back, and no mark costs two
    // allocations): the index's own, or those of the one batch it holds.
    Storage own;
    std::shared_ptr<const Storage> borrowed;
    // Each mark's fold group and place in title order.
    std::vector<std::uint32_t> groups, ranks;
    // The rarer fields, for the marks that have them.
    std::unordered_map<std::uint32_t, std::string> deviceUUIDs;
    std::unordered_map<std::uint32_t, std::chrono::system_clock::time_point> dates;
    std::vector<std::uint32_t> groupSizes;
    std::vector<std::uint32_t> titleOrder;
    // Composed titles, kept only where they differ from the title itself.
    std::unordered_map<std::uint32_t, std::string> composedTitles;
    Table byMark, byFold, byUrl;
    std::uint64_t changes = 0;
};
