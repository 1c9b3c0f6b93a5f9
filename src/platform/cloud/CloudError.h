#pragma once

#include <string>

// Why an operation of the cloud record store failed.
struct CloudError {
    enum class Code {
        // No account: the cloud folder does not exist.
        NotAuthenticated,
        // The record does not exist.
        UnknownItem,
        // A plain save met a record that changed since the caller fetched it
        // (or a new record met an existing one).
        ServerRecordChanged,
        // An asset to save has no readable file.
        AssetFileNotFound,
        // A record without a type, or a field name that cannot be stored.
        InvalidArguments,
        // The folder or a record file could not be read or written, or a
        // record file is damaged.
        StorageFailure,
    };

    Code code;
    std::string localizedDescription;
};
