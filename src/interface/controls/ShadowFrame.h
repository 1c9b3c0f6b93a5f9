#pragma once

#include <QImage>
#include <QWidget>

// A frameless top-level window that holds one content widget and draws a
// soft shadow around it, in a transparent margin, so that the window stands
// out from what lies beneath. Only for a desktop that composites windows:
// without a compositor the margin would show as a black band.
class ShadowFrame : public QWidget {
public:
    // The content becomes the frame's only child; flags are the window's.
    ShadowFrame(QWidget* content, Qt::WindowFlags flags);

    QWidget* content() const { return contentWidget; }

    // How far the shadow reaches beyond the content, in device-independent
    // pixels, and how far it falls below it (light comes from above).
    static constexpr int margin = 18;
    static constexpr int drop = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The shadow for the frame's present size, made again when it changes.
    const QImage& shadow();

    QWidget* contentWidget;
    QImage shadowImage;
};
