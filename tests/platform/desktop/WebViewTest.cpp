// The light web view: every navigation, the first load included, is put to
// its delegate; a cancelled one or one it cannot read leaves the page shown,
// and only the folder it was granted is read.
#include "platform/desktop/WebView.h"
#include "support/TestSupport.h"

#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Records each URL put to the delegate. It answers at once with `answer`, or, when `answer` is
// empty, keeps the handler in `held` for the test to call later.
struct Recorder : WebView::NavigationDelegate {
    std::vector<std::optional<std::string>> asked;
    std::optional<WebView::NavigationActionPolicy> answer = WebView::NavigationActionPolicy::allow;
    WebView::DecisionHandler held; // when no answer: decided later
    void decidePolicyForNavigationAction(WebView&, const WebView::NavigationAction& action,
                                         WebView::DecisionHandler decisionHandler) override {
        // Recorded before any answer, so navigations that are cancelled or cannot be read are
        // counted too.
        asked.push_back(action.requestURL);
        if (answer)
            decisionHandler(*answer);
        else
            held = decisionHandler;
    }
};

class WebViewTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Pages live in a folder of their own; outside.html sits one level up, beside that folder,
        // for the case that must not be read.
        pages = root + "/pages/";
        TestSupport::writeFile(pages + "one.html",
                               "<h1 id='top'>One</h1><p>text</p><h2 id='end'>End</h2>");
        TestSupport::writeFile(pages + "two.html", "<h1>Two</h1>");
        TestSupport::writeFile(root + "/outside.html", "<h1>Outside</h1>");
        // The delegate is set before anything loads, so the first loadFileURL is put to it as
        // well.
        view.setNavigationDelegate(&recorder);
    }
    // Builds the file URL in the form QUrl prints, which is the form requestURL is compared with.
    std::string file(const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    }
    // The plain text of the page now shown; the checks look for the heading word of each page in
    // it.
    std::string shown() { return view.document()->toPlainText().toStdString(); }

    std::string pages;
    Recorder recorder;
    WebView view;
};

TEST_F(WebViewTest, EveryNavigationIsDecidedAndOnlyAllowedReadablePagesLoad) {
    // Here the read-access address is the file itself, yet the cases below still expect two.html
    // beside it to load.
    view.loadFileURL(file(pages + "one.html"), file(pages + "one.html"));
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0], file(pages + "one.html"));
    EXPECT_NE(shown().find("One"), std::string::npos);

    struct Case {
        const char* name;
        std::string target;
        WebView::NavigationActionPolicy answer;
        const char* shows;
    } cases[] = {
        {"a page beside it, allowed", file(pages + "two.html"),
         WebView::NavigationActionPolicy::allow, "Two"},
        {"back to the first, allowed", file(pages + "one.html"),
         WebView::NavigationActionPolicy::allow, "One"},
        {"a page beside it, cancelled", file(pages + "two.html"),
         WebView::NavigationActionPolicy::cancel, "One"},
        {"a page outside the granted folder", file(root + "/outside.html"),
         WebView::NavigationActionPolicy::allow, "One"},
        {"a web address it cannot read", "http://example.org/",
         WebView::NavigationActionPolicy::allow, "One"},
    };
    // All cases share one view and run in order, so each expected text is what the earlier cases
    // left. After the second case "One" is shown, and the cancelled and unreadable cases must keep
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.answer = c.answer;
        const std::size_t before = recorder.asked.size();
        view.setSource(QUrl(QString::fromStdString(c.target)));
        // Exactly one decision per setSource, whatever the answer turns out to be.
        ASSERT_EQ(recorder.asked.size(), before + 1);
        EXPECT_EQ(recorder.asked.back(), c.target);
        EXPECT_NE(shown().find(c.shows), std::string::npos) << shown();
    }
}

TEST_F(WebViewTest, ALaterDecisionCountsOnceAndRelativeAddressesAreResolved) {
    view.loadFileURL(file(pages + "one.html"), file(pages));
    // With no answer set, the handler is kept and nothing loads until it is called.
    recorder.answer.reset();
    // A relative address is resolved against the folder of the current page; the delegate sees the
    // full file URL.
    view.setSource(QUrl("two.html"));
    ASSERT_EQ(recorder.asked.back(), file(pages + "two.html"));
    EXPECT_NE(shown().find("One"), std::string::npos);
    // A copy of the handler, kept so it can be called again after `held` is replaced by the next
    // navigation.
    auto decide = recorder.held;
    decide(WebView::NavigationActionPolicy::allow);
    EXPECT_NE(shown().find("Two"), std::string::npos);
    // A second answer to the same navigation changes nothing.
    view.setSource(QUrl("one.html"));
    // The new navigation is cancelled, and the earlier handler is then answered a second time; the
    // page must stay at "Two".
    recorder.held(WebView::NavigationActionPolicy::cancel);
    decide(WebView::NavigationActionPolicy::allow);
    EXPECT_NE(shown().find("Two"), std::string::npos);
}

} // namespace
