/*
 * Turns settings into file locations and yes-or-no answers, reading the settings store and file
 * system on each call. Overloads that take a UserDefaults let the caller choose the store; the
 * others use the standard one. The Safari locations come from security-scoped grants kept as data
 * under fixed keys. setBookmarkData() stores or removes a grant and then synchronizes the store.
 */
#include "collection/model/Constants.h"

#include "platform/files/FileManager.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/files/UserDefaults.h"

#include <iostream>

const std::string Constants::cloudKitGotNewDataNotification = "cloudKitGotNewDataNotification";

std::string Constants::useCountKey(std::string_view url) {
    std::string key(useCountPrefix);
    key += url;
    return key;
}

std::string Constants::appSupportDirectory() {
    // The tilde is expanded before the folder name is appended, so the path can be handed straight
    // to the file manager.
    std::string path = FileManager::appendPathComponent(
        FileManager::expandTilde(FileManager::applicationSupportDirectory()),
        "com.pebblewright.Quillmote");
    std::string error;
    if (!FileManager::createDirectory(path, &error))
        std::cout << "Could note create App Support directory: " << error << std::endl;
    return path;
}

std::string Constants::customBookmarksFileURL() {
    return customBookmarksFileURL(UserDefaults::standard());
}

std::string Constants::customBookmarksFileURL(const UserDefaults& settings) {
    if (auto path = settings.stringForKey("customFilePath"))
        return *path;
    // Building this path calls appSupportDirectory(), so the folder is created whenever no custom
    // path is set.
    return FileManager::appendPathExtension(
        FileManager::appendPathComponent(appSupportDirectory(), "text"), "txt");
}

std::optional<std::string> Constants::safariBookmarksURL() {
    return securityScopedURL("safariBookmarkData");
}

std::optional<std::string> Constants::safariCloudTabsURL() {
    return securityScopedURL("safariCloudTabsData");
}

std::optional<std::string> Constants::securityScopedURL(const std::string& key) {
    // No stored grant data means no location; a grant that does not resolve means none either.
    auto data = UserDefaults::standard().dataForKey(key);
    if (!data)
        return std::nullopt;
    // A stale grant that still resolves is used as it is.
    auto resolved = SecurityScopedBookmark::resolve(*data);
    if (!resolved)
        return std::nullopt;
    return resolved->path;
}

bool Constants::isUserSyncEnabled() {
    return isUserSyncEnabled(UserDefaults::standard());
}

bool Constants::isUserSyncEnabled(const UserDefaults& defaults) {
    const std::string key = "userSyncEnabled";
    // Only an absent value means on; a stored false turns sync off.
    if (!defaults.valueForKey(key))
        return true;
    return defaults.boolForKey(key);
}

void Constants::setSafariBookmarkData(const std::optional<Value::Data>& data) {
    setBookmarkData(data, "safariBookmarkData");
}

void Constants::setSafariCloudTabsData(const std::optional<Value::Data>& data) {
    setBookmarkData(data, "safariCloudTabsData");
}

void Constants::setBookmarkData(const std::optional<Value::Data>& data, const std::string& key) {
    auto& defaults = UserDefaults::standard();
    // nullopt removes the key rather than storing an empty value, so securityScopedURL() then
    // answers nullopt.
    if (data)
        defaults.setValue(key, Value(*data));
    else
        defaults.removeObject(key);
    defaults.synchronize();
}
