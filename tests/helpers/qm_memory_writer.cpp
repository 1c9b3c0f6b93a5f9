// Saves copied contents into a clipboard memory store without end, as the
// watcher would: qm_memory_writer STORE-PATH RUN. Content n of run r holds
// 1 + n % 40 links and the text "content r-n k=<links>"; after each save has
// returned it prints "saved n". Made to be killed at any moment.
#include "collection/clipboard/Database.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm_memory_writer STORE-PATH RUN\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::string run = argv[2];
    Database database(argv[1]);
    database.setup();
    for (long n = 0;; ++n) {
        long links = 1 + n % 40;
        std::string text =
            "content " + run + "-" + std::to_string(n) + " k=" + std::to_string(links);
        for (long k = 0; k < links; ++k)
            text += " https://r" + run + "-n" + std::to_string(n) + ".example/" + std::to_string(k);
        auto item = std::make_shared<ClipboardItem>();
        item->contentsString = text;
        QEventLoop answered;
        database.save(item, [&] { answered.quit(); });
        answered.exec();
        std::printf("saved %ld\n", n);
        std::fflush(stdout);
    }
}
