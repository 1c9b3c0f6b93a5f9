#include "interface/window/HelpPage.h"

#include "collection/model/Constants.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/Bundle.h"
#include "platform/files/FileManager.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace {

struct TopicPage {
    const char* resource;
    const char* title;
};

TopicPage pageOf(HelpPage::Topic topic) {
    switch (topic) {
    case HelpPage::Topic::CustomBookmarks:
        return {"help-custom-bookmarks", "Custom bookmarks"};
    case HelpPage::Topic::StartPage:
        return {"help-start-page", "The start page"};
    case HelpPage::Topic::SafariBookmarks:
        return {"help-safari-bookmarks", "Searching Safari bookmarks"};
    case HelpPage::Topic::Hook:
        return {"help-hook", "Bookmarks from Hook"};
    }
    return {"help-custom-bookmarks", "Custom bookmarks"};
}

// Every page shares one frame (head and style); the topic's resource holds
// its body. Both placeholders are our own text, so plain replacement is safe.
std::optional<std::string> shippedPage(HelpPage::Topic topic) {
    const TopicPage page = pageOf(topic);
    auto frame = Bundle::resource("help-frame", "html");
    auto body = Bundle::resource(page.resource, "html");
    if (!frame || !body)
        return std::nullopt;
    std::string text = *frame;
    text.replace(text.find("{{TITLE}}"), 9, page.title);
    text.replace(text.find("{{BODY}}"), 8, *body);
    return text;
}

// The page on disk, written again only when it differs from the one shipped
// (a newer version of the program brings a newer page).
bool writePage(HelpPage::Topic topic, const std::string& path) {
    auto page = shippedPage(topic);
    if (!page)
        return false;
    if (FileManager::readData(path) == page)
        return true;
    if (!FileManager::createDirectory(
            FileManager::appendPathComponent(Constants::appSupportDirectory(), "Help")))
        return false;
    return FileManager::writeAtomically(path, *page);
}

} // namespace

std::string HelpPage::pathFor(Topic topic) {
    std::string folder = FileManager::appendPathComponent(Constants::appSupportDirectory(), "Help");
    return FileManager::appendPathComponent(folder, std::string(pageOf(topic).resource) + ".html");
}

bool HelpPage::open(Topic topic) {
    std::string path = pathFor(topic);
    if (!writePage(topic, path))
        return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    return Workspace::shared().openURL(url.toString(QUrl::FullyEncoded).toStdString());
}
