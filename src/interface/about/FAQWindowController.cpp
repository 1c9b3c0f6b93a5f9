#include "interface/about/FAQWindowController.h"

#include "interface/about/MakerSite.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/Bundle.h"

#include "ui_FAQWindowController.h"

#include <QPushButton>

FAQWindowController::FAQWindowController(QObject* parent) : WindowController(parent) {}

FAQWindowController::~FAQWindowController() {
    // The view is detached from this controller before the window and its child view are deleted,
    // so no navigation callback can reach a controller that is being torn down.
    if (webView)
        webView->setNavigationDelegate(nullptr);
    delete loadedWindow;
    delete ui;
}

QWidget* FAQWindowController::window() {
    if (!loadedWindow) {
        auto* w = new QWidget(nullptr, Qt::Window);
        ui = new Ui::FAQWindowController;
        ui->setupUi(w);
        loadedWindow = w;
        webView = ui->webView;
        connect(ui->moreHelpButton, &QPushButton::clicked, this, [this] { moreHelp(); });
        addCloseShortcuts();
        windowDidLoad();
    }
    return loadedWindow;
}

void FAQWindowController::windowDidLoad() {
    auto page = Bundle::urlForResource("FAQ", "html");
    // Without a web view in the form there is nothing to load and no delegate is set.
    if (!webView)
        return;
    // Read access to the folder of the page: its style sheet and images lie beside it.
    if (page)
        webView->loadFileURL(*page, *page);
    webView->setNavigationDelegate(this);
}

void FAQWindowController::showWindow(QObject*) {
    bringWindowForward();
}

void FAQWindowController::moreHelp(QObject*) {
    Workspace::shared().openURL(MakerSite::productPage);
}

void FAQWindowController::decidePolicyForNavigationAction(
    WebView&, const WebView::NavigationAction& action, WebView::DecisionHandler decisionHandler) {
    // Navigations without an address are allowed; each branch below calls the handler exactly
    // once.
    if (!action.requestURL) {
        decisionHandler(WebView::NavigationActionPolicy::allow);
        return;
    }
    // The test is a substring search, so the scheme may sit anywhere in the address.
    if (action.requestURL->find("https://") != std::string::npos) {
        decisionHandler(WebView::NavigationActionPolicy::cancel);
        Workspace::shared().openURL(*action.requestURL);
        return;
    }
    decisionHandler(WebView::NavigationActionPolicy::allow);
}
