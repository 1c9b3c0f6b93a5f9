#pragma once

#include <QColor>
#include <QFont>

#include <optional>
#include <string>

// A text style: a font and, where given, a background colour. No style sets a
// text colour; that stays with the view that shows the text.
class TextStyle {
public:
    TextStyle() = default;
    TextStyle(QFont font, std::optional<QColor> background = std::nullopt)
        : textFont(std::move(font)), backgroundColor(std::move(background)) {}

    const QFont& font() const { return textFont; }
    const std::optional<QColor>& background() const { return backgroundColor; }
    bool operator==(const TextStyle& other) const {
        return textFont == other.textFont && backgroundColor == other.backgroundColor;
    }

    // The installed font of that name at size points, or nullopt when it is
    // not installed. A name such as "Menlo Bold" also finds the "Bold" face of
    // an installed "Menlo" family, as fontconfig lists faces under the family.
    static std::optional<QFont> namedFont(const std::string& name, double size);
    static QFont systemFont(double size);
    static QFont boldSystemFont(double size);
    // namedFont, else the system font of that size (bold when asked).
    static QFont fontOrSystem(const std::string& name, double size, bool boldFallback);

private:
    QFont textFont;
    std::optional<QColor> backgroundColor;
};
