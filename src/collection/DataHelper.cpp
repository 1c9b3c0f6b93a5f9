/*
 * Reads the custom bookmarks text for the one shared helper.
 */
#include "collection/DataHelper.h"

#include "collection/Constants.h"
#include "platform/FileManager.h"

DataHelper& DataHelper::shared() {
    static DataHelper helper;
    return helper;
}

std::string DataHelper::readCustomBookmarksText() {
    std::string path = Constants::customBookmarksFileURL();
    if (!FileManager::fileExists(path)) {
        // A missing file is first written empty, so the next read finds it.
        FileManager::writeAtomically(path, "");
        return "";
    }
    return FileManager::readText(path).value_or("");
}
