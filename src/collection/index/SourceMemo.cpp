/*
 * Decides whether a source's files are unchanged since their marks were last read, so the kept
 * marks can be delivered again. identityOf() takes a snapshot of the files' identities before a
 * read, find() answers kept marks only for an exact match, and keep() stores what a read produced.
 * Each find() or keep() sets the entry's used flag, and forgetUnused() drops entries untouched
 * since its previous call. Every access to the map happens under one mutex.
 */
#include "collection/index/SourceMemo.h"

#include <chrono>

namespace {

// A file whose status changed less than this long ago may change again
// within the same tick of the file system's clock, keeping its identity.
constexpr std::chrono::nanoseconds settled = std::chrono::seconds(1);

} // namespace

std::optional<SourceMemo::Identity> SourceMemo::identityOf(const std::vector<std::string>& files) {
    Identity identity;
    identity.reserve(files.size());
    for (const std::string& file : files)
        identity.push_back(FileIdentity::of(file));
    // An empty file list gives no identity, and so does a missing first file; a later missing file
    // is recorded as nullopt.
    if (identity.empty() || !identity.front())
        return std::nullopt;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Missing files are skipped. For example, a file whose status changed 0.4 s ago gives
    // 400,000,000 ns, which is below 1,000,000,000, so nothing can be kept this time.
    for (const auto& file : identity)
        if (file && now - file->changedNs < settled.count())
            return std::nullopt;
    return identity;
}

std::shared_ptr<const PreparedMarks> SourceMemo::find(const std::string& key,
                                                      const Identity& identity) {
    std::lock_guard lock(mutex);
    auto it = kept.find(key);
    if (it == kept.end())
        return nullptr;
    // Set even when the identity differs, so a source that was asked about survives the next
    // forgetUnused().
    it->second.used = true;
    // The vectors are compared element by element, so a different number of files, or a file that
    // appeared or vanished, is also a miss.
    return it->second.identity == identity ? it->second.marks : nullptr;
}

std::shared_ptr<const PreparedMarks> SourceMemo::keep(const std::string& key, Identity identity,
                                                      std::shared_ptr<const PreparedMarks> marks) {
    std::shared_ptr<const PreparedMarks> before;
    {
        std::lock_guard lock(mutex);
        if (auto it = kept.find(key); it != kept.end())
            before = it->second.marks;
    }
    // Compared outside the lock: other sources' reads go on meanwhile.
    if (before && before != marks && before->sameMarks(*marks))
        marks = std::move(before);
    std::lock_guard lock(mutex);
    // The entry starts out used, so a source kept during this cycle is not dropped by the next
    // forgetUnused().
    kept[key] = Kept{std::move(identity), marks, true};
    return marks;
}

void SourceMemo::forgetUnused() {
    std::lock_guard lock(mutex);
    // Erasing first and then clearing the flags means each cycle starts with every remaining entry
    // unused.
    std::erase_if(kept, [](const auto& entry) { return !entry.second.used; });
    for (auto& [key, entry] : kept)
        entry.used = false;
}
