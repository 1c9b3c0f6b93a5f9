#pragma once

#include "collection/index/Bookmarks.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Fills the start page template with the most used bookmarks, the tabs of the
// user's other devices, the recent opens and the URL templates.
class StartPageBuilder {
public:
    // One device of the tab table: its name and its tabs, in the table's order.
    struct Device {
        std::string name;
        std::vector<Mark> tabs;
    };

    // The finished page from the bundle's template and the current index,
    // device table and settings; the empty text when there is no template.
    // Main queue only: it reads the index and the device table.
    static std::string startPageHTML();

    // The page from a given template, ranked bookmark list and device table;
    // use counts, recent opens and the new-tab setting come from the settings.
    static std::string build(const std::string& page, const std::vector<Mark>& ranked,
                             const std::vector<Device>& devices);
    // The same from the top of the ranked list and the first URL templates of
    // it (or any longer part of the list for either).
    static std::string build(const std::string& page, const std::vector<Mark>& top,
                             const std::vector<Mark>& templates,
                             const std::vector<Device>& devices);

    // Upper-case hexadecimal MD5 of the UTF-8 bytes of text up to its first NUL.
    static std::string MD5String(std::string_view text);

    // The device table as the page shows it. Main queue only.
    static std::vector<Device> deviceTable();

    // text with & < > " ' written as character references.
    static std::string escaped(std::string_view text);
};
