#pragma once

#include "collection/importers/BookmarksImporter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reads Safari's bookmarks property list, the file the user granted access to,
// and delivers its bookmarks as marks of the source Safari, without the
// Reading List.
class SafariImporter : public BookmarksImporter {
public:
    // An importer that looks up the granted file when it starts.
    SafariImporter() = default;
    // An importer of a file whose grant the caller has already resolved.
    explicit SafariImporter(std::string file) : bookmarksFile(std::move(file)) {}

    // Without a file (no usable grant), the completion gets an empty list at
    // once; otherwise the file is read on the global pool and the completion
    // is called there.
    void getBookmarks(Completion completion) override;

    // Reads the file at path and calls the completion once, on this thread.
    static void readSafariBookmarks(const std::string& path, const Completion& completion);

    // The marks of a property list's bytes (binary or XML), breadth-first,
    // siblings in file order. nullopt when the bytes are no property list or
    // its root is not a non-empty dictionary whose "Children" is a list of
    // dictionaries.
    static std::optional<Marks> marksFromPropertyList(std::string_view bytes);

    // A larger file is not read.
    static constexpr std::size_t maxFileBytes = std::size_t(512) << 20;

    std::optional<std::string> bookmarksFile;
};
