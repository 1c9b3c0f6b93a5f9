// Video frames in the planar YUV formats that decoders give, made into
// images without a graphics device: known colours in each layout and range.
#include "platform/desktop/VideoFrameImage.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A 4x2 frame: the left half one colour (y, u, v), the right half another.
QVideoFrame frameOf(QVideoFrameFormat::PixelFormat pixelFormat, QVideoFrameFormat::ColorRange range,
                    const int left[3], const int right[3]) {
    // With 4:2:0 subsampling each chroma sample covers a 2x2 block, so for a 4x2 frame each chroma
    // plane holds two samples: index 0 for columns 0–1, index 1 for columns 2–3.
    QVideoFrameFormat format(QSize(4, 2), pixelFormat);
    format.setColorRange(range);
    QVideoFrame frame(format);
    // EXPECT, not ASSERT: gtest's ASSERT macros can only be used in a function that returns void.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Rows of the luma plane are bytesPerLine(0) apart, which may be more than the width of four.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            frame.bits(0)[row * frame.bytesPerLine(0) + column] =
                uchar(column < 2 ? left[0] : right[0]);
    for (int half = 0; half < 2; ++half) {
        const int* c = half == 0 ? left : right;
        switch (pixelFormat) {
        // YUV420P keeps U in plane 1 and V in plane 2; YV12 stores the same samples with the two
        // planes swapped.
        case QVideoFrameFormat::Format_YUV420P:
            frame.bits(1)[half] = uchar(c[1]);
            frame.bits(2)[half] = uchar(c[2]);
            break;
        case QVideoFrameFormat::Format_YV12:
            frame.bits(1)[half] = uchar(c[2]);
            frame.bits(2)[half] = uchar(c[1]);
            break;
        // NV12 has one chroma plane of interleaved U,V pairs, so the pair for the right half
        // starts at byte 2; NV21 puts V first in each pair.
        case QVideoFrameFormat::Format_NV12:
            frame.bits(1)[half * 2] = uchar(c[1]);
            frame.bits(1)[half * 2 + 1] = uchar(c[2]);
            break;
        default: // NV21
            frame.bits(1)[half * 2] = uchar(c[2]);
            frame.bits(1)[half * 2 + 1] = uchar(c[1]);
            break;
        }
    }
    frame.unmap();
    return frame;
}

// A tolerance of 3 per channel allows for rounding in the conversion to RGB; alpha is not
// compared.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3;
}

TEST(VideoFrameImageTest, PlanarYuvFramesGiveTheirColours) {
    // Studio range: white and pure red; full range (JPEG): black and pure blue.
    const int studioWhite[3] = {235, 128, 128}, studioRed[3] = {81, 90, 240};
    // The values follow the BT.601 matrix. For studio red, Y = 16 + 219×0.299 ≈ 81 and V = 128 +
    // 112 = 240. For full-range blue, Y = 255×0.114 ≈ 29 and U = 128 + 127.5, kept at 255.
    const int fullBlack[3] = {0, 128, 128}, fullBlue[3] = {29, 255, 107};
    for (auto pixelFormat : {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_YV12,
                             QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_NV21}) {
        // Names the pixel format in any failure message from this pass of the loop.
        SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(pixelFormat).toStdString());
        QImage studio = VideoFrameImage::of(
            frameOf(pixelFormat, QVideoFrameFormat::ColorRange_Video, studioWhite, studioRed));
        ASSERT_EQ(studio.size(), QSize(4, 2));
        // The four pixels checked lie in both rows and both halves: (0,0) top left, (3,1) bottom
        // right, (1,1) bottom left, (2,0) top right. This covers both chroma samples and both luma
        // rows.
        EXPECT_TRUE(near(studio.pixel(0, 0), qRgb(255, 255, 255)))
            << std::hex << studio.pixel(0, 0);
        EXPECT_TRUE(near(studio.pixel(3, 1), qRgb(255, 0, 0))) << std::hex << studio.pixel(3, 1);
        QImage full = VideoFrameImage::of(
            frameOf(pixelFormat, QVideoFrameFormat::ColorRange_Full, fullBlack, fullBlue));
        EXPECT_TRUE(near(full.pixel(1, 1), qRgb(0, 0, 0))) << std::hex << full.pixel(1, 1);
        EXPECT_TRUE(near(full.pixel(2, 0), qRgb(0, 0, 255))) << std::hex << full.pixel(2, 0);
    }
}

} // namespace
