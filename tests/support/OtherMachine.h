#pragma once

#include "collection/sync/DataHelper.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>

// Another of the user's machines, sharing a cloud folder: its own settings,
// custom bookmarks file and sync object, in folder "other" below root.
struct OtherMachine {
    OtherMachine(const std::string& root, const std::string& cloudDir)
        : settings(std::make_shared<UserDefaults>(root + "/other/settings.plist")),
          customFile(root + "/other/text.txt") {
        settings->setString("customFilePath", customFile);
        helper = DataHelper::make(settings, cloudDir);
    }

    // Saves text as the editor there does, edited from the newest version,
    // and uploads it to the cloud folder.
    void save(const std::string& text) {
        // A first save there creates the record from the file.
        TestSupport::writeFile(customFile, text);
        bool prepared = false;
        helper->prepareCloudRecord([&] { prepared = true; });
        ASSERT_TRUE(TestSupport::runUntil([&] { return prepared; }));
        bool fetched = false;
        helper->fetchCloudText([&](auto fetchedText, auto record) {
            helper->applyFetchedRecord(fetchedText, record);
            fetched = true;
        });
        ASSERT_TRUE(TestSupport::runUntil([&] { return fetched; }));
        TestSupport::writeFile(customFile, text);
        bool done = false;
        helper->uploadText(text, [&] { done = true; });
        ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    }

    std::shared_ptr<UserDefaults> settings;
    std::string customFile;
    std::shared_ptr<DataHelper> helper;
};
