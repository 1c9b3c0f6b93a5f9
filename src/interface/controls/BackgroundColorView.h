#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A view that fills its whole bounds with one colour; without a colour it
// draws nothing of its own.
class BackgroundColorView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColorOrInvalid WRITE setBackgroundColor)

public:
    using QWidget::QWidget;

    const std::optional<QColor>& backgroundColor() const { return color; }
    // An invalid colour clears it.
    void setBackgroundColor(const QColor& color);
    void setBackgroundColor(std::optional<QColor> color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundColorOrInvalid() const { return color.value_or(QColor()); }

    std::optional<QColor> color;
};
