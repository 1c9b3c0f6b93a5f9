#pragma once

#include <QTextBrowser>

#include <functional>
#include <optional>
#include <string>

// A light view of our own web pages (HTML and CSS as Qt's rich text reads
// them, from the resources or from files). Every navigation, the first load
// included, is put to the navigation delegate, which allows or cancels it.
// Addresses the view cannot read itself (any scheme but "qrc" and "file")
// fail inside it: the page shown stays. Main thread only.
class WebView : public QTextBrowser {
public:
    enum class NavigationActionPolicy { cancel, allow };
    using DecisionHandler = std::function<void(NavigationActionPolicy)>;

    struct NavigationAction {
        // The address the navigation goes to; nullopt when it has none.
        std::optional<std::string> requestURL;
    };

    // Decides each navigation by calling the handler exactly once, now or later.
    class NavigationDelegate {
    public:
        virtual void decidePolicyForNavigationAction(WebView& webView,
                                                     const NavigationAction& action,
                                                     DecisionHandler decisionHandler) = 0;

    protected:
        ~NavigationDelegate() = default;
    };

    explicit WebView(QWidget* parent = nullptr);

    // Not owned; it must outlive the view or be reset first. Without one,
    // every navigation is allowed.
    void setNavigationDelegate(NavigationDelegate* delegate) { navigationDelegate = delegate; }

    // Loads the page at url (a "qrc:" or "file:" address). The page and what
    // it refers to are read only from inside the folder readAccessURL names
    // (or that holds the file it names).
    void loadFileURL(const std::string& url, const std::string& readAccessURL);

    // The address of the page shown; empty before the first load.
    std::string url() const;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool readable(const QUrl& url) const;

    NavigationDelegate* navigationDelegate = nullptr;
    QUrl readAccess; // a folder address, ending in "/"
};
