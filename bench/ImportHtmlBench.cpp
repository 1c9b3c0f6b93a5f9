// qm-bench import-html: importing a browser's HTML bookmarks export into the
// custom bookmarks editor (offscreen) and showing it, then typing in it.
#include "BenchCommand.h"

#include "collection/model/Constants.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/editor/HtmlBookmarksImport.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/FreedMemory.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void printSpread(const std::string& name, const std::vector<double>& samples) {
    printFigure(name, median(samples), "ms");
    printFigure(name + "_p99", percentile(samples, 99), "ms");
    printFigure(name + "_max", percentile(samples, 100), "ms");
}

// One key typed into the view and the frame that shows it.
double typeKey(PrefsTextView& view, Qt::Key key, const QString& text) {
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    view.viewport()->repaint();
    return millisecondsSince(start);
}

// Clicking Import with file chosen, until the imported text is drawn; -1
// when the editor was left as it was.
double importMilliseconds(CustomBookmarksWindowController& editor, const std::string& file) {
    PrefsTextView& view = *editor.bookmarksTextView;
    bool done = false;
    bool replaced = false;
    const auto start = Clock::now();
    editor.importBookmarksFile(file, [&](bool r) {
        view.viewport()->repaint();
        replaced = r;
        done = true;
    });
    runEventLoopUntil([&] { return done; });
    return replaced ? millisecondsSince(start) : -1;
}

int run(const BenchArgs& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: qm-bench import-html FILE [--out TEXTFILE] [--runs N]\n");
        return 2;
    }
    const std::string file = args[0];
    const std::string out = benchOption(args, "--out", "");
    const int runs = std::stoi(benchOption(args, "--runs", "7"));
    // As the program does at its start: large blocks get pages of their own,
    // given back when freed, so every run fills fresh memory as a user's
    // import does.
    FreedMemory::returnPromptly();

    // A private home, so the editor never touches the user's custom bookmarks.
    QTemporaryDir home;
    for (const char* sub : {"config", "data"})
        QDir(home.path()).mkpath(sub);
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData(), 1);
    UserDefaults::setStandard(std::make_shared<UserDefaults>(UserDefaults::standardPath()));
    QDir().mkpath(QString::fromStdString(Constants::appSupportDirectory()));

    CustomBookmarksWindowController editor;
    editor.showWindow();
    PrefsTextView& view = *editor.bookmarksTextView;
    view.setFocus();
    QCoreApplication::processEvents();

    // The two halves: reading and converting the file, then showing the lines.
    std::vector<double> importMs, showMs;
    std::size_t marks = 0;
    for (int i = 0; i < runs; ++i) {
        view.setText(QString());
        view.viewport()->repaint();
        auto start = Clock::now();
        auto lines = HtmlBookmarksImport::linesFromFile(file);
        importMs.push_back(millisecondsSince(start));
        if (!lines) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        marks = static_cast<std::size_t>(lines->count(u'\n'));
        if (marks == 0) {
            std::fprintf(stderr, "no bookmarks in %s\n", file.c_str());
            return 1;
        }
        start = Clock::now();
        view.setText(*lines);
        view.viewport()->repaint();
        showMs.push_back(millisecondsSince(start));
    }
    // The whole road the import button takes: off the main thread and back.
    // First into an editor just opened on the (empty) custom bookmarks, as
    // a user's import is, then once more over the list it left, each after
    // the program handed its freed memory back.
    std::vector<double> totalMs, againMs;
    for (int i = 0; i < runs; ++i) {
        returnFreedMemory();
        CustomBookmarksWindowController opened;
        opened.showWindow();
        opened.bookmarksTextView->setFocus();
        QCoreApplication::processEvents();
        totalMs.push_back(importMilliseconds(opened, file));
        if (opened.bookmarksTextView->blockCount() <= static_cast<int>(marks) / 2)
            totalMs.back() = -1;
        returnFreedMemory();
        againMs.push_back(importMilliseconds(opened, file));
    }
    for (const auto* samples : {&totalMs, &againMs})
        if (std::find(samples->begin(), samples->end(), -1.0) != samples->end()) {
            std::fprintf(stderr, "an import of %s left the editor as it was\n", file.c_str());
            return 1;
        }

    printFigure("marks", static_cast<double>(marks), "marks");
    printSpread("import_ms", importMs);
    printSpread("show_ms", showMs);
    printSpread("import_and_show_ms", totalMs);
    printSpread("import_again_and_show_ms", againMs);

    // Typing in the middle of the imported text, one frame per key.
    QTextCursor cursor(view.document()->findBlockByNumber(view.blockCount() / 2));
    view.setTextCursor(cursor);
    std::vector<double> keyMs;
    for (int i = 0; i < 200; ++i) {
        const bool erase = i % 4 == 3;
        keyMs.push_back(erase ? typeKey(view, Qt::Key_Backspace, QString())
                              : typeKey(view, Qt::Key_A, QStringLiteral("a")));
    }
    printSpread("key_ms", keyMs);

    if (!out.empty()) {
        const auto start = Clock::now();
        const std::string text = view.string();
        const bool written = FileManager::writeAtomically(out, text);
        printFigure("save_ms", millisecondsSince(start), "ms");
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}

const BenchRegistration registration(
    "import-html",
    "FILE [--out TEXTFILE] [--runs N]: import an HTML bookmarks export into the editor "
    "(bench/gen_browser_files.py html 100000 1 FILE makes one), show it, type in it",
    run);

} // namespace
