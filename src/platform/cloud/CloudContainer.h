#pragma once

#include "platform/cloud/CloudDatabase.h"
#include "platform/cloud/CloudError.h"

#include <functional>
#include <optional>
#include <string>

// A cloud container: one identifier, one account, one private database,
// backed by a folder (see CloudRecordStore). Signing in is creating the
// folder, or linking it into a folder that a file-sync tool carries between
// machines.
class CloudContainer {
public:
    // The numbers of the statuses that callers compare with.
    enum class AccountStatus {
        Available = 1,
        NoAccount = 3,
    };

    // $QUILLMOTE_CLOUD_DIR when set (and absolute), else
    // $XDG_DATA_HOME/Quillmote/iCloud; read at each call.
    static std::string defaultDirectory();

    // The container in the default folder.
    static CloudContainer containerWithIdentifier(const std::string& identifier);
    CloudContainer(std::string containerIdentifier, std::string directory);

    const std::string& containerIdentifier() const { return identifier; }
    const std::string& directory() const { return folder; }

    // Available exactly when the folder exists; otherwise NoAccount with an
    // error. Answers on the cloud queue.
    void
    accountStatus(std::function<void(AccountStatus, std::optional<CloudError>)> completion) const;
    CloudDatabase privateCloudDatabase() const;

private:
    std::string identifier;
    std::string folder;
};
