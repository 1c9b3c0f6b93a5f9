#include "interface/search/JumpWindowController.h"

#include "collection/model/Constants.h"
#include "interface/template/InputWindowController.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/UserDefaults.h"
#include "platform/net/Url.h"
#include "platform/text/LinkDetector.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <chrono>
#include <limits>

// The actions that end a search. Each closes the window first; only opening
// leaves a trace, in the use counts and the recent opens.

namespace {

// The public search service of Control-Return; it answers "/search?q=".
const char* const webSearchHost = "www.google.com";
constexpr std::size_t recentOpensLimit = 10;

// What an address opens as, the way a browser's address bar reads it: a text
// with a scheme as it stands, a "www." address over https, an e-mail address
// as mailto; nullopt for what opens nothing (no URL, or a script, which only
// a page can run).
std::optional<std::string> addressToOpen(const std::string& text) {
    std::optional<Url> url = Url::fromUserString(text);
    if (!url)
        return std::nullopt;
    const std::string& written = url->absoluteString();
    // Before the scheme: "www.example.org:8080/" reads as a scheme otherwise.
    if (Text::lower(written.substr(0, 4)) == "www.")
        url = Url::fromString("https://" + written);
    else if (url->scheme().empty()) {
        const auto links = LinkDetector::matches(written);
        const bool email = written.find('@') != std::string::npos && links.size() == 1 &&
                           links[0].location == 0 && links[0].length == written.size();
        url = email ? Url::fromString("mailto:" + written) : std::nullopt;
    }
    if (!url || Text::lower(url->scheme()) == "javascript")
        return std::nullopt;
    return url->absoluteString();
}

// The entry that Return (or a copy) acts on: the selected row, or the first
// one when nothing is selected; none for an empty list.
std::optional<Mark> chosenEntry(int selectedRow, int numberOfRows, const MarkRows& marks) {
    if (selectedRow == -1 && numberOfRows > 0)
        selectedRow = 0;
    if (selectedRow < 0 || static_cast<std::size_t>(selectedRow) >= marks.size())
        return std::nullopt;
    return marks[static_cast<std::size_t>(selectedRow)];
}

// Texts are equal when canonically equivalent, as everywhere else in the system.
bool holdsText(const Value::Dictionary& entry, const char* key, const std::string& text) {
    auto found = entry.find(key);
    return found != entry.end() && found->second.asString() &&
           Text::equal(*found->second.asString(), text);
}

// Puts the open first among the recent opens, with no older twin of equal URL
// and title, keeping at most ten.
void recordOpen(const Mark& mark) {
    UserDefaults& defaults = UserDefaults::standard();
    Value entry(Value::Dictionary{{"date", Value(std::chrono::system_clock::now())},
                                  {"url", Value(mark.url)},
                                  {"title", Value(mark.title)}});
    std::optional<Value::Array> stored = defaults.arrayForKey(Constants::recentOpensKey);
    const bool wellFormed = stored && std::all_of(stored->begin(), stored->end(),
                                                  [](const Value& v) { return v.isDictionary(); });
    if (!wellFormed) {
        defaults.setValue(Constants::recentOpensKey, Value(Value::Array{entry}));
        return;
    }
    Value::Array opens{entry};
    for (const Value& old : *stored) {
        const Value::Dictionary& fields = *old.asDictionary();
        if (holdsText(fields, "url", mark.url) && holdsText(fields, "title", mark.title))
            continue;
        if (opens.size() == recentOpensLimit)
            break;
        opens.push_back(old);
    }
    defaults.setValue(Constants::recentOpensKey, Value(std::move(opens)));
}

} // namespace

void JumpWindowController::openSelectedMark() {
    const int selected = tableView ? tableView->selectedRow() : -1;
    const int rowCount = tableView ? tableView->numberOfRows() : 0;
    close();
    const std::optional<Mark> mark = chosenEntry(selected, rowCount, marks);
    if (!mark)
        return;

    // Counted only when something is opened: a template in its window, any
    // other mark when an address was handed to the desktop's opener.
    bool opened = false;
    if (mark->url.find(Constants::templatePlaceholder) != std::string::npos) {
        // A URL template: the template window asks for the values and opens it.
        if (inputWindowController) {
            inputWindowController->openTemplate(mark->url);
            opened = true;
        }
    } else if (auto url = addressToOpen(mark->url)) {
        Workspace::shared().openURL(*url);
        opened = true;
    }
    if (!opened)
        return;
    incrementUseCount(mark->url);
    recordOpen(*mark);
}

void JumpWindowController::copySelectedURL() {
    const int selected = tableView ? tableView->selectedRow() : -1;
    const int rowCount = tableView ? tableView->numberOfRows() : 0;
    close();
    if (const std::optional<Mark> mark = chosenEntry(selected, rowCount, marks))
        Pasteboard::general().setString(mark->url);
}

void JumpWindowController::searchWeb() {
    const std::string query =
        searchField ? Text::trimmed(searchField->text().toStdString()) : std::string();
    close();
    if (query.empty())
        return;
    if (auto url = Url::fromComponents("https", webSearchHost, "/search", {{"q", query}}))
        Workspace::shared().openURL(url->absoluteString());
}

void JumpWindowController::incrementUseCount(const std::string& url) {
    UserDefaults& defaults = UserDefaults::standard();
    const std::string key = Constants::useCountKey(url);
    const std::int64_t count = defaults.integerForKey(key);
    // A count at the top of its range stays there rather than wrapping round.
    defaults.setInteger(key, count == std::numeric_limits<std::int64_t>::max() ? count : count + 1);
}
