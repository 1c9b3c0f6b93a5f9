// Firefox's profiles.ini as any bytes: every path given is a Path value of
// the input, alone or under the folder.
#include "collection/index/BrowserFolders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view ini(reinterpret_cast<const char*>(data), size);
    const std::string folder = "/profiles/";
    for (const std::string& path : BrowserFolders::profilesInIni(ini, folder)) {
        std::string_view value = path;
        if (value.rfind(folder, 0) == 0 && ini.find(value.substr(folder.size())) != ini.npos)
            continue;
        if (path.empty() || ini.find(path) == std::string_view::npos)
            __builtin_trap();
    }
    return 0;
}
