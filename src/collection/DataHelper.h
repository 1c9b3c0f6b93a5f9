#pragma once

#include <string>

// The custom bookmarks text's keeper: reads the file and keeps it in step
// with the cloud record.
class DataHelper {
public:
    static DataHelper& shared();

    // The custom bookmarks text; a missing file is first created empty. A file
    // that cannot be read gives the empty text.
    std::string readCustomBookmarksText();
};
