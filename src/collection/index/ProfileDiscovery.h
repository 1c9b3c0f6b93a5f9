#pragma once

#include "collection/model/Mark.h"

#include <array>
#include <string>
#include <vector>

class SourceTable;

// The bookmarks files of the browsers' profiles, found by scanning the
// folders the source table names. No state but the last scan's answer.
class ProfileDiscovery {
public:
    // Scans afresh the profile folders of every source read per profile.
    void scan(const SourceTable& table);
    // The bookmarks files of a source's profiles found at the last scan, in
    // scan order: the entries of each folder in listing order, then the
    // profiles its "profiles.ini" names elsewhere.
    const std::vector<std::string>& of(Mark::Source source) const;

private:
    std::array<std::vector<std::string>, Mark::SourceSet::capacity> found;
};
