#include "platform/desktop/Pasteboard.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using Type = Pasteboard::Type;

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
    EXPECT_EQ(pasteboard.stringForType(Type::String), "one");
    offer({{"text/plain", "one"}}); // the same text again is still a change
    EXPECT_NE(pasteboard.changeCount(), afterOwnWrite);
    auto settled = pasteboard.changeCount();
    pasteboard.stringForType(Type::String);
    pasteboard.dataForType(Type::RTF);
    EXPECT_EQ(pasteboard.changeCount(), settled); // reading changes nothing
}

TEST(Pasteboard, ReadsEachKindFromTheTypesLinuxApplicationsOffer) {
    Pasteboard& pasteboard = Pasteboard::general();
    offer({{"text/uri-list", "# comment\r\nhttps://example.com/a%20b\r\nfile:///tmp/x%20y.txt\r\n"
                             "FILE:///tmp/second\r\n"},
           {"text/plain", "caf\xC3\xA9"},
           {"text/rtf", "{\\rtf1 x}"}});
    EXPECT_EQ(pasteboard.stringForType(Type::FileURL), "file:///tmp/x%20y.txt");
    EXPECT_EQ(pasteboard.stringForType(Type::URL), "https://example.com/a%20b");
    EXPECT_EQ(pasteboard.stringForType(Type::String), "caf\xC3\xA9");
    EXPECT_EQ(pasteboard.dataForType(Type::RTF), "{\\rtf1 x}");
    EXPECT_EQ(pasteboard.stringForType(Type::RTF), std::nullopt);
    EXPECT_EQ(pasteboard.dataForType(Type::String), std::nullopt);

    offer({{"application/rtf", std::string("{\\rtf1 \0y}", 10).c_str()},
           {"text/uri-list", "file:///only/a/file\n"}});
    EXPECT_EQ(pasteboard.dataForType(Type::RTF), "{\\rtf1 ");
    EXPECT_EQ(pasteboard.stringForType(Type::FileURL), "file:///only/a/file");
    EXPECT_EQ(pasteboard.stringForType(Type::URL), std::nullopt);
    EXPECT_EQ(pasteboard.stringForType(Type::String), std::nullopt);

    offer({{"text/uri-list", "https://only.example/\n"}});
    EXPECT_EQ(pasteboard.stringForType(Type::FileURL), std::nullopt);
    EXPECT_EQ(pasteboard.stringForType(Type::URL), "https://only.example/");

    offer({{"text/plain", ""}}); // an empty text is there, just empty
    EXPECT_EQ(pasteboard.stringForType(Type::String), "");
    offer({});
    EXPECT_EQ(pasteboard.stringForType(Type::String), std::nullopt);
    EXPECT_EQ(pasteboard.dataForType(Type::RTF), std::nullopt);
}

} // namespace
