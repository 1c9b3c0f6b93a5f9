/*
 * Turns the start page template into HTML by replacing placeholders with generated row lists.
 * build computes four sections: the most-used bookmarks with their open counts, each device's
 * tabs, the recent opens stored in user defaults, and the URL templates. fill then splices these
 * sections into the template in a single left-to-right pass. Rows are assembled from the fixed
 * fragments below around text passed through appendEscaped. Template bookmarks link to a
 * custom-scheme address made from the upper-case hex MD5 of "title:url", so a template gets the
 * same link in the most-used list and in the template list.
 */
#include "startpage/StartPageBuilder.h"

#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/Bundle.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/Digest.h"

#include <cstdio>

namespace {

// A row is linkHead, href, quoteSpace, the target attribute, titleHead, title, urlHead and URL,
// then one of the tails below.
constexpr std::string_view linkHead = "<li class=\"list-group-item clip\">\n  <a href=\"";
constexpr std::string_view titleHead = ">\n      <strong>";
constexpr std::string_view urlHead = "</strong>\n      <br>\n      <small>";
constexpr std::string_view linkTail = "</small>\n  </a>\n</li>";
constexpr std::string_view countHead = "</small>\n  </a>\n  <small class=\"info\">";
constexpr std::string_view countTail = " opens</small>\n</li>";
constexpr std::string_view recentTail =
    "</small>\n  </a>\n  <small class=\"info\">Yesterday</small>\n</li>";
constexpr std::string_view emptyRecentRow =
    "<li class=\"list-group-item clip\">No recent opens.</li>";
constexpr std::string_view templateHead =
    "<li class=\"list-group-item clip\">\n  <a href=\"quillmote://";
constexpr std::string_view templateTitleHead = "\">\n      <strong>";
constexpr std::string_view newTabAttribute = "target=\"_blank\"";
constexpr std::string_view quoteSpace = "\" ";
constexpr std::string_view templateScheme = "quillmote://";
// The most rows that the most-used list and the template list can show.
constexpr std::size_t listLimit = 10;

bool isTemplate(std::string_view url) {
    return url.find(Constants::templatePlaceholder) != std::string_view::npos;
}

// Replaces the five characters that could end a quoted attribute or start a tag or entity; all
// other bytes, including non-ASCII ones, are copied unchanged.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

// One link row up to and including the URL line: head, href, target, title, URL.
void appendLink(std::string& out, std::string_view href, std::string_view target,
                std::string_view title, std::string_view url) {
    out += linkHead;
    appendEscaped(out, href);
    out += quoteSpace;
    out += target;
    out += titleHead;
    appendEscaped(out, title);
    out += urlHead;
    appendEscaped(out, url);
}

// One placeholder, such as "{{TOP}}", and the HTML that replaces it.
struct Section {
    std::string_view placeholder;
    std::string text;
};

// Replaces every placeholder of the template in one pass, so a title that
// happens to read "{{RECENT}}" stays text instead of becoming a section.
std::string fill(const std::string& page, const std::vector<Section>& sections) {
    std::string out;
    out.reserve(page.size() + 4096);
    std::size_t at = 0;
    while (at < page.size()) {
        // Only the template itself is scanned, and inserted section text is never searched again.
        std::size_t open = page.find("{{", at);
        if (open == std::string::npos)
            break;
        const Section* match = nullptr;
        for (const auto& section : sections)
            if (page.compare(open, section.placeholder.size(), section.placeholder) == 0)
                match = &section;
        out.append(page, at, open - at);
        if (match) {
            out += match->text;
            at = open + match->placeholder.size();
        } else {
            // One brace only: a placeholder may start at the next one ("{{{TOP}}").
            out += '{';
            at = open + 1;
        }
    }
    // Copies what follows the last placeholder; this is empty when the loop ended exactly at the
    // end.
    out.append(page, std::min(at, page.size()));
    return out;
}

// Looks at only the first ten ranked marks and skips those opened fewer than twice, so the list
// can hold fewer than ten rows or none. A count of 5 ends its row with "5 opens".
std::string mostUsed(const std::vector<Mark>& ranked, std::string_view target) {
    UserDefaults& defaults = UserDefaults::standard();
    std::string out;
    std::size_t considered = std::min(ranked.size(), listLimit);
    for (std::size_t i = 0; i < considered; ++i) {
        const Mark& mark = ranked[i];
        std::int64_t count = defaults.integerForKey(Constants::useCountKey(mark.url));
        if (count < 2)
            continue;
        if (isTemplate(mark.url)) {
            // Same hash as in urlTemplates. Template links get no target attribute.
            std::string href = std::string(templateScheme) +
                               StartPageBuilder::MD5String(mark.title + ":" + mark.url);
            appendLink(out, href, "", mark.title, mark.url);
        } else {
            appendLink(out, mark.url, target, mark.title, mark.url);
        }
        out += countHead;
        out += std::to_string(count);
        out += countTail;
        out += '\n';
    }
    return out;
}

// Each device with tabs gets a heading with its escaped name, one row per tab and a trailing
// break. A device without tabs adds nothing.
std::string deviceTabs(const std::vector<StartPageBuilder::Device>& devices,
                       std::string_view target) {
    std::string out;
    for (const auto& device : devices) {
        if (device.tabs.empty())
            continue;
        out += "<h5>";
        appendEscaped(out, device.name);
        out += "</h5>";
        for (const auto& tab : device.tabs) {
            appendLink(out, tab.url, target, tab.title, tab.url);
            out += linkTail;
        }
        out += "<br>";
    }
    return out;
}

std::string recentOpens(std::string_view target) {
    std::optional<Value::Array> recents =
        UserDefaults::standard().arrayForKey(Constants::recentOpensKey);
    // With no stored array, or with any entry that is not a dictionary, the whole section becomes
    // the single "No recent opens." row.
    if (!recents)
        return std::string(emptyRecentRow);
    for (const Value& entry : *recents)
        if (!entry.isDictionary())
            return std::string(emptyRecentRow);
    std::string out;
    for (const Value& entry : *recents) {
        const Value* url = entry.find("url");
        const Value* title = entry.find("title");
        // An entry without a string url and a string title is skipped. If every entry is skipped,
        // the section is empty instead of showing the empty row.
        if (!url || !title || !url->isString() || !title->isString())
            continue;
        appendLink(out, *url->asString(), target, *title->asString(), *url->asString());
        out += recentTail;
        out += '\n';
    }
    return out;
}

// Takes the first ten template marks in ranked order; marks that are not templates are passed over
// without counting toward the ten.
std::string urlTemplates(const std::vector<Mark>& ranked) {
    std::string out;
    std::size_t listed = 0;
    for (const auto& mark : ranked) {
        if (listed == listLimit)
            break;
        if (!isTemplate(mark.url))
            continue;
        out += templateHead;
        out += StartPageBuilder::MD5String(mark.title + ":" + mark.url);
        out += templateTitleHead;
        appendEscaped(out, mark.title);
        out += urlHead;
        appendEscaped(out, mark.url);
        out += linkTail;
        out += '\n';
        ++listed;
    }
    return out;
}

} // namespace

std::string StartPageBuilder::build(const std::string& page, const std::vector<Mark>& ranked,
                                    const std::vector<Device>& devices) {
    // Uses one ranked list both for the most-used rows and as the source of template rows.
    return build(page, ranked, ranked, devices);
}

std::string StartPageBuilder::build(const std::string& page, const std::vector<Mark>& top,
                                    const std::vector<Mark>& templates,
                                    const std::vector<Device>& devices) {
    // When the homePageOpensNewTab setting is on, every non-template link gets target="_blank".
    std::string_view target =
        UserDefaults::standard().boolForKey("homePageOpensNewTab") ? newTabAttribute : "";
    std::vector<Section> sections;
    sections.push_back({"{{TOP}}", mostUsed(top, target)});
    sections.push_back({"{{ICLOUD}}", deviceTabs(devices, target)});
    sections.push_back({"{{RECENT}}", recentOpens(target)});
    sections.push_back({"{{TEMPLATES}}", urlTemplates(templates)});
    return fill(page, sections);
}

std::string StartPageBuilder::startPageHTML() {
    std::optional<std::string> page = Bundle::resource("start", "html");
    // A missing template resource gives an empty page.
    if (!page)
        return {};
    // Only the rows the page shows are ranked: the first ten of the list, and
    // the first ten URL templates of it.
    Bookmarks& bookmarks = Bookmarks::shared();
    return build(*page, bookmarks.topRanked(listLimit), bookmarks.topRanked(listLimit, isTemplate),
                 deviceTable());
}

std::string StartPageBuilder::MD5String(std::string_view text) {
    // Hashes only the bytes before the first NUL; find returns npos when there is none, and substr
    // then keeps the whole text.
    std::size_t nul = text.find('\0');
    Digest::MD5Bytes digest = Digest::md5(text.substr(0, nul));
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * digest.size());
    for (std::uint8_t byte : digest) {
        // Two upper-case hex characters per digest byte, high nibble first, so the byte 0xA7 gives
        // "A7".
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
    }
    return out;
}

std::string StartPageBuilder::escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::vector<StartPageBuilder::Device> StartPageBuilder::deviceTable() {
    std::vector<Device> devices;
    // Entries that hold no device are left out; each device's name and tabs are copied.
    for (const auto& [uuid, device] : cloudDevices())
        if (device)
            devices.push_back(Device{device->name, device->tabs});
    return devices;
}
