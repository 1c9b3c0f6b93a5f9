/*
 * Fetches the body of an http or https URL synchronously on the calling thread, running a private
 * event loop until the reply finishes and collecting the body chunk by chunk under a size cap.
 */
#include "platform/net/UrlLoader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

std::optional<std::string> UrlLoader::contentsOf(const std::string& absoluteURL,
                                                 std::size_t maxBytes,
                                                 std::chrono::milliseconds timeout) {
    const QUrl url(QString::fromStdString(absoluteURL), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty())
        return std::nullopt;

    // A manager and an event loop of this thread's own: the answer is
    // awaited here, never on the main thread.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply* reply = manager.get(request);
    std::string body;
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        // Checking each chunk before appending keeps memory near maxBytes: with a 100-byte cap, 80
        // bytes read and then a 30-byte chunk abort the reply, which then finishes with an error.
        if (body.size() + std::size_t(chunk.size()) > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        body.append(chunk.constData(), std::size_t(chunk.size()));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so entering the loop would
    // never return.
    if (!reply->isFinished())
        loop.exec();
    // Bytes still unread when the loop ends count against the same cap.
    const QByteArray rest = reply->readAll();
    if (!tooLarge && body.size() + std::size_t(rest.size()) <= maxBytes)
        body.append(rest.constData(), std::size_t(rest.size()));
    else
        tooLarge = true;
    const bool failed = reply->error() != QNetworkReply::NoError;
    delete reply;
    if (failed || tooLarge)
        return std::nullopt;
    return body;
}
