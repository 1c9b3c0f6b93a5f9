/*
 * A QTextBrowser limited to reading local pages from one folder. Each navigation first goes to the
 * delegate. Once the delegate allows it, the target must pass readable() before the base class
 * loads it. Every resource a page pulls in is checked the same way in loadResource.
 */
#include "platform/desktop/WebView.h"

#include <QPointer>

#include <memory>

namespace {

bool isLocal(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") || url.scheme() == QLatin1String("file");
}

// The folder an address names: itself when it ends in "/", else the one
// holding it.
QUrl folderOf(const QUrl& url) {
    // NormalizePathSegments drops "." and "..", so "qrc:/help/../x/" becomes "qrc:/x/";
    // RemoveFilename turns "qrc:/help/index.html" into "qrc:/help/".
    QUrl folder =
        url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    if (!folder.path().endsWith(QLatin1Char('/')))
        folder = folder.adjusted(QUrl::RemoveFilename);
    return folder;
}

} // namespace

WebView::WebView(QWidget* parent) : QTextBrowser(parent) {
    // Clicked links are handled inside the view through setSource, so they pass through
    // doSetSource and its checks.
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

void WebView::loadFileURL(const std::string& url, const std::string& readAccessURL) {
    // readAccess must be set before setSource, because the load it starts checks readable()
    // against it.
    readAccess = folderOf(QUrl(QString::fromStdString(readAccessURL)));
    setSource(QUrl(QString::fromStdString(url)));
}

std::string WebView::url() const {
    return source().toString().toStdString();
}

bool WebView::readable(const QUrl& url) const {
    if (!isLocal(url) || readAccess.isEmpty() || url.scheme() != readAccess.scheme())
        return false;
    const QString path = url.adjusted(QUrl::NormalizePathSegments).path();
    // readAccess ends in "/", so "/help/" admits "/help/a.html" but not "/helper/a.html".
    return path.startsWith(readAccess.path());
}

void WebView::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    NavigationAction action;
    // An empty name leaves requestURL as nullopt.
    if (!name.isEmpty())
        action.requestURL = source().resolved(name).toString(QUrl::FullyEncoded).toStdString();
    // A decision arriving after the view is destroyed finds self null and does nothing.
    QPointer<WebView> self(this);
    // Shared among copies of the handler, so only the first call acts; later calls return at once.
    auto decided = std::make_shared<bool>(false);
    DecisionHandler handler = [self, decided, name, type](NavigationActionPolicy policy) {
        if (*decided)
            return;
        *decided = true;
        if (policy != NavigationActionPolicy::allow || !self)
            return;
        // A page the view cannot read fails here, leaving the page shown.
        if (!name.isEmpty() && !self->readable(self->source().resolved(name)))
            return;
        self->QTextBrowser::doSetSource(name, type);
    };
    if (navigationDelegate)
        navigationDelegate->decidePolicyForNavigationAction(*this, action, handler);
    else
        handler(NavigationActionPolicy::allow);
}

QVariant WebView::loadResource(int type, const QUrl& name) {
    // Relative references resolve against the current page; an empty QVariant leaves the resource
    // unloaded.
    const QUrl resolved = source().resolved(name);
    if (!readable(resolved))
        return {};
    return QTextBrowser::loadResource(type, resolved);
}
