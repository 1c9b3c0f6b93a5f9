#include "startpage/StartPageCache.h"

#include "collection/index/Bookmarks.h"
#include "platform/files/UserDefaults.h"

StartPageCache::Stamp StartPageCache::now() {
    return Stamp{Bookmarks::shared().generation(), UserDefaults::changeCount()};
}

std::optional<std::string> StartPageCache::current() const {
    std::shared_ptr<const std::string> kept;
    Stamp keptStamp;
    {
        std::lock_guard lock(mutex);
        kept = page;
        keptStamp = stamp;
    }
    // A kept page means the index was made (on the main thread) before.
    if (!kept || !(keptStamp == now()))
        return std::nullopt;
    return *kept;
}

std::string StartPageCache::make(const std::function<std::string()>& build) {
    if (auto kept = current())
        return *kept;
    // Stamped before building: a change while the page is built leaves it
    // out of date, to be built again.
    Stamp before = now();
    auto built = std::make_shared<const std::string>(build());
    std::lock_guard lock(mutex);
    stamp = before;
    page = built;
    return *built;
}

void StartPageCache::clear() {
    std::lock_guard lock(mutex);
    page.reset();
}
