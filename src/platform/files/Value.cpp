/*
 * Points into this value's own map, so it stays valid only while this value lives unchanged.
 */
#include "platform/files/Value.h"

const Value* Value::find(const std::string& key) const {
    const auto* dict = asDictionary();
    if (!dict)
        return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}
