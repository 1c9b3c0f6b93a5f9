/*
 * Opens a bundled help page through the workspace. The page's HTML resource is copied into a Help
 * folder under the application support directory, then its local file URL is handed on. pathFor
 * gives where a topic's copy lives, and open fails when the resource is absent or the copy cannot
 * be written.
 */
#include "interface/app/HelpPage.h"

#include "collection/index/Constants.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/Bundle.h"
#include "platform/files/FileManager.h"

#include <QString>
#include <QUrl>

namespace {

const char* resourceName(HelpPage::Topic topic) {
    switch (topic) {
    case HelpPage::Topic::CustomBookmarks:
        return "help-custom-bookmarks";
    case HelpPage::Topic::StartPage:
        return "help-start-page";
    case HelpPage::Topic::SafariBookmarks:
        return "help-safari-bookmarks";
    case HelpPage::Topic::Hook:
        return "help-hook";
    }
    // Reached only with a value outside the enumerators, which falls back to the custom bookmarks
    // page.
    return "help-custom-bookmarks";
}

// The page on disk, written again only when it differs from the one shipped
// (a newer version of the program brings a newer page).
bool writePage(HelpPage::Topic topic, const std::string& path) {
    auto page = Bundle::resource(resourceName(topic), "html");
    if (!page)
        return false;
    // An identical copy on disk is kept as it is; otherwise the folder is made and the page is
    // written atomically.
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
    return FileManager::appendPathComponent(folder, std::string(resourceName(topic)) + ".html");
}

bool HelpPage::open(Topic topic) {
    std::string path = pathFor(topic);
    if (!writePage(topic, path))
        return false;
    // The URL is fully encoded so that spaces and other special characters in the path survive.
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    return Workspace::shared().openURL(url.toString(QUrl::FullyEncoded).toStdString());
}
