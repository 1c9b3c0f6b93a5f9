#pragma once

#include <QLineEdit>

// The search field without a magnifier button: its text runs across the whole
// field. The clear button is the line edit's own.
class FuckingSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit FuckingSearchField(QWidget* parent = nullptr);

    // The search button's area: empty, at the origin.
    QRect searchButtonBounds() const { return QRect(0, 0, 0, 0); }
    // The text's area: the whole field.
    QRect searchTextBounds() const { return rect(); }
};
