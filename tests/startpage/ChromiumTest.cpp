// Loads the start page in a real browser (Debian's headless Chromium) from the
// running server and reads back the document it built.
#include "collection/index/Bookmarks.h"
#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/UserDefaults.h"
#include "startpage/Server.h"
#include "startpage/StartPageBuilder.h"
#include "support/LoopbackClient.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>

namespace {

// Fixed path of the browser binary; the test first asserts that it exists and fails with an
// install hint if it does not.
const char* chromium = "/usr/bin/chromium";

// The DOM that Chromium dumps for url, read on another thread while the main
// thread serves the page.
std::string dumpDom(const std::string& url, const std::string& profile) {
    // The flags stop the headless browser from reaching the network on its own and give it a
    // profile directory under the test root. Stderr is discarded, so only the dumped DOM reaches
    // the pipe.
    std::string command = std::string(chromium) +
                          " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --user-data-dir=" +
                          profile + " --dump-dom '" + url + "' 2>/dev/null";
    // The lambda captures the command by value because it runs on its own thread. runUntil below
    // lets the main thread keep serving the page until the future is ready, for at most 120
    // seconds.
    auto run = std::async(std::launch::async, [command] {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        // If popen fails, an empty string comes back, and the later <main> assertion then fails.
        if (!pipe)
            return out;
        char buffer[65536];
        std::size_t n;
        // Reads in 64 KiB chunks until fread returns 0 at end of output.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
        return out;
    });
    TestSupport::runUntil(
        [&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(120));
    return run.get();
}

// The inner markup of the element with the given id.
std::string section(const std::string& dom, const std::string& id) {
    // Searches for the id attribute, not the opening tag, so the result starts at id="… and runs
    // up to the next </section>. With no such closing tag, end is npos and substr takes the rest
    // of the DOM. An absent id gives an empty string, so every search in it fails.
    std::size_t start = dom.find("id=\"" + id + "\"");
    if (start == std::string::npos)
        return {};
    std::size_t end = dom.find("</section>", start);
    return dom.substr(start, end - start);
}

std::vector<std::string> strongTexts(const std::string& markup) {
    std::vector<std::string> texts;
    // Captures the text of each <strong> element that holds no nested tag. Entities stay as
    // Chromium serialized them, which is why the expected titles below are escaped.
    std::regex strong("<strong>([^<]*)</strong>");
    for (auto it = std::sregex_iterator(markup.begin(), markup.end(), strong);
         it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    return texts;
}

class ChromiumTest : public SandboxTest {};

} // namespace

TEST_F(ChromiumTest, TheBrowserShowsTheFourSectionsOfTheIndex) {
    ASSERT_TRUE(std::filesystem::exists(chromium)) << "install the chromium package";

    UserDefaults& defaults = UserDefaults::standard();
    // Five custom marks. One title holds markup, an ampersand and quotes, and its URL holds an
    // ampersand. One URL holds a [?] placeholder, and the expectations below find that mark under
    // templates, not among the most used.
    TestSupport::writeFile(Constants::customBookmarksFileURL(),
                           "Daily news,https://news.example/\n"
                           "Mail,https://mail.example/\n"
                           "Seldom,https://seldom.example/\n"
                           "<b>Bold</b> & \"quoted\",https://tricky.example/?a=1&b=2\n"
                           "Search docs,https://docs.example/search?q=[?]\n");
    // Use counts of 12, 4, 3 and 1. The expected most-used list holds the first three in
    // descending order and leaves out Seldom.
    defaults.setInteger("useCount-https://news.example/", 12);
    defaults.setInteger("useCount-https://mail.example/", 4);
    defaults.setInteger("useCount-https://tricky.example/?a=1&b=2", 3);
    defaults.setInteger("useCount-https://seldom.example/", 1);
    // Recent opens are expected in stored order, Mail before Daily news, even though news has the
    // higher use count.
    defaults.setValue(
        "recentOpens",
        Value::Array{Value::Dictionary{{"title", "Mail"}, {"url", "https://mail.example/"}},
                     Value::Dictionary{{"title", "Daily news"}, {"url", "https://news.example/"}}});
    bool refreshed = false;
    // The refresh completes later, so runUntil pumps until its callback has run, and the index
    // holds the custom marks before any page is built.
    Bookmarks::shared().refresh([&](bool) { refreshed = true; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return refreshed; }));
    Mark tab;
    tab.title = "Recipe on the tablet";
    tab.url = "https://recipes.example/soup";
    tab.source = Mark::Source::CloudTabs;
    // One device with one tab feeds the devices section, which is expected as an h5 heading with
    // the tab title in strong.
    cloudDevices()["TABLET"] =
        std::make_shared<CloudDevice>("Kitchen tablet", "TABLET", std::vector{tab});

    // A free port keeps this server apart from anything else listening; startPageAddress reads the
    // same stored value back.
    defaults.setInteger("webServerPortNumber", LoopbackClient::freePort());
    Server::shared().start();
    std::string dom =
        dumpDom(Server::startPageAddress() + "/new-tab?from=browser", root + "/chromium-profile");
    // Stopping before the first assertion means a failed assertion cannot skip the stop.
    Server::shared().stop();
    ASSERT_NE(dom.find("<main>"), std::string::npos) << dom;

    // In the dumped DOM, the < > and & of the title appear as entities, while its double quotes
    // stay literal.
    EXPECT_EQ(strongTexts(section(dom, "most-used")),
              (std::vector<std::string>{"Daily news", "Mail",
                                        "&lt;b&gt;Bold&lt;/b&gt; &amp; \"quoted\""}));
    EXPECT_NE(section(dom, "most-used").find("12 opens"), std::string::npos);
    EXPECT_EQ(strongTexts(section(dom, "recent")),
              (std::vector<std::string>{"Mail", "Daily news"}));
    EXPECT_NE(section(dom, "devices").find("<h5>Kitchen tablet</h5>"), std::string::npos);
    EXPECT_EQ(strongTexts(section(dom, "devices")),
              (std::vector<std::string>{"Recipe on the tablet"}));
    EXPECT_EQ(strongTexts(section(dom, "templates")), (std::vector<std::string>{"Search docs"}));
    EXPECT_NE(
        section(dom, "templates")
            .find("href=\"quillmote://" +
                  StartPageBuilder::MD5String("Search docs:https://docs.example/search?q=[?]") +
                  "\""),
        std::string::npos);
    // The markup in a title stayed text: the browser made no <b> element of it.
    EXPECT_EQ(dom.find("<b>"), std::string::npos);
    // The ampersand in the URL is serialized as &amp; inside the attribute, so the whole query
    // stayed in the link.
    EXPECT_NE(dom.find("href=\"https://tricky.example/?a=1&amp;b=2\""), std::string::npos);
}
