#pragma once

#include "interface/controls/ClickableTextLabelDelegate.h"

#include <QLabel>

#include <memory>

// A text label that looks and behaves like a link while it is clickable: the
// link colour, underlined with the pointing-hand cursor while the pointer is
// over it, and a click reported to its delegate. Not clickable, it shows the
// label colour. Text alignment uses the platform's values (0 left, 1 right,
// 2 centre, 3 justified, 4 natural), and 0 is drawn right-aligned.
class ClickableTextLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int textAlignment READ textAlignment WRITE setTextAlignment)
    Q_PROPERTY(bool clickable READ isClickable WRITE setClickable)

public:
    explicit ClickableTextLabel(QWidget* parent = nullptr);

    int textAlignment() const { return textAlign; }
    void setTextAlignment(int value) { textAlign = value; }
    bool isClickable() const { return clickable; }
    void setClickable(bool clickable);

    // Held weakly: a delegate that is destroyed reads as none.
    void setClickDelegate(ClickableTextLabelDelegate* delegate);
    ClickableTextLabelDelegate* clickDelegate() const;

    // The link style for the pointer over the label (or not).
    void setStyle(bool pointerOver);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ClickableTextLabelDelegate* delegate = nullptr;
    std::weak_ptr<const bool> delegateLifetime;
    int textAlign = 0;
    bool clickable = false;
};
