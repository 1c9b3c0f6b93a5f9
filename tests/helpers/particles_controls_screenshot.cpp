// Shows the particle stream and the small controls in windows and saves a
// screenshot of each, taken from the X server: run it through
// tests/screenshot.sh particles-controls, which gives it a private Xvfb.
#include "interface/about/SmokeView.h"
#include "interface/controls/BackgroundColorView.h"
#include "interface/controls/ClickableTextLabel.h"
#include "interface/controls/GlobalSpinner.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

namespace {

void showAt(QWidget& window, int x, int y) {
    window.move(x, y);
    window.show();
    TestSupport::runUntil([&] { return window.isVisible(); }, std::chrono::seconds(3));
}

ClickableTextLabel* label(QGridLayout* grid, int row, const char* text, bool clickable,
                          int alignment) {
    auto* item = new ClickableTextLabel;
    item->setText(QString::fromUtf8(text));
    item->setTextAlignment(alignment);
    if (clickable)
        item->setClickable(true);
    grid->addWidget(item, row, 1);
    return item;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SUFFIX\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1], suffix = argv[2];
    TestSupport::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());

    // The stream, 2 s after it started, from a view in the upper left part of
    // its window: the stream drifts on over the rest of the window.
    QWidget smokeWindow;
    smokeWindow.setWindowTitle("Particles");
    smokeWindow.resize(600, 380);
    auto* smoke = new SmokeView(&smokeWindow);
    smoke->setGeometry(0, 0, 400, 300);
    showAt(smokeWindow, 20, 20);
    smoke->startEmitting();
    QTest::qWait(2000);
    bool ok = TestSupport::saveScreenshot(&smokeWindow, out + "/particles-" + suffix + ".png");
    smokeWindow.hide();

    // The controls: labels in each state, with long, right-to-left and CJK
    // texts and large numbers, a busy spinner with its status, a colour view.
    QWidget controls;
    controls.setWindowTitle("Controls");
    auto* grid = new QGridLayout(&controls);
    const char* names[] = {"link", "link, pointer over", "not clickable", "right-to-left",
                           "CJK",  "large number",       "spinner",       "colour view"};
    for (int row = 0; row < 8; ++row)
        grid->addWidget(new QLabel(names[row]), row, 0);
    label(grid, 0, "Visit the project's home page for news and the full changelog", true, 0);
    ClickableTextLabel* hovered =
        label(grid, 1, "Visit the project's home page for news and the full changelog", true, 0);
    label(grid, 2, "Version 12 345 678 (build 9 876 543 210)", false, 0);
    label(grid, 3, "זוהי תווית עם קישור ארוך בעברית — ومثال بالعربية", true, 4);
    label(grid, 4, "ブックマークを素早く開く — 书签启动器", true, 2);
    label(grid, 5, "1 234 567 890 123 bookmarks", true, 1);
    auto* spinnerRow = new QHBoxLayout;
    auto* spinner = new GlobalSpinner;
    auto* status = new QLabel;
    spinner->statusTextField = status;
    spinner->awakeFromNib();
    spinnerRow->addWidget(spinner);
    spinnerRow->addWidget(status, 1);
    grid->addLayout(spinnerRow, 6, 1);
    auto* colour = new BackgroundColorView;
    colour->setBackgroundColor(QColor(40, 120, 200));
    colour->setMinimumHeight(24);
    grid->addWidget(colour, 7, 1);
    showAt(controls, 20, 20);

    auto& center = NotificationCenter::defaultCenter();
    center.post(GlobalSpinner::enqueueNotification);
    center.post(GlobalSpinner::setStatusNotification,
                std::string("Importing 1 234 567 bookmarks from Firefox…"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    QTest::qWait(400);
    ok = TestSupport::saveScreenshot(&controls, out + "/controls-" + suffix + ".png") && ok;

    TestSupport::cleanUpProcessEnvironment();
    return ok ? 0 : 1;
}
