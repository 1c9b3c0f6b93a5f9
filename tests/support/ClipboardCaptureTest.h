#pragma once

#include "collection/clipboard/PasteboardHelper.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

// A test with a clipboard watcher whose captures are kept, in order.
class ClipboardCaptureTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        helper.didChange = [this](std::shared_ptr<ClipboardItem> item) { items.push_back(item); };
    }

    // Each capture as "string:<text>" or "data:<bytes>".
    std::vector<std::string> captured() const {
        std::vector<std::string> all;
        for (const auto& item : items)
            all.push_back(item->contentsString ? "string:" + *item->contentsString
                                               : "data:" + item->contentsData.value_or("?"));
        return all;
    }

    // One look, waited for until it delivered (this process may be the owner
    // that has to answer it).
    void look() {
        helper.checkPasteboard();
        ASSERT_TRUE(TestSupport::runUntil([&] { return !helper.isLooking(); }));
    }

    // Waits until the looks queued so far have run and delivered what they took.
    void awaitQueuedLooks() {
        ASSERT_TRUE(TestSupport::drainMainQueue());
        ASSERT_TRUE(TestSupport::runUntil([&] { return !helper.isLooking(); }));
    }

    PasteboardHelper helper;
    std::vector<std::shared_ptr<ClipboardItem>> items;
};
