/*
 * Tests the general pasteboard against the system clipboard. Changes made through Pasteboard and
 * changes made straight through QClipboard both move its change count, while reading does not.
 * PasteboardRead::now sorts what is offered into a file URL, another URL, plain text and RTF, each
 * taken from the MIME types Linux applications use. A value longer than
 * Pasteboard::maximumValueBytes is left unread.
 */
#include "platform/desktop/Pasteboard.h"
#include "support/PasteboardRead.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Puts the given formats on the clipboard the way another application would, bypassing Pasteboard;
// QClipboard takes ownership of the QMimeData.
void offer(const std::map<QString, QByteArray>& formats) {
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : formats)
        mime->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

TEST(Pasteboard, ChangeCountMovesWithEveryChangeWhoeverMadeIt) {
    Pasteboard& pasteboard = Pasteboard::general();
    auto before = pasteboard.changeCount();
    pasteboard.setString("one");
    auto afterOwnWrite = pasteboard.changeCount();
    EXPECT_NE(afterOwnWrite, before);
    EXPECT_EQ(PasteboardRead::now().string, "one");
    // The write goes through QClipboard, not Pasteboard, so the count must follow outside changes
    // even when the bytes are the same.
    offer({{"text/plain", "one"}}); // the same text again is still a change
    EXPECT_NE(pasteboard.changeCount(), afterOwnWrite);
    auto settled = pasteboard.changeCount();
    PasteboardRead::now();
    EXPECT_EQ(pasteboard.changeCount(), settled); // reading changes nothing
}

TEST(Pasteboard, ReadsEachKindFromTheTypesLinuxApplicationsOffer) {
    // The comment line is skipped. Only the first file URL and the first other URL are taken, with
    // their percent escapes kept, so the upper-case FILE entry after them never wins.
    offer({{"text/uri-list", "# comment\r\nhttps://example.com/a%20b\r\nfile:///tmp/x%20y.txt\r\n"
                             "FILE:///tmp/second\r\n"},
           {"text/plain", "caf\xC3\xA9"},
           {"text/rtf", "{\\rtf1 x}"}});
    PasteboardRead read = PasteboardRead::now();
    EXPECT_EQ(read.fileURL, "file:///tmp/x%20y.txt");
    EXPECT_EQ(read.url, "https://example.com/a%20b");
    EXPECT_EQ(read.string, "caf\xC3\xA9");
    EXPECT_EQ(read.rtf, "{\\rtf1 x}");
    // No kind is derived from another: RTF is not turned into text, and text is not offered as
    // data.
    EXPECT_EQ(read.rtfAsString, std::nullopt);
    EXPECT_EQ(read.stringAsData, std::nullopt);

    // The value goes in through c_str(), so the QByteArray stops at the embedded NUL and only
    // "{\rtf1 " is offered; application/rtf counts as RTF as well.
    offer({{"application/rtf", std::string("{\\rtf1 \0y}", 10).c_str()},
           {"text/uri-list", "file:///only/a/file\n"}});
    read = PasteboardRead::now();
    EXPECT_EQ(read.rtf, "{\\rtf1 ");
    EXPECT_EQ(read.fileURL, "file:///only/a/file");
    EXPECT_EQ(read.url, std::nullopt);
    EXPECT_EQ(read.string, std::nullopt);

    offer({{"text/uri-list", "https://only.example/\n"}});
    read = PasteboardRead::now();
    EXPECT_EQ(read.fileURL, std::nullopt);
    EXPECT_EQ(read.url, "https://only.example/");

    // An empty text is an engaged optional holding "", unlike a format that is absent.
    offer({{"text/plain", ""}}); // an empty text is there, just empty
    EXPECT_EQ(PasteboardRead::now().string, "");
    offer({});
    read = PasteboardRead::now();
    EXPECT_EQ(read.string, std::nullopt);
    EXPECT_EQ(read.rtf, std::nullopt);
}

TEST(Pasteboard, AValueOverTheSizeBoundIsNotRead) {
    std::string bound(Pasteboard::maximumValueBytes, 'x');
    // Plain text is exactly at the bound and is read whole; the RTF is one byte over and comes
    // back empty.
    offer({{"text/plain", QByteArray::fromStdString(bound)},
           {"text/rtf", QByteArray::fromStdString(bound + "!")}});
    PasteboardRead read = PasteboardRead::now();
    EXPECT_EQ(read.string.value_or("").size(), Pasteboard::maximumValueBytes);
    EXPECT_EQ(read.rtf, std::nullopt);
}

} // namespace
