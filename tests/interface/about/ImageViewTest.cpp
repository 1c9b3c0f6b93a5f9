// The icon view draws its picture where its layer puts it: a negative
// rotation turns it clockwise on screen about the anchor point, and
// translations in points move it right and up.
#include "interface/about/ImageView.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <numbers>

namespace {

bool isRed(const QImage& shot, int x, int y) {
    const QColor colour = shot.pixelColor(x, y);
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

TEST(ImageViewTest, LayerTurnsAndMovesThePictureOnScreen) {
    ImageView view;
    view.resize(100, 100);
    QImage square(60, 60, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::red);
    view.setImage(square); // drawn over 20…80 both ways
    double now = 10;
    view.setClock([&] { return now; });
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(isRed(shot, 22, 22));
    EXPECT_FALSE(isRed(shot, 82, 36));

    view.setWantsLayer(true);
    Layer* layer = view.layer();
    ASSERT_TRUE(layer);
    layer->anchorPoint = QPointF(0.5, 0.5);
    layer->position = QPointF(50, 50);
    KeyframeAnimation turn;
    turn.keyPath = "transform.rotation";
    turn.values = {-0.08 * std::numbers::pi};
    turn.removedOnCompletion = false;
    turn.fillMode = KeyframeAnimation::FillMode::forwards;
    layer->addAnimation(turn, "rotation", now);
    now = 20;
    // Turned clockwise by 14.4 degrees: the right edge leans out at the top
    // (turned the other way, it would lean in there).
    shot = view.grab().toImage();
    EXPECT_TRUE(isRed(shot, 82, 36));
    EXPECT_FALSE(isRed(shot, 22, 22));

    KeyframeAnimation move;
    move.keyPath = "transform.translation.y";
    move.values = {15};
    move.duration = 100;
    layer->addAnimation(move, std::nullopt, now);
    // 15 points up: rows near the top fill, rows near the bottom empty.
    shot = view.grab().toImage();
    EXPECT_TRUE(isRed(shot, 50, 10));
    EXPECT_FALSE(isRed(shot, 50, 85));
}

} // namespace
