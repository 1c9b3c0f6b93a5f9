/*
 * Finds a container's folder and answers its account status from whether that folder exists. The
 * private database it hands out reads and writes records below the same folder through a record
 * store keyed by the container identifier. The status check runs on the cloud queue, and its
 * completion is called there.
 */
#include "platform/cloud/CloudContainer.h"

#include "platform/cloud/CloudQueue.h"
#include "platform/files/FileManager.h"

#include <cstdlib>

std::string CloudContainer::defaultDirectory() {
    // Only an absolute path is taken. An unset, empty or relative value falls back to a folder
    // under the application support directory.
    if (const char* dir = std::getenv("QUILLMOTE_CLOUD_DIR"); dir && dir[0] == '/')
        return dir;
    return FileManager::appendPathComponent(
        FileManager::appendPathComponent(FileManager::applicationSupportDirectory(), "Quillmote"),
        "iCloud");
}

CloudContainer CloudContainer::containerWithIdentifier(const std::string& identifier) {
    return CloudContainer(identifier, defaultDirectory());
}

CloudContainer::CloudContainer(std::string containerIdentifier, std::string directory)
    : identifier(std::move(containerIdentifier)), folder(std::move(directory)) {}

void CloudContainer::accountStatus(
    std::function<void(AccountStatus, std::optional<CloudError>)> completion) const {
    // The folder is captured by value, so the queued check does not depend on this container still
    // existing when it runs.
    CloudQueue::async([folder = folder, completion = std::move(completion)] {
        if (FileManager::isDirectory(folder))
            completion(AccountStatus::Available, std::nullopt);
        else
            completion(AccountStatus::NoAccount, CloudError{CloudError::Code::NotAuthenticated,
                                                            "No account: the cloud folder \"" +
                                                                folder + "\" does not exist."});
    });
}

CloudDatabase CloudContainer::privateCloudDatabase() const {
    return CloudDatabase(CloudRecordStore(folder, identifier));
}
