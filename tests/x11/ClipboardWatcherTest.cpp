// The clipboard watcher and the clipboard memory on a real X server: other
// programs (xclip, and a helper offering several types at once) own the
// clipboard, as applications do when the user copies.
#include "collection/clipboard/Database.h"
#include "collection/clipboard/PasteboardHelper.h"
#include "platform/runtime/Timer.h"
#include "support/ClipboardCaptureTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

class ClipboardWatcherTest : public ClipboardCaptureTest {
protected:
    void TearDown() override {
        // No answer of a save may outlive the test.
        EXPECT_TRUE(TestSupport::runUntil([&] { return saved == handed; }));
        for (auto& owner : owners) {
            owner->kill();
            owner->waitForFinished(5000);
        }
        ClipboardCaptureTest::TearDown();
    }

    // Starts a clipboard owner and waits until the clipboard has changed and
    // offers each of the given formats with its bytes.
    void own(const QString& program, const QStringList& arguments,
             const std::vector<std::pair<QString, QByteArray>>& expected,
             const QByteArray& input = {}) {
        auto before = Pasteboard::general().changeCount();
        auto owner = std::make_unique<QProcess>();
        owner->start(program, arguments);
        ASSERT_TRUE(owner->waitForStarted(5000)) << program.toStdString();
        if (!input.isNull()) {
            owner->write(input);
            owner->closeWriteChannel();
        }
        owners.push_back(std::move(owner));
        ASSERT_TRUE(TestSupport::runUntil([&] {
            if (Pasteboard::general().changeCount() == before)
                return false;
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            // (Qt offers URI lists with CRLF line ends, whatever it was given.)
            for (const auto& [format, bytes] : expected)
                if (!mime || QByteArray(mime->data(format)).replace('\r', "") !=
                                 QByteArray(bytes).replace('\r', ""))
                    return false;
            return true;
        })) << "the clipboard did not take what "
            << program.toStdString() << " offered";
    }

    // Copies a large text with xclip and waits only until xclip owns the
    // clipboard (asking for the text here would read it on this thread).
    QProcess* xclipLarge(const QByteArray& bytes) {
        auto before = Pasteboard::general().changeCount();
        auto owner = std::make_unique<QProcess>();
        owner->start("xclip", {"-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"});
        EXPECT_TRUE(owner->waitForStarted(5000));
        owner->write(bytes);
        owner->closeWriteChannel();
        EXPECT_TRUE(
            TestSupport::runUntil([&] { return Pasteboard::general().changeCount() != before; },
                                  std::chrono::seconds(30)));
        owners.push_back(std::move(owner));
        return owners.back().get();
    }

    // Hands each capture to the memory, as the application does; the looks
    // are taken by hand.
    void watchInto(Database& database) {
        database.setup();
        helper.didChange = [this, &database](std::shared_ptr<ClipboardItem> item) {
            items.push_back(item);
            ++handed;
            database.save(item, [this] { ++saved; });
        };
        helper.startWatching();
        helper.timer->invalidate();
    }

    // What the user does with xclip: copies bytes of one type.
    void xclip(const QString& type, const QByteArray& bytes) {
        own("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i"},
            {{type == "UTF8_STRING" ? "text/plain" : type, bytes}}, bytes);
    }

    // An application that offers several types for one copy.
    void offer(const QStringList& typesAndValues) {
        std::vector<std::pair<QString, QByteArray>> expected;
        for (int i = 0; i + 1 < typesAndValues.size(); i += 2)
            expected.emplace_back(typesAndValues[i], typesAndValues[i + 1].toUtf8());
        own(QString(QM_BINARY_DIR) + "/tests/qm_clipboard_owner", typesAndValues, expected);
    }

    // Waits for the poll to take the newest content.
    void awaitItems(std::size_t count) {
        ASSERT_TRUE(
            TestSupport::runUntil([&] { return items.size() >= count; }, std::chrono::seconds(5)))
            << "captured so far: " << items.size();
        awaitQueuedLooks();
        EXPECT_EQ(items.size(), count);
    }

    std::vector<std::unique_ptr<QProcess>> owners;
    std::size_t handed = 0; // captures given to the memory
    std::size_t saved = 0;  // and their saves answered
};

using Captures = std::vector<std::string>;

TEST_F(ClipboardWatcherTest, TakesWhatOtherProgramsCopyOnceEach) {
    xclip("UTF8_STRING", "on the clipboard before watching");
    helper.startWatching();
    // The first look is queued at once; it finds the clipboard unchanged.
    awaitQueuedLooks();
    EXPECT_EQ(captured(), Captures{});

    // Each tick looks once a second; wait for a look after each copy.
    auto copyAndLook = [&](const QByteArray& text) {
        xclip("UTF8_STRING", text);
        look();
    };
    copyAndLook("A");
    copyAndLook("A");
    copyAndLook("B");
    copyAndLook("A");
    EXPECT_EQ(captured(), (Captures{"string:A", "string:B", "string:A"}));

    // And the poll on its own: the next copy is taken within a tick.
    xclip("UTF8_STRING", "polled");
    awaitItems(4);
    EXPECT_EQ(captured().back(), "string:polled");
}

TEST_F(ClipboardWatcherTest, ReadsUriListsAndRichTextByType) {
    helper.startWatching();
    helper.timer->invalidate();
    xclip("text/uri-list", "file:///home/me/report%202024.pdf\r\n");
    look();
    xclip("text/uri-list", "https://example.com/page\r\n");
    look();
    xclip("text/rtf", "{\\rtf1\\ansi See https://rich.example/x\\par}");
    look();
    EXPECT_EQ(captured(), (Captures{"string:file:///home/me/report%202024.pdf",
                                    "string:https://example.com/page",
                                    "data:{\\rtf1\\ansi See https://rich.example/x\\par}"}));
}

TEST_F(ClipboardWatcherTest, TakesAContentWithSeveralTypesThroughTheFirstInOrder) {
    helper.startWatching();
    helper.timer->invalidate();
    offer({"text/plain", "file:///tmp/a.txt", "text/uri-list",
           "file:///tmp/a.txt\nhttps://a.example/\n", "text/rtf", "{\\rtf1 a}"});
    look();
    offer({"text/plain", "https://b.example/", "text/uri-list", "https://b.example/\n"});
    look();
    offer({"text/plain", "rich", "application/rtf", "{\\rtf1 rich}"});
    look();
    offer({"text/plain", "rich", "application/rtf", "{\\rtf1 rich}"}); // copied again
    look();
    EXPECT_EQ(captured(), (Captures{"string:file:///tmp/a.txt", "string:https://b.example/",
                                    "data:{\\rtf1 rich}", "string:rich"}));
}

TEST_F(ClipboardWatcherTest, CopiedLinksReachTheMemoryAndOwnWritesAreSeenByOthers) {
    Database database(root + "/memory.sqlite");
    watchInto(database);
    xclip("text/rtf", "{\\rtf1 Docs: {\\field{\\*\\fldinst{HYPERLINK \"https://hidden.example\"}}"
                      "{\\fldrslt here}} and www.rich.example\\par}");
    look();
    xclip("UTF8_STRING", "two: https://one.example/ mailto:me@two.example");
    look();

    // No input came since xclip took the clipboard: the write still takes it.
    Pasteboard::general().setString("https://own.example/copied");
    look();
    QProcess reader;
    reader.start("xclip", {"-selection", "clipboard", "-o"});
    ASSERT_TRUE(reader.waitForStarted(5000));
    // Serve the reader's request while waiting for it.
    ASSERT_TRUE(TestSupport::runUntil([&] { return reader.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reader.readAllStandardOutput().toStdString(), "https://own.example/copied");

    ASSERT_TRUE(TestSupport::runUntil([&] { return saved == items.size(); }));
    std::vector<std::string> urls;
    for (const Link& link : database.findAllLinksSortedByDateCreated(true))
        urls.push_back(*link.urlStr);
    EXPECT_EQ(urls,
              (std::vector<std::string>{"www.rich.example", "https://one.example/",
                                        "mailto:me@two.example", "https://own.example/copied"}));
    auto groups = database.findAllLinkGroupsSortedByDateCreated(true);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].contextStr, "Docs: here and www.rich.example\n");
}

TEST_F(ClipboardWatcherTest, AStoppedOwnerHoldsNoLookButItsOwnAndLooksDoNotPileUp) {
    helper.startWatching();
    helper.timer->invalidate();
    xclip("UTF8_STRING", "first");
    look();
    xclipLarge("held by a stopped owner");
    ASSERT_EQ(::kill(static_cast<pid_t>(owners.back()->processId()), SIGSTOP), 0);

    // The look waits on the reading thread; the main thread goes on, and ticks
    // meanwhile start no other look.
    helper.checkPasteboard();
    EXPECT_TRUE(helper.isLooking());
    int ticks = 0;
    ASSERT_TRUE(TestSupport::runUntil([&] {
        ++ticks;
        helper.checkPasteboard();
        return !helper.isLooking();
    }));
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(captured(), Captures{"string:first"});

    // The next copy is read at once, not after reads queued behind the stuck one.
    xclip("UTF8_STRING", "after the stopped owner");
    look();
    EXPECT_EQ(captured(), (Captures{"string:first", "string:after the stopped owner"}));
}

TEST_F(ClipboardWatcherTest, LargeContentsAreTakenUpToTheBoundAndTheirLinksCapped) {
    Database database(root + "/memory.sqlite");
    watchInto(database);

    // A log under the bound arrives whole, in increments; only the first
    // links up to the cap are remembered.
    std::string log;
    for (std::size_t n = 0; log.size() < 12 * 1024 * 1024; ++n)
        log += "line " + std::to_string(n) + " GET https://log.example/" + std::to_string(n) +
               " 200 " + std::string(n % 97, '.') + "\n";
    xclipLarge(QByteArray::fromStdString(log));
    look();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0]->contentsString == log);
    ASSERT_TRUE(TestSupport::runUntil([&] { return saved == 1; }, std::chrono::seconds(30)));
    auto groups = database.findAllLinkGroupsSortedByDateCreated(true);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].links.size(), ClipboardItem::maximumURLs);
    EXPECT_EQ(groups[0].links.back().urlStr,
              "https://log.example/" + std::to_string(ClipboardItem::maximumURLs - 1));

    // A text over the bound is not taken, and the next small copy is.
    std::string huge(Pasteboard::maximumValueBytes + 4 * 1024 * 1024, 'x');
    huge.replace(0, 25, "https://huge.example/ ...");
    xclipLarge(QByteArray::fromStdString(huge));
    look();
    EXPECT_EQ(items.size(), 1u);
    xclip("UTF8_STRING", "https://small.example/");
    look();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->contentsString, "https://small.example/");
}

} // namespace
