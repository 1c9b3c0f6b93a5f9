#include "interface/search/JumpTableCellView.h"

#include "ui_JumpTableCellView.h"

#include <QIcon>

namespace {

void setSourceImage(QLabel* view, const char* resource) {
    // Drawn at the screen's scale from the vector image.
    view->setPixmap(QIcon(resource).pixmap(QSize(16, 16), view->devicePixelRatioF()));
}

} // namespace

JumpTableCellView::JumpTableCellView(QWidget* parent)
    : QWidget(parent), ui(new Ui::JumpTableCellView) {
    ui->setupUi(this);
    nameTextField = ui->nameTextField;
    urlTextField = ui->urlTextField;
    opensTextField = ui->opensTextField;
    browserStackView = ui->browserStackView;
    safariImageView = ui->safariImageView;
    cloudTabsImageView = ui->cloudTabsImageView;
    hookImageView = ui->hookImageView;
    chromeImageView = ui->chromeImageView;
    edgeImageView = ui->edgeImageView;
    braveImageView = ui->braveImageView;
    firefoxImageView = ui->firefoxImageView;
    memoryImageView = ui->memoryImageView;

    // The open count sits on the title's line in every row, the icons on the
    // URL's: a hidden icon stack keeps its place.
    QSizePolicy stackPolicy = browserStackView->sizePolicy();
    stackPolicy.setRetainSizeWhenHidden(true);
    browserStackView->setSizePolicy(stackPolicy);
    opensTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The open count is a quiet remark beside the row.
    opensTextField->setTextColor(palette().color(QPalette::PlaceholderText));
    QFont small = font();
    small.setPixelSize(11);
    opensTextField->setFont(small);

    setSourceImage(safariImageView, ":/sourceSafari.svg");
    setSourceImage(cloudTabsImageView, ":/sourceCloudTabs.svg");
    setSourceImage(hookImageView, ":/sourceHook.svg");
    setSourceImage(chromeImageView, ":/sourceChrome.svg");
    setSourceImage(edgeImageView, ":/sourceEdge.svg");
    setSourceImage(braveImageView, ":/sourceBrave.svg");
    setSourceImage(firefoxImageView, ":/sourceFirefox.svg");
}

JumpTableCellView::~JumpTableCellView() {
    delete ui;
}
