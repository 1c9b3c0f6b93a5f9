#pragma once

#include "interface/controls/StyledLabel.h"
#include "interface/template/FuckingButton.h"
#include "interface/template/FuckingTextField.h"
#include "interface/window/WindowController.h"

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace Ui {
class InputWindowController;
}

// The URL template window: one field per "[?]" placeholder of a template URL,
// a preview of the template that marks the placeholder the focused field
// fills, and Open and Cancel. Open puts each field's text, percent-encoded,
// in place of its placeholder and opens the result; either button closes the
// window. The focus then goes back where the desktop puts it; the user's other
// windows of ours stay as they are, and the tray item is never touched.
class InputWindowController : public WindowController {
    Q_OBJECT

public:
    explicit InputWindowController(QObject* parent = nullptr);
    ~InputWindowController() override;

    QWidget* window() override;

    // Shows the window and makes the fields for urlStr, then sizes the window
    // to them and centres it; fields beyond the screen's height scroll.
    void showWindow(QObject* sender = nullptr);
    // Asks for the values of urlTemplate above every other window.
    void openTemplate(const std::string& urlTemplate);

    void rebuildFields();
    void cancel(QObject* sender = nullptr);
    void openURL(QObject* sender = nullptr);
    // Shows the template with placeholder index marked; -1 (or any index that
    // is no placeholder) marks none.
    void updatePreview(int highlighting);

    // The pieces of a template between its "[?]" placeholders (one more than
    // there are placeholders; any may be empty).
    static std::vector<std::string> templateParts(const std::string& urlTemplate);
    // The template with placeholder i replaced by values[i] percent-encoded as
    // a query allows; the fixed parts stay as they are. A missing value counts
    // as empty; a value that cannot be encoded goes in unchanged.
    static std::string fillTemplate(const std::string& urlTemplate,
                                    const std::vector<std::string>& values);

    QPointer<StyledLabel> urlTextField;
    // Holds the placeholder fields, in placeholder order, and nothing else.
    QPointer<QWidget> stackView;
    // Scrolls the fields when they are more than the screen holds.
    QPointer<QScrollArea> fieldsScrollArea;
    QPointer<FuckingButton> cancelButton;
    QPointer<FuckingButton> openURLButton;
    std::optional<std::string> urlStr;
    // Field i fills placeholder i.
    std::vector<QPointer<FuckingTextField>> textFields;

private:
    void windowDidLoad();
    // Sizes the window to its fields, no taller than the screen's free area.
    void fitToScreen();

    Ui::InputWindowController* ui = nullptr;
};
