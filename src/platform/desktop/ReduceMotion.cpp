/*
 * Answers whether the desktop asks for less motion by checking GNOME's GSettings key first and
 * then KDE's kdeglobals file; either one is enough. The GSettings object is made once, and only
 * when the schema is installed and has the key. The kdeglobals file is read again on every call,
 * with a size limit. It is scanned line by line for the animation factor in its [KDE] group.
 */
#include "platform/desktop/ReduceMotion.h"

#include "platform/files/FileManager.h"

#include <gio/gio.h>

#include <charconv>
#include <sstream>
#include <string>

namespace {

constexpr const char* gnomeSchema = "org.gnome.desktop.interface";
constexpr std::size_t kdeglobalsLimit = 1 << 20;

// An all-blank line gives an empty string. Example: " a b\t" becomes "a b".
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

} // namespace

bool ReduceMotion::isOn() {
    return gnomeAnimationsOff() || kdeAnimationsOff();
}

bool ReduceMotion::gnomeAnimationsOff() {
    // Made once and kept: the settings object follows later changes itself.
    static GSettings* settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        // The lookup is recursive, so schemas from parent sources count too.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnomeSchema, TRUE);
        if (!schema)
            return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "enable-animations");
        g_settings_schema_unref(schema);
        // The schema and key are checked first because g_settings_new aborts on a schema that is
        // not installed.
        return hasKey ? g_settings_new(gnomeSchema) : nullptr;
    }();
    return settings && !g_settings_get_boolean(settings, "enable-animations");
}

bool ReduceMotion::kdeAnimationsOff() {
    const std::string path =
        FileManager::appendPathComponent(FileManager::configHomeDirectory(), "kdeglobals");
    auto text = FileManager::readData(path, kdeglobalsLimit);
    return text && animationsOffInKdeglobals(*text);
}

bool ReduceMotion::animationsOffInKdeglobals(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string group;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        // A size above 1 keeps a lone "[" from counting as a header; "[]" sets an empty group
        // name.
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        // Lines outside [KDE], lines without '=', and other keys are skipped.
        if (group != "KDE" || eq == std::string::npos ||
            trimmed(line.substr(0, eq)) != "AnimationDurationFactor")
            continue;
        // Read whatever the locale: the file writes "0.5" everywhere.
        const std::string value = trimmed(line.substr(eq + 1));
        double factor = 1;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), factor);
        // The first factor line in [KDE] decides. "0" gives true, while "0.5", "1" and "0x"
        // (trailing text) give false.
        return error == std::errc() && end == value.data() + value.size() && factor == 0;
    }
    // No factor in [KDE] means animations are on.
    return false;
}
