#pragma once

#include "collection/model/Mark.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One device of the user's iCloud Tabs with the tabs it has open. Devices are
// shared by reference, so the table's device is changed in place.
class CloudDevice {
public:
    CloudDevice(std::string deviceName, std::string deviceUUID, std::vector<Mark> openTabs)
        : name(std::move(deviceName)), uuid(std::move(deviceUUID)), tabs(std::move(openTabs)) {}

    std::string name;
    std::string uuid;
    // Marks of the source CloudTabs whose deviceUUID is uuid, in row order.
    std::vector<Mark> tabs;
};

using CloudDeviceTable = std::unordered_map<std::string, std::shared_ptr<CloudDevice>>;

// The device table of the process, keyed by device uuid; empty until the first
// iCloud Tabs import that opened Safari's database. Main queue only: only
// that import changes it, everything else reads it.
CloudDeviceTable& cloudDevices();
