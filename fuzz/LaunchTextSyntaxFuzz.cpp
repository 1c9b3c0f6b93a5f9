// The first-launch notice's host comes from the settings file and a template
// link from another start: any bytes, of any length, must be checked without
// harm. On short inputs the checks must agree with the patterns they stand
// for (length bounds aside), which a backtracking matcher can still run.
#include "interface/app/LaunchTextSyntax.h"

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The input repeated to tens of thousands of characters, as a setting may
    // hold, is checked too (without the patterns, which would overflow).
    if (size > 0) {
        std::string longText;
        while (longText.size() < 30000)
            longText += text;
        (void)LaunchTextSyntax::isHostAndPort(longText);
        (void)LaunchTextSyntax::isLoopbackHost(longText);
        (void)LaunchTextSyntax::templateLinkDigest(longText);
    }
    const bool hostAndPort = LaunchTextSyntax::isHostAndPort(text);
    const bool loopback = LaunchTextSyntax::isLoopbackHost(text);
    const std::optional<std::string> digest = LaunchTextSyntax::templateLinkDigest(text);
    if (digest && digest->size() != 32)
        __builtin_trap();
    if (size > 64)
        return 0;

    static const std::regex validHost(R"((\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:\d{1,5})?)");
    static const std::regex loopbackHost(R"((localhost|127(\.\d{1,3}){3}|\[::1\])(:\d+)?)",
                                         std::regex::icase);
    static const std::regex link(R"(quillmote://([0-9A-Fa-f]{32})/?)", std::regex::icase);
    // Host names are bounded at 253 characters and addresses at 45.
    if (size <= 40 && hostAndPort != std::regex_match(text, validHost))
        __builtin_trap();
    if (loopback != std::regex_match(text, loopbackHost))
        __builtin_trap();
    std::smatch match;
    const bool linked = std::regex_match(text, match, link);
    if (linked != digest.has_value() || (linked && match[1].str() != *digest))
        __builtin_trap();
    return 0;
}
