#pragma once

#include "platform/files/Value.h"

#include <optional>
#include <string>

// A lasting grant to a file the user picked. On this system no sandbox guards
// the file, so the grant is a versioned record of the file's absolute path and
// identity; it resolves while a file is at that path.
class SecurityScopedBookmark {
public:
    struct Resolved {
        std::string path;
        // The file at the path is no longer the one that was picked (it was
        // replaced); the grant still resolves.
        bool stale = false;
    };

    // nullopt when no file or folder is at the path.
    static std::optional<Value::Data> create(const std::string& path);
    // nullopt for damaged data or when nothing is at the recorded path any more.
    static std::optional<Resolved> resolve(const Value::Data& data);

    // Access needs no starting here; kept so readers can bracket their reads.
    static bool startAccessing(const std::string& /*path*/) { return true; }
    static void stopAccessing(const std::string& /*path*/) {}
};
