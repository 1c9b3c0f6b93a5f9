#include "platform/files/Json.h"

#include "platform/files/FileBuffer.h"
#include "platform/runtime/LargePages.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

using Element = simdjson::dom::element;
static_assert(sizeof(Element) <= 16 && alignof(Element) <= 8);
static_assert(std::is_trivially_copyable_v<Element>);

} // namespace

struct Json::Document {
    simdjson::dom::parser parser;
    Element root;
};

namespace {

Element elementOf(const unsigned char* handle) {
    Element element;
    std::memcpy(static_cast<void*>(&element), handle, sizeof(Element));
    return element;
}

} // namespace

Json::Value Json::Value::wrap(const void* element) {
    Value value;
    std::memcpy(value.handle, element, sizeof(Element));
    value.present = true;
    return value;
}

bool Json::Value::isNull() const {
    return !present || elementOf(handle).is_null();
}

Json::Value Json::Value::operator[](std::string_view name) const {
    if (!present)
        return {};
    simdjson::dom::object object;
    if (elementOf(handle).get_object().get(object))
        return {};
    Element member;
    if (object.at_key(name).get(member))
        return {};
    return wrap(&member);
}

std::optional<Json::Object> Json::Value::object() const {
    if (!present || !elementOf(handle).is_object())
        return std::nullopt;
    Object object;
    object.value = *this;
    return object;
}

Json::Object Json::Value::objectOrEmpty() const {
    if (auto object = this->object())
        return *object;
    return {};
}

std::optional<std::vector<Json::Value>> Json::Value::array() const {
    if (!present)
        return std::nullopt;
    simdjson::dom::array array;
    if (elementOf(handle).get_array().get(array))
        return std::nullopt;
    std::vector<Value> out;
    for (Element item : array)
        out.push_back(wrap(&item));
    return out;
}

std::optional<std::string_view> Json::Value::string() const {
    if (!present)
        return std::nullopt;
    std::string_view text;
    if (elementOf(handle).get_string().get(text))
        return std::nullopt;
    return text;
}

bool Json::Object::contains(std::string_view name) const {
    if (!value.present)
        return false;
    Element member;
    return !elementOf(value.handle).get_object().at_key(name).get(member);
}

Json::Value Json::Object::operator[](std::string_view name) const {
    return value[name];
}

Json::Json(std::unique_ptr<Document> parsed) : document(std::move(parsed)) {}
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

std::optional<Json> Json::parse(std::string_view bytes) {
    auto document = std::make_unique<Document>();
    // simdjson refuses nesting deeper than its limit (1024) rather than recursing.
    if (document->parser.parse(bytes.data(), bytes.size(), true).get(document->root))
        return std::nullopt;
    return Json(std::move(document));
}

namespace {

// From this size on, the parser's own memory is offered large pages.
constexpr std::size_t largeDocument = std::size_t{4} << 20;

// The parser's buffers for a document of this many bytes, made before the
// parse rather than by it so that they can be offered large pages: its
// structure and strings are several times the size of the document, and
// filling them page by page is most of the cost of parsing a large one.
bool allocateOnLargePages(simdjson::dom::parser& parser, std::size_t bytes) {
    if (parser.allocate(bytes) != simdjson::SUCCESS ||
        parser.doc.allocate(bytes) != simdjson::SUCCESS)
        return false;
    // Lower bounds of the sizes simdjson gives each buffer for that capacity.
    LargePageMemory::offer(parser.doc.tape.get(), bytes * sizeof(std::uint64_t));
    LargePageMemory::offer(parser.doc.string_buf.get(), bytes);
    LargePageMemory::offer(parser.implementation->structural_indexes.get(),
                           bytes * sizeof(std::uint32_t));
    return true;
}

} // namespace

std::optional<Json> Json::parseFile(const std::string& path, std::size_t maxBytes) {
    auto file = FileBuffer::read(path, maxBytes, simdjson::SIMDJSON_PADDING);
    if (!file)
        return std::nullopt;
    const std::string_view bytes = file->bytes();
    // The document keeps copies of its strings, so the buffer may go after parsing.
    auto document = std::make_unique<Document>();
    if (bytes.size() >= largeDocument && !allocateOnLargePages(document->parser, bytes.size()))
        return std::nullopt;
    if (document->parser.parse(bytes.data(), bytes.size(), false).get(document->root))
        return std::nullopt;
    return Json(std::move(document));
}

Json::Value Json::root() const {
    return Value::wrap(&document->root);
}
