#pragma once

#include "interface/controls/StyledLabel.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace Ui {
class JumpTableCellView;
}

// One row of the search window, made from the interface file
// "JumpTableCellView". It only holds its fields; the window's row builders
// fill them for a bookmark or a remembered URL.
class JumpTableCellView : public QWidget {
    Q_OBJECT

public:
    explicit JumpTableCellView(QWidget* parent = nullptr);
    ~JumpTableCellView() override;

    QPointer<StyledLabel> nameTextField;
    QPointer<StyledLabel> urlTextField;
    QPointer<StyledLabel> opensTextField;
    QPointer<QWidget> browserStackView;
    QPointer<QLabel> safariImageView;
    QPointer<QLabel> cloudTabsImageView;
    QPointer<QLabel> hookImageView;
    QPointer<QLabel> chromeImageView;
    QPointer<QLabel> edgeImageView;
    QPointer<QLabel> braveImageView;
    QPointer<QLabel> firefoxImageView;
    QPointer<QLabel> memoryImageView;

private:
    Ui::JumpTableCellView* ui;
};
