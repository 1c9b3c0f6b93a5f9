#pragma once

#include "collection/importers/BookmarksImporter.h"

#include <string_view>

// The marks of the custom bookmarks text: one per line that holds a comma.
class CustomImporter : public BookmarksImporter {
public:
    // Takes the file's location now and reads it on the global pool, which
    // calls the completion.
    void getBookmarks(Completion completion) override;

    // The marks of a custom bookmarks text, in line order. Lines end at a line
    // feed; the title runs to the first comma, unchanged; every later piece
    // between commas is trimmed of white space and glued to the URL.
    static Marks parse(std::string_view text);
};
