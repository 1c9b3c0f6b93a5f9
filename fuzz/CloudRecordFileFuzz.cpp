// Record files of the cloud folder come from other machines: any bytes must
// parse or be refused without harm, and what parses must write back the same.
#include "platform/cloud/CloudRecordStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto record = CloudRecordStore::parseRecordFile(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record)
        return 0;
    auto again = CloudRecordStore::parseRecordFile(CloudRecordStore::recordFileText(*record));
    if (!again || !(*again == *record))
        std::abort();
    return 0;
}
