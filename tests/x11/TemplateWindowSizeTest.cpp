// The URL template window on a real X screen: sized to its fields, then
// centred, so that it stays on the screen whatever the number of
// placeholders; fields beyond the screen's height scroll.
#include "interface/template/InputWindowController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using TestSupport::runUntil;

std::string templateWith(int placeholders) {
    std::string url = "https://find.example/?";
    for (int i = 0; i < placeholders; ++i)
        url += "p" + std::to_string(i) + "=[?]&";
    return url;
}

// The rectangle of widget on the screen, as the X server placed it.
QRect onScreen(QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

class TemplateWindowSizeTest : public SandboxTest {
protected:
    void show(int placeholders) {
        controller.urlStr = templateWith(placeholders);
        controller.showWindow(nullptr);
        QWidget* window = controller.window();
        ASSERT_TRUE(runUntil(
            [&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        ASSERT_TRUE(TestSupport::drainMainQueue());
    }

    InputWindowController controller;
};

TEST_F(TemplateWindowSizeTest, ManyFieldsStayOnTheScreenAndScroll) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int placeholders : {1, 20, 60}) {
        SCOPED_TRACE(placeholders);
        show(placeholders);
        QWidget* window = controller.window();
        ASSERT_EQ(controller.textFields.size(), std::size_t(placeholders));
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << window->frameGeometry().y() << "+" << window->height();
        // Centred on the screen.
        EXPECT_LE(std::abs(window->frameGeometry().center().y() - screen.center().y()), 2);
        EXPECT_TRUE(screen.contains(onScreen(controller.openURLButton)));
        EXPECT_TRUE(screen.contains(onScreen(controller.cancelButton)));

        QScrollBar* scroll = controller.fieldsScrollArea->verticalScrollBar();
        if (placeholders == 1) {
            EXPECT_EQ(scroll->maximum(), 0) << "a short template scrolls nothing";
            EXPECT_TRUE(controller.textFields[0]->visibleRegion().boundingRect().height() ==
                        controller.textFields[0]->height());
        } else if (window->frameGeometry().height() > screen.height() - 100) {
            // Tab to the last field: it is scrolled into view.
            for (int i = 1; i < placeholders; ++i)
                QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            QWidget* last = controller.textFields.back();
            EXPECT_EQ(window->focusWidget(), last);
            EXPECT_GT(scroll->value(), 0);
            EXPECT_EQ(last->visibleRegion().boundingRect().height(), last->height());
        }
        if (const char* shots = std::getenv("QM_SCREENSHOT_DIR"))
            window->grab().save(QString::fromLocal8Bit(shots) + "/template-" +
                                QString::number(placeholders) + ".png");
        controller.close();
    }
}

} // namespace
