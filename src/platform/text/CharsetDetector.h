#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads text whose encoding nobody named, as a browser reads a saved page:
// a byte-order mark (UTF-8, UTF-16, UTF-32) decides, else bytes that are
// valid UTF-8 are UTF-8, else the charset that the document's own <meta>
// declares, else the charset that ICU's detector finds likeliest.
class CharsetDetector {
public:
    // The text as UTF-8; bytes that do not fit the charset become U+FFFD.
    // nullopt only when no converter can be had for the charset found. Bytes
    // that are UTF-8 already are given back as they are (move them in).
    static std::optional<std::string> decode(std::string bytes);

    // The charset named by the first <meta charset=...> or
    // <meta http-equiv content="...; charset=..."> near the start, with the
    // labels that mean Latin-1 or ASCII read as Windows-1252, as browsers do.
    static std::optional<std::string> declaredCharset(std::string_view bytes);
    // ICU's likeliest charset for the bytes (Windows-1252 when it has none).
    static std::string detectedCharset(std::string_view bytes);
    // The bytes converted from the charset to UTF-8; nullopt for an unknown charset.
    static std::optional<std::string> convert(std::string_view bytes, const std::string& charset);
};
