#pragma once

#include <string>

// Our own help pages. They ship in the resources and are shown in the default
// browser as local files, so a help button never leads to an address that is
// gone or needs the network.
class HelpPage {
public:
    enum class Topic { CustomBookmarks, StartPage, SafariBookmarks, Hook };

    // Writes the topic's page to the application folder when it is missing or
    // out of date, then hands it to the default browser. False when the page
    // could not be written or nothing was started to show it.
    static bool open(Topic topic);

    // The local file that open() shows.
    static std::string pathFor(Topic topic);
};
