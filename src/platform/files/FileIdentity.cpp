/*
 * Builds a FileIdentity from a single stat call.
 */
#include "platform/files/FileIdentity.h"

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    auto ns = [](const timespec& t) {
        // Joins seconds and nanoseconds into one count: 3 s and 5 ns give 3000000005.
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}
