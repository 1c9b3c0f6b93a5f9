#pragma once

#include "collection/index/PreparedMarks.h"
#include "platform/files/FileIdentity.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The marks last read from each source that reads files, kept with the
// identities the files had just before they were read: while every file still
// has that identity, a read would give the same marks, so they are delivered
// again without reading. Any thread.
class SourceMemo {
public:
    // One identity per file, in the importer's order; nullopt for a file that
    // is not there (a missing "-wal" file is part of a database's state).
    using Identity = std::vector<std::optional<FileIdentity>>;

    // The identities of files now, or nullopt when their marks cannot be
    // kept: the first file is missing, or one of them changed so recently
    // that a change within the file system's clock tick could not be told.
    static std::optional<Identity> identityOf(const std::vector<std::string>& files);

    // The marks kept under key when they were read from files of exactly
    // this identity; else null.
    std::shared_ptr<const PreparedMarks> find(const std::string& key, const Identity& identity);
    // Keeps the marks read under key from files of that identity, and
    // answers the marks to deliver: those kept before when the read gave the
    // same marks again (a browser saves its file often without a change to
    // its bookmarks), so that the index sees them as unchanged without
    // comparing them on its own thread; else marks.
    std::shared_ptr<const PreparedMarks> keep(const std::string& key, Identity identity,
                                              std::shared_ptr<const PreparedMarks> marks);
    // Forgets the sources that no find() or keep() asked for since the last
    // call: profiles that are gone or switched off.
    void forgetUnused();

private:
    struct Kept {
        Identity identity;
        std::shared_ptr<const PreparedMarks> marks;
        bool used = true;
    };
    std::mutex mutex;
    std::unordered_map<std::string, Kept> kept;
};
