/*
 * The returned pointer points into the record's field map. It stays valid while the record exists
 * and that field is not set again.
 */
#include "platform/cloud/CloudRecord.h"

const CloudRecord::FieldValue* CloudRecord::objectForKey(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}
