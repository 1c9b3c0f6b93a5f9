/*
 * Drives the URL template window. window() loads the form once, and showWindow rebuilds one text
 * field per placeholder of urlStr, then sizes and centres the window. templateParts splits a
 * template at its placeholders, and both updatePreview and fillTemplate rebuild the URL from those
 * parts, so a field's place in textFields is its placeholder's number. A field taking the focus
 * marks its placeholder in the preview, and a button taking the focus clears the mark. openURL
 * fills in and opens the URL, then closes the window either way.
 */
#include "interface/template/InputWindowController.h"

#include "collection/model/Constants.h"
#include "platform/desktop/Workspace.h"
#include "platform/net/Url.h"
#include "platform/text/StyledText.h"
#include "platform/text/TextStyle.h"

#include "ui_InputWindowController.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace {

const std::string& placeholder = Constants::templatePlaceholder;

// The theme's highlight colour made fully opaque, so the marked placeholder is solid whatever
// alpha the theme uses.
QColor selectedTextBackground() {
    QColor color = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    color.setAlphaF(1.0f);
    return color;
}

} // namespace

InputWindowController::InputWindowController(QObject* parent) : WindowController(parent) {}

InputWindowController::~InputWindowController() {
    delete loadedWindow;
    delete ui;
}

// Builds the form on the first call only. The QPointer members point into the form before
// windowDidLoad wires the buttons' focus signals and keys.
QWidget* InputWindowController::window() {
    if (!loadedWindow) {
        auto* w = new QWidget(nullptr, Qt::Window);
        ui = new Ui::InputWindowController;
        ui->setupUi(w);
        loadedWindow = w;
        urlTextField = ui->urlTextField;
        stackView = ui->stackView;
        fieldsScrollArea = ui->fieldsScrollArea;
        cancelButton = ui->cancelButton;
        openURLButton = ui->openURLButton;
        connect(ui->cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
        connect(ui->openURLButton, &QPushButton::clicked, this, [this] { openURL(); });
        windowDidLoad();
    }
    return loadedWindow;
}

void InputWindowController::windowDidLoad() {
    // -1 matches no placeholder index, so every placeholder becomes unmarked.
    auto clearMark = [this] { updatePreview(-1); };
    if (cancelButton)
        connect(cancelButton, &FuckingButton::didBecomeFirstResponder, this, clearMark);
    if (openURLButton) {
        connect(openURLButton, &FuckingButton::didBecomeFirstResponder, this, clearMark);
        // Return presses Open and Escape presses Cancel, even while a field has the focus.
        openURLButton->setKeyEquivalentReturn();
    }
    if (cancelButton)
        cancelButton->setKeyEquivalentEscape();
}

void InputWindowController::showWindow(QObject*) {
    bringWindowForward();
    rebuildFields();
    // Centred once its size is known: centred first, a window with many
    // fields grows down past the screen's bottom edge.
    if (urlStr) {
        // Skipped when rebuildFields found no template and closed the window.
        fitToScreen();
        center();
    }
}

// The scroll area is pinned to the fields' natural height, then shrunk by however much the window
// exceeds the screen's free height less the frame allowance. For example, with fields 900 high, a
// window hint of 1000 and a free height of 848, room is 800 and the excess is 200, so 700 pixels
// of fields show and the rest scroll.
void InputWindowController::fitToScreen() {
    QWidget* w = window();
    if (!fieldsScrollArea || !stackView || !stackView->layout())
        return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // Activated first so that the size hint counts the fields just added.
    stackView->layout()->activate();
    const int fieldsHeight = stackView->sizeHint().height();
    fieldsScrollArea->setMinimumHeight(fieldsHeight);
    fieldsScrollArea->setMaximumHeight(fieldsHeight);
    w->layout()->activate();
    if (screen) {
        // Room left for the window manager's title bar and frame.
        constexpr int frameAllowance = 48;
        const int room = screen->availableGeometry().height() - frameAllowance;
        const int excess = w->sizeHint().height() - room;
        if (excess > 0) {
            // Clamped so that a very large excess never gives a negative height.
            const int shown = std::max(fieldsHeight - excess, 0);
            fieldsScrollArea->setMinimumHeight(shown);
            fieldsScrollArea->setMaximumHeight(shown);
            w->layout()->activate();
        }
    }
    w->resize(w->width(), w->sizeHint().height());
}

void InputWindowController::openTemplate(const std::string& urlTemplate) {
    urlStr = urlTemplate;
    setWindowLevel(popUpMenuLevel);
    showWindow(nullptr);
}

void InputWindowController::rebuildFields() {
    if (!urlStr) {
        close();
        return;
    }
    // Only the QPointers are dropped here; the field widgets themselves are deleted below, along
    // with their layout items.
    textFields.clear();
    if (stackView && stackView->layout()) {
        QLayout* stack = stackView->layout();
        while (QLayoutItem* item = stack->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    // templateParts always gives one part more than there are placeholders, so two placeholders
    // give three parts and two fields.
    const std::size_t placeholders = templateParts(*urlStr).size() - 1;
    QPointer<InputWindowController> weak(this);
    for (std::size_t i = 0; i < placeholders; ++i) {
        auto* field = FuckingTextField::textFieldWithString(QString());
        const int index = static_cast<int>(i);
        field->setProperty("tag", index);
        // index is captured by value, so each field marks its own placeholder.
        connect(field, &FuckingTextField::didBecomeFirstResponder, this,
                [this, index] { updatePreview(index); });
        if (stackView && stackView->layout()) {
            stackView->layout()->addWidget(field);
            // Shown now rather than at the layout's next pass, so it can take the focus.
            field->show();
        }
        textFields.emplace_back(field);
    }

    if (urlTextField)
        urlTextField->setAttributedStringValue(
            StyledText(*urlStr, TextStyle(urlTextField->font())));

    // Tab runs through the fields in placeholder order, then Cancel, then Open.
    QWidget* previous = nullptr;
    for (const auto& field : textFields) {
        if (previous)
            QWidget::setTabOrder(previous, field);
        previous = field;
    }
    // A missing button is skipped without breaking the chain, so Open still follows the last
    // field.
    for (QWidget* button : {static_cast<QWidget*>(cancelButton.data()),
                            static_cast<QWidget*>(openURLButton.data())}) {
        if (previous && button)
            QWidget::setTabOrder(previous, button);
        if (button)
            previous = button;
    }

    if (!textFields.empty() && loadedWindow)
        textFields.front()->setFocus(Qt::OtherFocusReason);
}

// Each part goes in plain, followed by its placeholder, which is marked only when its index equals
// highlighting; the last part closes the text. With two placeholders and highlighting 1, only the
// second placeholder is marked.
void InputWindowController::updatePreview(int highlighting) {
    if (!urlStr || !urlTextField)
        return;
    const TextStyle plain(urlTextField->font());
    const TextStyle marked(urlTextField->font(), selectedTextBackground());
    const std::vector<std::string> parts = templateParts(*urlStr);
    StyledText preview;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        preview.append(StyledText(parts[i], plain));
        preview.append(
            StyledText(placeholder, static_cast<int>(i) == highlighting ? marked : plain));
    }
    preview.append(StyledText(parts.back(), plain));
    urlTextField->setAttributedStringValue(preview);
}

// Adjacent placeholders leave an empty part between them, and a template with no placeholder gives
// one part: the whole template.
std::vector<std::string> InputWindowController::templateParts(const std::string& urlTemplate) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t found = urlTemplate.find(placeholder); found != std::string::npos;
         found = urlTemplate.find(placeholder, start)) {
        parts.push_back(urlTemplate.substr(start, found - start));
        start = found + placeholder.size();
    }
    parts.push_back(urlTemplate.substr(start));
    return parts;
}

std::string InputWindowController::fillTemplate(const std::string& urlTemplate,
                                                const std::vector<std::string>& values) {
    const std::vector<std::string> parts = templateParts(urlTemplate);
    std::string filled = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Missing values count as empty, and extra values go unused.
        const std::string value = i - 1 < values.size() ? values[i - 1] : std::string();
        // Only the values are encoded; if encoding fails, the raw value goes in.
        filled += Url::addingPercentEncodingForQuery(value).value_or(value);
        filled += parts[i];
    }
    return filled;
}

// A null field gives an empty value, so the values stay aligned with the placeholders. An
// unparsable result opens nothing, but the window still closes.
void InputWindowController::openURL(QObject*) {
    if (!urlStr)
        return;
    std::vector<std::string> values;
    for (const auto& field : textFields)
        values.push_back(field ? field->text().toStdString() : std::string());
    if (auto url = Url::fromUserString(fillTemplate(*urlStr, values)))
        Workspace::shared().openURL(url->absoluteString());
    close();
}

void InputWindowController::cancel(QObject*) {
    close();
}
