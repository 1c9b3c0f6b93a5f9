#pragma once

#include "interface/window/WindowController.h"
#include "platform/desktop/WebView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Ui {
class FAQWindowController;
}

// The FAQ window: the FAQ page that ships with the application, in a web
// view. Links to secure web pages leave the window for the default browser;
// the page's own sections and other links stay inside. The page is loaded
// once, when the window is first shown; later showings bring back the view
// as the user left it.
class FAQWindowController : public WindowController, public WebView::NavigationDelegate {
    Q_OBJECT

public:
    explicit FAQWindowController(QObject* parent = nullptr);
    ~FAQWindowController() override;

    QWidget* window() override;
    // Shows the window (loading it on first use), raised and active.
    void showWindow(QObject* sender = nullptr);
    // Opens the product's page on the maker's web site.
    void moreHelp(QObject* sender = nullptr);

    // An address holding "https://" anywhere is cancelled and opened in the
    // default browser; anything else (none included) is allowed.
    void decidePolicyForNavigationAction(WebView& webView, const WebView::NavigationAction& action,
                                         WebView::DecisionHandler decisionHandler) override;

    QPointer<WebView> webView;

private:
    void windowDidLoad();

    Ui::FAQWindowController* ui = nullptr;
};
