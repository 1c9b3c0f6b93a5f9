#pragma once

#include "platform/files/Value.h"

#include <optional>
#include <string>
#include <string_view>

class UserDefaults;

// Where settings turn into locations and yes-or-no answers. No state: every
// call reads the settings and the file system afresh; safe from any thread.
class Constants {
public:
    // The settings read in more than one place, and the one marker of URL
    // templates: each spelled here alone.
    static inline const std::string fuzzySearchKey = "fuzzySearch";
    static inline const std::string searchInTagKey = "searchInTag";
    static inline const std::string recentOpensKey = "recentOpens";
    // The count of opens of one URL is the integer under this prefix and the URL.
    static inline const std::string useCountPrefix = "useCount-";
    static std::string useCountKey(std::string_view url);
    // A URL that holds it is a template: the user fills in each one.
    static inline const std::string templatePlaceholder = "[?]";

    // The application's folder in the application-support folder, created on
    // each read; a failure is printed and the path returned all the same.
    static std::string appSupportDirectory();
    // "customFilePath" unchanged when set, else "text.txt" in the application's folder.
    static std::string customBookmarksFileURL();
    // The same, with "customFilePath" read from the given settings store.
    static std::string customBookmarksFileURL(const UserDefaults& settings);
    static const std::string cloudKitGotNewDataNotification;
    static std::optional<std::string> safariBookmarksURL();
    static std::optional<std::string> safariCloudTabsURL();
    static std::optional<std::string> securityScopedURL(const std::string& key);
    // On when "userSyncEnabled" is absent.
    static bool isUserSyncEnabled();
    static bool isUserSyncEnabled(const UserDefaults& defaults);
    static void setSafariBookmarkData(const std::optional<Value::Data>& data);
    static void setSafariCloudTabsData(const std::optional<Value::Data>& data);
    static void setBookmarkData(const std::optional<Value::Data>& data, const std::string& key);
};
