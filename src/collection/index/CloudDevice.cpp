/*
 * Keeps the one table of iCloud devices for the process, made on the first call to cloudDevices()
 * and shared by every caller.
 */
#include "collection/index/CloudDevice.h"

CloudDeviceTable& cloudDevices() {
    static CloudDeviceTable table;
    return table;
}
