// Owns the system clipboard with several types at once, as a copying
// application does: qm_clipboard_owner MIME-TYPE VALUE [MIME-TYPE VALUE ...].
// Prints "owned" once the contents are offered and serves them until another
// client takes the clipboard (or it is killed).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: qm_clipboard_owner MIME-TYPE VALUE [...]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    auto* mime = new QMimeData;
    for (int i = 1; i + 1 < argc; i += 2)
        mime->setData(QString::fromLocal8Bit(argv[i]), QByteArray(argv[i + 1]));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::changed, &app, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            app.quit();
    });
    std::printf("owned\n");
    std::fflush(stdout);
    return app.exec();
}
