/*
 * Gives the one process-wide CloudDeviceTable, built on first use.
 */
#include "collection/CloudDevice.h"

CloudDeviceTable& cloudDevices() {
    static CloudDeviceTable table;
    return table;
}
