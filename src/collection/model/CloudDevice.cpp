/*
 * A function-local static gives the process one device table, created on first call.
 */
#include "collection/model/CloudDevice.h"

CloudDeviceTable& cloudDevices() {
    static CloudDeviceTable table;
    return table;
}
