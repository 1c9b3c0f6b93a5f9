/*
 * Builds, for each source whose table row reaches each profile, the list of existing profile
 * files. For each browser folder it tries the candidate path under every directory entry. It then
 * tries the profiles named by the folder's profiles.ini, skipping paths already listed. Each scan
 * rebuilds every list from empty, and the results are read back per source.
 */
#include "collection/index/ProfileDiscovery.h"

#include "collection/index/SourceTable.h"
#include "platform/files/FileManager.h"

#include <algorithm>

void ProfileDiscovery::scan(const SourceTable& table) {
    // Clearing first leaves a source that is no longer scanned with an empty list rather than
    // stale paths.
    for (auto& list : found)
        list.clear();
    for (const SourceTable::Row& row : table.rows()) {
        if (row.reach != SourceTable::Reach::EachProfile || !row.profileFolders)
            continue;
        std::vector<std::string>& list = found[static_cast<std::size_t>(row.source)];
        for (const BrowserFolders::Folder& browser : row.profileFolders()) {
            const std::string folder = FileManager::expandTilde(browser.folder);
            // The candidate's components are appended to the profile folder in order.
            auto candidateIn = [&](std::string profile) {
                for (const std::string& component : browser.candidate)
                    profile = FileManager::appendPathComponent(profile, component);
                return profile;
            };
            auto entries = FileManager::contentsOfDirectory(folder);
            // A folder that cannot be listed is skipped, along with its profiles.ini.
            if (!entries)
                continue;
            // Every entry counts, profile folder or not, in listing order.
            for (const std::string& entry : *entries) {
                std::string candidate =
                    candidateIn(FileManager::appendPathComponent(folder, entry));
                if (FileManager::fileExists(candidate))
                    list.push_back(candidate);
            }
            // Then the profiles that the folder's list names elsewhere.
            if (!browser.listsProfiles)
                continue;
            auto ini =
                FileManager::readText(FileManager::appendPathComponent(folder, "profiles.ini"),
                                      BrowserFolders::maxProfilesIniBytes);
            if (!ini)
                continue;
            for (const std::string& profile : BrowserFolders::profilesInIni(*ini, folder)) {
                std::string candidate = candidateIn(profile);
                // Profiles from profiles.ini that are already in the list are not added again.
                if (std::find(list.begin(), list.end(), candidate) == list.end() &&
                    FileManager::fileExists(candidate))
                    list.push_back(candidate);
            }
        }
    }
}

const std::vector<std::string>& ProfileDiscovery::of(Mark::Source source) const {
    return found[static_cast<std::size_t>(source)];
}
