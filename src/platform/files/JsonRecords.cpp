/*
 * Builds the JsonRecords tree in one forward pass of simdjson's on-demand parser over padded
 * bytes, either a copy made by parse() or a FileBuffer read by readFile(). Pass finds the first
 * member of the document's object named as the shape's top, and for each object member of it
 * readRecord numbers records in preorder and stores their strings flat in State. build() then
 * turns each record's parent into child ranges, after which the lookups only index State's arrays.
 * Keys and strings without escapes stay views into the kept bytes; the rest live in the parser's
 * buffer.
 */
#include "platform/files/JsonRecords.h"

#include "platform/files/FileBuffer.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace od = simdjson::ondemand;

namespace {

// Marks a top member whose value is no object, and stands as the parent of top records.
constexpr std::uint32_t noRecord = UINT32_MAX;
// As deep as the whole-document parser goes.
constexpr std::size_t maxDepth = 1024;

} // namespace

// Held through shared_ptr, so keepAlive() holders keep the bytes and the parser's buffer that
// views point into.
struct JsonRecords::State {
    std::unique_ptr<FileBuffer> file;
    std::string copy;  // the bytes of parse(), with padding
    od::parser parser; // its string buffer holds the strings that had escapes
    // The number of shape strings, set by build() before the pass: the row width of strings.
    std::size_t names = 0;
    // Record r's string i sits at r * names + i; an unset entry means the member was missing or no
    // string.
    std::vector<std::optional<std::string_view>> strings; // names per record
    // Each record's parent in preorder, noRecord for top records; read only by build() to make the
    // child lists, then released.
    std::vector<std::uint32_t> parents;
    // Each top name in document order with its record, or noRecord when its value is no object;
    // kept even then so a later repeat is skipped.
    std::vector<std::pair<std::string_view, std::uint32_t>> tops;
    std::vector<std::uint32_t> childStarts; // per record, into childList; one more at the end
    std::vector<std::uint32_t> childList;
};

namespace {

// One pass over the document, depth first; the children lists are made after.
class Pass {
public:
    Pass(JsonRecords::State& into, const JsonRecords::Shape& asked) : s(into), shape(asked) {}

    // Members other than the first of the top name are passed over unread as the loop advances; a
    // top member whose value is no object fails with the parser's error.
    simdjson::error_code document(od::document& doc) {
        od::object root;
        if (auto e = doc.get_object().get(root))
            return e;
        bool seenTop = false;
        for (auto member : root) {
            od::field field;
            std::string_view key;
            if (auto e = std::move(member).get(field); e || (e = keyOf(field, key)))
                return e;
            if (key != shape.top || seenTop)
                continue;
            seenTop = true;
            od::object tops;
            if (auto e = field.value().get_object().get(tops))
                return e;
            if (auto e = topRecords(tops))
                return e;
        }
        // Nothing may follow the document's object.
        if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return simdjson::TRAILING_CONTENT;
        // A document without the top member fails too, so build() gives nothing.
        return seenTop ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
    }

private:
    // Top records are read at depth 3: the document's object is depth 1 and the top member's
    // object depth 2.
    simdjson::error_code topRecords(od::object& tops) {
        for (auto member : tops) {
            od::field field;
            std::string_view key;
            if (auto e = std::move(member).get(field); e || (e = keyOf(field, key)))
                return e;
            // A linear scan of the names kept so far, so a repeated top name keeps its first
            // value.
            if (std::any_of(s.tops.begin(), s.tops.end(),
                            [&](const auto& top) { return top.first == key; }))
                continue;
            od::object object;
            auto e = field.value().get_object().get(object);
            if (e == simdjson::INCORRECT_TYPE) {
                s.tops.emplace_back(key, noRecord);
                continue;
            }
            if (e)
                return e;
            // readRecord gives its record the next index, which is this one, before its children
            // take later ones.
            const auto record = static_cast<std::uint32_t>(s.parents.size());
            s.tops.emplace_back(key, record);
            if (auto failed = readRecord(object, noRecord, 3))
                return failed;
        }
        return simdjson::SUCCESS;
    }

    // The string row is reserved before the members are read, so it stays at me * names whatever
    // the children add; depth is this object's nesting level.
    simdjson::error_code readRecord(od::object& object, std::uint32_t parent, std::size_t depth) {
        const auto me = static_cast<std::uint32_t>(s.parents.size());
        s.parents.push_back(parent);
        s.strings.resize(s.strings.size() + s.names);
        // The names met so far; the nested member's is the last bit.
        std::uint64_t seen = 0;
        // build() keeps names under 64, so with 63 strings this is bit 63 and one word still holds
        // every bit.
        const std::uint64_t nestedBit = std::uint64_t{1} << s.names;
        for (auto member : object) {
            od::field field;
            std::string_view key;
            if (auto e = std::move(member).get(field); e || (e = keyOf(field, key)))
                return e;
            for (std::size_t i = 0; i < s.names; ++i) {
                if (key != shape.strings[i] || (seen & (std::uint64_t{1} << i)))
                    continue;
                seen |= std::uint64_t{1} << i;
                std::optional<std::string_view> text;
                if (auto e = stringOf(field.value(), text))
                    return e;
                // A member that is no string leaves text unset, so string() gives nothing for it.
                s.strings[me * s.names + i] = text;
            }
            if (key != shape.nested || (seen & nestedBit))
                continue;
            // Set before the type check, so a first nested member that is no array makes later
            // ones of that name count for nothing too.
            seen |= nestedBit;
            od::array array;
            auto e = field.value().get_array().get(array);
            if (e == simdjson::INCORRECT_TYPE)
                continue;
            if (e)
                return e;
            // The array is one level below this object and its objects two, e.g. a record at depth
            // 1023 is refused since its children would be at 1025.
            if (depth + 2 > maxDepth)
                return simdjson::DEPTH_ERROR;
            for (auto element : array) {
                od::value value;
                od::json_type type;
                if (auto failed = std::move(element).get(value);
                    failed || (failed = value.type().get(type)))
                    return failed;
                // Elements that are no objects take no record index.
                if (type != od::json_type::object)
                    continue;
                od::object child;
                if (auto failed = value.get_object().get(child))
                    return failed;
                if (auto failed = readRecord(child, me, depth + 2))
                    return failed;
            }
        }
        return simdjson::SUCCESS;
    }

    // Keys and strings without escapes are views into the document's bytes;
    // the parser copies out only those with escapes.
    static const char* endOfPlain(const char* text) {
        // Stops at the closing quote or the first backslash; callers tell the two apart by the
        // character it stops on.
        while (*text != '"' && *text != '\\')
            ++text;
        return text;
    }

    static simdjson::error_code keyOf(od::field& field, std::string_view& key) {
        // raw() points just past the key's opening quote, into the document's bytes.
        const auto* start = reinterpret_cast<const char*>(field.key().raw());
        const char* end = endOfPlain(start);
        // No escape before the closing quote: the key is a view into the bytes State keeps.
        if (*end == '"') {
            key = std::string_view(start, static_cast<std::size_t>(end - start));
            return simdjson::SUCCESS;
        }
        // With an escape the parser unescapes the key into its string buffer, which State also
        // keeps.
        return field.unescaped_key().get(key);
    }

    static simdjson::error_code stringOf(od::value value, std::optional<std::string_view>& text) {
        od::json_type type;
        if (auto e = value.type().get(type))
            return e;
        // Any other type is no failure: text stays unset.
        if (type != od::json_type::string)
            return simdjson::SUCCESS;
        const std::string_view token = value.raw_json_token();
        // The raw token begins with the opening quote.
        const char* start = token.data() + 1;
        const char* end = endOfPlain(start);
        std::string_view found;
        if (*end == '"')
            found = std::string_view(start, static_cast<std::size_t>(end - start));
        else if (auto e = value.get_string().get(found))
            return e;
        text = found;
        return simdjson::SUCCESS;
    }

    JsonRecords::State& s;
    const JsonRecords::Shape& shape;
};

} // namespace

JsonRecords::JsonRecords(std::shared_ptr<State> parsed) : state(std::move(parsed)) {}
JsonRecords::JsonRecords(JsonRecords&&) noexcept = default;
JsonRecords& JsonRecords::operator=(JsonRecords&&) noexcept = default;
JsonRecords::~JsonRecords() = default;

// bytes is the document without padding and capacity the buffer's whole size, padding included, as
// simdjson's padded view requires.
std::optional<JsonRecords> JsonRecords::build(std::shared_ptr<State> state, std::string_view bytes,
                                              std::size_t capacity, const Shape& shape) {
    // A record's names met are bits of one word.
    if (shape.strings.size() >= 64)
        return std::nullopt;
    state->names = shape.strings.size();
    od::document doc;
    if (state->parser.iterate(simdjson::padded_string_view(bytes.data(), bytes.size(), capacity))
            .get(doc))
        return std::nullopt;
    // Any failure of the pass, including a missing top member, gives nothing rather than a partial
    // tree.
    if (Pass(*state, shape).document(doc))
        return std::nullopt;
    // Each record's children side by side, in document order.
    const std::size_t count = state->parents.size();
    // A counting sort: childStarts[p + 1] counts p's children, the prefix sum makes offsets and
    // next places each record. E.g. parents [none, 0, 0, 1] give counts [0, 2, 1, 0, 0], offsets
    // [0, 2, 3, 3, 3] and childList [1, 2, 3].
    state->childStarts.assign(count + 1, 0);
    for (std::uint32_t parent : state->parents)
        if (parent != noRecord)
            ++state->childStarts[parent + 1];
    for (std::size_t r = 0; r < count; ++r)
        state->childStarts[r + 1] += state->childStarts[r];
    state->childList.resize(state->childStarts[count]);
    std::vector<std::uint32_t> next(state->childStarts.begin(), state->childStarts.end() - 1);
    // Records go in increasing index, which is document order, so each list keeps its array's
    // order.
    for (std::uint32_t r = 0; r < count; ++r)
        if (const std::uint32_t parent = state->parents[r]; parent != noRecord)
            state->childList[next[parent]++] = r;
    state->parents = {};
    return JsonRecords(std::move(state));
}

std::optional<JsonRecords> JsonRecords::parse(std::string_view bytes, const Shape& shape) {
    auto state = std::make_shared<State>();
    // Reserved to the padded size first, so assign and append do not move the bytes.
    state->copy.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
    state->copy.assign(bytes);
    state->copy.append(simdjson::SIMDJSON_PADDING, '\0');
    // The view covers the document only; the capacity counts the padding zeros after it.
    return build(state, std::string_view(state->copy.data(), bytes.size()), state->copy.size(),
                 shape);
}

std::optional<JsonRecords> JsonRecords::readFile(const std::string& path, std::size_t maxBytes,
                                                 const Shape& shape) {
    auto state = std::make_shared<State>();
    state->file = FileBuffer::read(path, maxBytes, simdjson::SIMDJSON_PADDING);
    if (!state->file)
        return std::nullopt;
    const std::string_view bytes = state->file->bytes();
    return build(state, bytes, state->file->capacity(), shape);
}

std::optional<std::uint32_t> JsonRecords::top(std::string_view name) const {
    for (const auto& [key, record] : state->tops)
        if (key == name)
            return record == noRecord ? std::nullopt : std::optional(record);
    return std::nullopt;
}

std::size_t JsonRecords::recordCount() const {
    // childStarts has one entry more than there are records, so an empty tree counts 0.
    return state->childStarts.size() - 1;
}

// record must be below recordCount(); no bound is checked.
std::span<const std::uint32_t> JsonRecords::children(std::uint32_t record) const {
    const std::uint32_t from = state->childStarts[record];
    return std::span<const std::uint32_t>(state->childList)
        .subspan(from, state->childStarts[record + 1] - from);
}

// record must be below recordCount() and which below the shape's string count; neither is checked.
std::optional<std::string_view> JsonRecords::string(std::uint32_t record, std::size_t which) const {
    return state->strings[record * state->names + which];
}
