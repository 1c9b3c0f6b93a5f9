#pragma once

#include <QLineEdit>

// The search field without a magnifier button: its text runs across the whole
// field. The clear button is the line edit's own.
class FuckingSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit FuckingSearchField(QWidget* parent = nullptr);
};
