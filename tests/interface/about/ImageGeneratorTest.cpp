// The confetti shapes as pictures: white on transparent, y up.
#include "interface/about/ImageGenerator.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Shape = Particle::ConfettiShape;

// Each sample gives one pixel and whether it should be opaque white or fully transparent.
struct Pixel {
    int x, y; // in the picture's rows, top row 0, at 1 pixel per point
    bool filled;
};

// Samples of each 20 x 20 shape, as seen on screen (row 0 at the top).
struct ShapeCase {
    Shape shape;
    const char* name;
    std::vector<Pixel> pixels;
};

// The shapes are drawn y-up, so a shape "at the bottom" fills the high row numbers. For example,
// the rectangle fills rows 10 to 19.
const ShapeCase shapeCases[] = {
    {Shape::rectangle,
     "rectangle: the lower 10 points",
     {{0, 10, true}, {19, 19, true}, {10, 15, true}, {10, 9, false}, {0, 0, false}}},
    {Shape::circle,
     "circle: touches all four edges",
     {{10, 0, true},
      {10, 19, true},
      {0, 10, true},
      {19, 10, true},
      {10, 10, true},
      {0, 0, false},
      {19, 19, false},
      {1, 18, false}}},
    {Shape::triangle,
     "triangle: apex at the bottom middle, base along the top",
     {{1, 0, true},
      {18, 0, true},
      {9, 17, true},
      {10, 17, true},
      {1, 18, false},
      {18, 18, false},
      {2, 10, false},
      {17, 10, false}}},
    {Shape::curvedQuadrilateral,
     "curved quadrilateral: from the bottom left to the top right",
     {{1, 19, true}, {18, 1, true}, {10, 10, true}, {0, 0, false}, {19, 19, false}, {2, 8, false}}},
};

// A filled pixel needs full red and blue and an alpha above 100, which lets partly covered edge
// pixels pass. An empty pixel must have an alpha of 0.
TEST(ImageGeneratorTest, ShapesAreWhiteOnTransparentTheRightWayUp) {
    const ImageGenerator generator(QSizeF(20, 20));
    for (const ShapeCase& c : shapeCases) {
        SCOPED_TRACE(c.name);
        const auto image = generator.image(c.shape);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), QSize(20, 20));
        for (const Pixel& p : c.pixels) {
            SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
            const QColor colour = image->pixelColor(p.x, p.y);
            if (p.filled) {
                EXPECT_GT(colour.alpha(), 100);
                EXPECT_EQ(colour.red(), 255);
                EXPECT_EQ(colour.blue(), 255);
            } else {
                EXPECT_EQ(colour.alpha(), 0);
            }
        }
    }
}

// At scale 2 the image has 40 × 40 pixels but still measures 20 × 20 points. The rectangle still
// fills the lower half: pixel (20, 30) is opaque and (20, 10) is empty. A zero width gives no
// image.
TEST(ImageGeneratorTest, PicturesKeepTheirSizeInPointsAtAnyScale) {
    const ImageGenerator generator(QSizeF(20, 20));
    const auto sharp = generator.image(Shape::rectangle, 2);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->size(), QSize(40, 40));
    EXPECT_EQ(sharp->deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_EQ(sharp->pixelColor(20, 30).alpha(), 255);
    EXPECT_EQ(sharp->pixelColor(20, 10).alpha(), 0);
    EXPECT_FALSE(ImageGenerator(QSizeF(0, 20)).image(Shape::circle));
}

// With no painter the body never runs, but the call still returns true. With a painter, the
// transform and opacity set inside the body are undone afterwards.
TEST(ImageGeneratorTest, DrawingRunsOnlyWithAPainterAndRestoresItsState) {
    bool ran = false;
    EXPECT_TRUE(withCurrentCGContext(nullptr, [&](QPainter&) { ran = true; }));
    EXPECT_FALSE(ran);

    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    EXPECT_TRUE(withCurrentCGContext(&painter, [&](QPainter& p) {
        ran = true;
        p.translate(5, 5);
        p.setOpacity(0.2);
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(painter.transform().isIdentity());
    EXPECT_EQ(painter.opacity(), 1);
}

} // namespace
