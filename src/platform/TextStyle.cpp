#include "platform/TextStyle.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// Sizes are typographic points of a 72-per-inch screen, i.e. device-independent
// pixels; pixel sizes keep rows the same size whatever DPI the desktop reports.
void applySize(QFont& font, double size) {
    font.setPixelSize(static_cast<int>(size + 0.5));
}

} // namespace

std::optional<QFont> TextStyle::namedFont(const std::string& name, double size) {
    const QString wanted = QString::fromStdString(name);
    if (QFontDatabase::hasFamily(wanted)) {
        QFont font(wanted);
        applySize(font, size);
        return font;
    }
    // "Family Face": the family installed with a face of that name.
    const qsizetype space = wanted.lastIndexOf(' ');
    if (space > 0) {
        const QString family = wanted.left(space);
        const QString face = wanted.mid(space + 1);
        if (QFontDatabase::hasFamily(family) &&
            QFontDatabase::styles(family).contains(face, Qt::CaseInsensitive)) {
            QFont font = QFontDatabase::font(family, face, 12);
            applySize(font, size);
            return font;
        }
    }
    return std::nullopt;
}

QFont TextStyle::systemFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    applySize(font, size);
    return font;
}

QFont TextStyle::boldSystemFont(double size) {
    QFont font = systemFont(size);
    font.setBold(true);
    return font;
}

QFont TextStyle::fontOrSystem(const std::string& name, double size, bool boldFallback) {
    if (auto font = namedFont(name, size))
        return *font;
    return boldFallback ? boldSystemFont(size) : systemFont(size);
}
