#pragma once

#include <QImage>

class QVideoFrame;

// A video frame as an image, worked out on the processor. The planar YUV
// 4:2:0 formats that decoders give (I420, YV12, NV12, NV21) are converted
// here, so that the thread showing the movie never waits on a graphics
// device; Qt's own conversion, which first tries to set one up (for a second
// or more on a virtual X server, while the decoder stops the movie when a
// picture is not taken within 300 ms), is left for the other formats.
class VideoFrameImage {
public:
    // A null image when the frame cannot be read.
    static QImage of(const QVideoFrame& frame);
};
