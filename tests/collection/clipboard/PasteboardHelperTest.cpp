#include "collection/clipboard/PasteboardHelper.h"
#include "platform/runtime/Timer.h"
#include "support/ClipboardCaptureTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <map>

namespace {

void offer(const std::map<QString, QByteArray>& formats) {
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : formats)
        mime->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void copyText(const QByteArray& text) {
    offer({{"text/plain", text}});
}

// A watcher whose captures are kept; looks are taken by hand with look().
class PasteboardHelperTest : public ClipboardCaptureTest {
protected:
    void SetUp() override {
        ClipboardCaptureTest::SetUp();
        helper.startWatching();
        helper.timer->invalidate(); // looks are taken by hand below
    }
};

using Captures = std::vector<std::string>;

TEST_F(PasteboardHelperTest, TakesEachNewContentOnceAndNotWhatWasThereAtTheStart) {
    copyText("there before");
    helper.startWatching();
    helper.timer->invalidate();
    look();
    EXPECT_EQ(captured(), Captures{});

    copyText("A");
    look();
    look();        // no change since: nothing more
    copyText("A"); // the same text copied again
    look();
    copyText("B");
    look();
    copyText("A");
    look();
    EXPECT_EQ(captured(), (Captures{"string:A", "string:B", "string:A"}));

    // A text canonically equal to the last one is the same text.
    copyText("caf\xC3\xA9");
    look();
    copyText("cafe\xCC\x81");
    look();
    EXPECT_EQ(captured().size(), 4u);

    // Contents that came and went between two looks are not seen.
    copyText("gone");
    copyText("newest");
    look();
    EXPECT_EQ(captured().back(), "string:newest");
    EXPECT_EQ(captured().size(), 5u);
}

TEST_F(PasteboardHelperTest, TakesAContentThroughTheFirstTypeThatHoldsANewValue) {
    offer({{"text/uri-list", "file:///home/me/a.txt\nhttps://a.example/\n"},
           {"text/rtf", "{\\rtf1 rich}"},
           {"text/plain", "plain"}});
    look();
    offer({{"text/uri-list", "https://b.example/\n"}, {"text/plain", "https://b.example/"}});
    look();
    offer({{"text/rtf", "{\\rtf1 rich}"}, {"text/plain", "rich"}});
    look();
    // The same rich text again: its data is the last data, so its plain text is taken.
    offer({{"text/rtf", "{\\rtf1 rich}"}, {"text/plain", "rich"}});
    look();
    // And a third time: both are the last values, nothing is taken.
    offer({{"text/rtf", "{\\rtf1 rich}"}, {"text/plain", "rich"}});
    look();
    // A file URL equal to the last string falls through to the next type.
    offer({{"text/uri-list", "file:///home/me/b.txt\n"}});
    look();
    offer({{"text/uri-list", "file:///home/me/b.txt\nhttps://c.example/\n"}});
    look();
    EXPECT_EQ(captured(), (Captures{"string:file:///home/me/a.txt", "string:https://b.example/",
                                    "data:{\\rtf1 rich}", "string:rich",
                                    "string:file:///home/me/b.txt", "string:https://c.example/"}));

    const ClipboardItem& first = *items.front();
    EXPECT_EQ(first.uuid.size(), 36u);
    EXPECT_NE(first.uuid, items.back()->uuid);
    EXPECT_FALSE(first.pasteboardType);
    EXPECT_FALSE(first.contentsData);
    EXPECT_TRUE(first.extractedURLs.empty());
    EXPECT_FALSE(items[2]->contentsString);
}

TEST_F(PasteboardHelperTest, OwnWritesAreCapturedAndWithoutAHandlerItemsAreDropped) {
    Pasteboard::general().setString("https://own.example/");
    look();
    EXPECT_EQ(captured(), Captures{"string:https://own.example/"});

    helper.didChange = nullptr;
    copyText("unheard");
    look();
    ASSERT_TRUE(helper.lastStringValue);
    EXPECT_EQ(*helper.lastStringValue, "unheard"); // taken, then dropped
    EXPECT_EQ(helper.changeCount, Pasteboard::general().changeCount());
}

TEST_F(PasteboardHelperTest, PollsOnItsOwnOnceStarted) {
    helper.startWatching();
    EXPECT_TRUE(helper.timer->isValid());
    EXPECT_EQ(helper.timer->interval(), std::chrono::seconds(1));
    copyText("first");
    // The first look is not a second away: it is queued at once.
    ASSERT_TRUE(TestSupport::runUntil([&] { return items.size() == 1; }, std::chrono::seconds(5)));
    copyText("second");
    ASSERT_TRUE(TestSupport::runUntil([&] { return items.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(captured(), (Captures{"string:first", "string:second"}));

    // A restart takes the current change count again: the content that is on
    // the clipboard now is never taken.
    copyText("before restart");
    helper.startWatching();
    // The restart's own first look has run; a later copy is the next one taken.
    awaitQueuedLooks();
    EXPECT_EQ(items.size(), 2u);
    copyText("after restart");
    ASSERT_TRUE(TestSupport::runUntil([&] { return items.size() >= 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(captured(), (Captures{"string:first", "string:second", "string:after restart"}));
}

} // namespace
