#include "platform/text/CharsetDetector.h"

#include "platform/text/Text.h"
#include "platform/text/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace {

// How far into the document a <meta> declaration is looked for. Browsers look
// at the first 1024 bytes; exports put comments and long meta tags first.
constexpr std::size_t declarationWindow = 4096;
// How much text the detector weighs: enough for its statistics, bounded so a
// large file is judged in milliseconds.
constexpr std::size_t detectionSample = 256 * 1024;

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Labels browsers read as Windows-1252, whose bytes 0x80-0x9F are letters
// and signs rather than control characters.
std::string canonicalLabel(std::string label) {
    label = asciiLower(label);
    static const std::array<std::string_view, 9> windows1252 = {
        "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",  "l1",
        "us-ascii",   "ascii",     "cp1252",     "x-cp1252"};
    if (std::find(windows1252.begin(), windows1252.end(), label) != windows1252.end())
        return "windows-1252";
    return label;
}

bool isUnicodeWithoutMark(const std::string& label) {
    // A document cannot declare UTF-16 or UTF-32 in ASCII bytes it would not
    // have; such a declaration is a leftover and is not believed.
    return label.rfind("utf-16", 0) == 0 || label.rfind("utf-32", 0) == 0;
}

// Lines holding bytes beyond ASCII carry what tells one charset from another;
// the detector sees those first, up to the sample size.
std::string sampleForDetection(std::string_view bytes) {
    std::string sample;
    std::size_t start = 0;
    while (start < bytes.size() && sample.size() < detectionSample) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start + (end < bytes.size() ? 1 : 0));
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            sample.append(line.substr(0, detectionSample - sample.size()));
        start = end + 1;
    }
    if (sample.empty())
        sample.assign(bytes.substr(0, detectionSample));
    return sample;
}

// Bytes that fit no character become U+FFFD, as they do in a browser; ICU
// would give some charsets' substitute byte 0x1A, a control character.
void replacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

struct DetectorCloser {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

} // namespace

std::optional<std::string> CharsetDetector::decode(std::string bytes) {
    // The common case keeps the bytes as they are, without a copy. Text after
    // a UTF-16 or UTF-32 mark is never valid UTF-8 (bytes FE and FF are not).
    if (bytes.rfind("\xEF\xBB\xBF", 0) != 0 && Text::isValidUtf8(bytes))
        return bytes;
    if (auto text = TextDecoder::decode(bytes))
        return text;
    if (auto declared = declaredCharset(bytes); declared && *declared != "utf-8") {
        if (auto text = convert(bytes, *declared))
            return text;
    }
    return convert(bytes, detectedCharset(bytes));
}

std::optional<std::string> CharsetDetector::declaredCharset(std::string_view bytes) {
    const std::string head = asciiLower(bytes.substr(0, declarationWindow));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        const std::size_t end = head.find('>', at);
        const std::string_view tag = std::string_view(head).substr(
            at, end == std::string::npos ? std::string::npos : end - at);
        at += 5;
        std::size_t key = tag.find("charset");
        if (key == std::string_view::npos)
            continue;
        std::size_t i = key + 7;
        auto skipSpaces = [&] {
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
                ++i;
        };
        skipSpaces();
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        skipSpaces();
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        std::size_t first = i;
        while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])) ||
                                  tag[i] == '-' || tag[i] == '_' || tag[i] == '.' || tag[i] == ':'))
            ++i;
        if (i == first)
            continue;
        std::string label = canonicalLabel(std::string(tag.substr(first, i - first)));
        if (label == "utf8")
            label = "utf-8";
        if (isUnicodeWithoutMark(label))
            return std::nullopt;
        return label;
    }
    return std::nullopt;
}

std::string CharsetDetector::detectedCharset(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return "windows-1252";
    const std::string sample = sampleForDetection(bytes);
    // Markup says nothing about the language; the filter looks past the tags.
    ucsdet_enableInputFilter(detector.get(), true);
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    const char* name = U_SUCCESS(status) && match ? ucsdet_getName(match, &status) : nullptr;
    if (U_FAILURE(status) || !name)
        return "windows-1252";
    return canonicalLabel(name);
}

std::optional<std::string> CharsetDetector::convert(std::string_view bytes,
                                                    const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), replacementCharacter, nullptr, nullptr, nullptr, &status);
    // Most text grows little; a larger need is measured by the first run.
    std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
    auto run = [&] {
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        return ucnv_toAlgorithmic(UCNV_UTF8, converter.get(), out.data(),
                                  static_cast<int32_t>(out.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
    };
    int32_t length = run();
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        length = run();
    }
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}
