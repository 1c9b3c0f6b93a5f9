/*
 * Converts video frames to RGB32 images. The 4:2:0 YUV formats are done by hand, one pixel at a
 * time, with BT.601 coefficients. All other formats go to QVideoFrame::toImage.
 */
#include "platform/desktop/VideoFrameImage.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>

namespace {

// BT.601 luma and chroma to RGB, for the full range (JPEG) or the studio range.
QRgb rgbOf(int y, int u, int v, bool fullRange) {
    // Studio range stretches luma 16..235 to 0..255 (y=16 gives 0, y=235 gives 255) and chroma
    // 16..240 by 255/224 around 128.
    const double luma = fullRange ? y : (y - 16) * 255.0 / 219.0;
    const double cb = (u - 128) * (fullRange ? 1.0 : 255.0 / 224.0);
    const double cr = (v - 128) * (fullRange ? 1.0 : 255.0 / 224.0);
    // Adds 0.5 before truncating so values round to nearest; clamps because out-of-gamut YUV
    // overshoots 0..255.
    auto clamp = [](double c) { return std::clamp(int(c + 0.5), 0, 255); };
    return qRgb(clamp(luma + 1.402 * cr), clamp(luma - 0.344136 * cb - 0.714136 * cr),
                clamp(luma + 1.772 * cb));
}

} // namespace

QImage VideoFrameImage::of(const QVideoFrame& source) {
    // map and unmap need a non-const frame, so a copy is taken.
    QVideoFrame frame = source;
    const auto format = frame.pixelFormat();
    const bool planar =
        format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool semiPlanar =
        format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if (!planar && !semiPlanar)
        return frame.toImage();
    if (!frame.map(QVideoFrame::ReadOnly))
        return QImage();
    const int width = frame.width();
    const int height = frame.height();
    const bool fullRange = frame.surfaceFormat().colorRange() == QVideoFrameFormat::ColorRange_Full;
    QImage image(width, height, QImage::Format_RGB32);
    // YV12 keeps V before U; NV21 likewise within each pair.
    const int uPlane = format == QVideoFrameFormat::Format_YV12 ? 2 : 1;
    // I420 has U in plane 1 and V in plane 2, YV12 the reverse; NV12 and NV21 keep both
    // interleaved in plane 1.
    const int vPlane = planar ? 3 - uPlane : 1;
    // NV12 stores pairs as U,V (U at byte 0), NV21 as V,U (U at byte 1); step 2 skips over the
    // partner byte.
    const int uOffset = planar || format == QVideoFrameFormat::Format_NV12 ? 0 : 1;
    const int vOffset = planar ? 0 : 1 - uOffset;
    const int step = planar ? 1 : 2;
    for (int row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        const uchar* y = frame.bits(0) + row * frame.bytesPerLine(0);
        // Chroma has half the rows and columns. For example, in NV12 pixel column 5 reads pair 2,
        // which is byte 4 (+offset) of chroma row row/2.
        const uchar* u = frame.bits(uPlane) + (row / 2) * frame.bytesPerLine(uPlane) + uOffset;
        const uchar* v = frame.bits(vPlane) + (row / 2) * frame.bytesPerLine(vPlane) + vOffset;
        for (int column = 0; column < width; ++column)
            out[column] =
                rgbOf(y[column], u[(column / 2) * step], v[(column / 2) * step], fullRange);
    }
    frame.unmap();
    return image;
}
