#pragma once

#include "platform/desktop/Pasteboard.h"

#include <map>
#include <vector>

class X11SelectionConnection;

// One read of the X11 clipboard through a connection of its own: the owner is
// asked for its targets once, then for each value at most once. When the owner
// does not answer, the rest of the read gives nothing without asking again.
class X11ClipboardReader : public Pasteboard::Reader {
public:
    explicit X11ClipboardReader(X11SelectionConnection& selection);

    std::optional<std::string> stringForType(Pasteboard::Type type) override;
    std::optional<std::string> dataForType(Pasteboard::Type type) override;

private:
    bool offers(const char* target);
    std::optional<std::string> value(const char* target);

    X11SelectionConnection& connection;
    bool targetsRead = false;
    bool silent = false;
    std::vector<std::uint32_t> targets;
    std::map<std::string, std::optional<std::string>> values;
};
