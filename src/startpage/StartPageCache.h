#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The last start page built, answered again until something it shows may
// have changed: the marks (Bookmarks::generation, which also moves when a
// refresh starts, the only time the device table is rebuilt) or any setting
// (use counts, recent opens, source switches, the new-tab option). Both are
// counters, so telling costs two reads; the page is rebuilt only after a
// change, on the next request.
class StartPageCache {
public:
    // The kept page when it is still current. Any thread.
    std::optional<std::string> current() const;
    // The kept page when it is still current, else the page that build makes,
    // which is kept. Main queue only (build reads the index).
    std::string make(const std::function<std::string()>& build);
    // Forgets the kept page.
    void clear();

private:
    struct Stamp {
        std::uint64_t marks = 0;
        std::uint64_t settings = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp now();

    mutable std::mutex mutex;
    Stamp stamp;
    std::shared_ptr<const std::string> page;
};
