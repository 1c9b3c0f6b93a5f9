#include "platform/text/TextStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <map>

namespace {

// Sizes are typographic points of a 72-per-inch screen, i.e. device-independent
// pixels; pixel sizes keep rows the same size whatever DPI the desktop reports.
void applySize(QFont& font, double size) {
    font.setPixelSize(static_cast<int>(size + 0.5));
}

std::optional<QFont> lookUp(const QString& wanted) {
    if (QFontDatabase::hasFamily(wanted))
        return QFont(wanted);
    // "Family Face": the family installed with a face of that name.
    const qsizetype space = wanted.lastIndexOf(' ');
    if (space > 0) {
        const QString family = wanted.left(space);
        const QString face = wanted.mid(space + 1);
        if (QFontDatabase::hasFamily(family) &&
            QFontDatabase::styles(family).contains(face, Qt::CaseInsensitive))
            return QFontDatabase::font(family, face, 12);
    }
    return std::nullopt;
}

// Asking the font database costs tens of microseconds, and rows ask for their
// fonts at every paint: answers are kept until the installed fonts change.
std::map<std::string, std::optional<QFont>>& installedFonts() {
    static std::map<std::string, std::optional<QFont>> fonts;
    static const bool watching = [] {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, [] { fonts.clear(); });
        return true;
    }();
    (void)watching;
    return fonts;
}

} // namespace

std::optional<QFont> TextStyle::namedFont(const std::string& name, double size) {
    auto& fonts = installedFonts();
    auto it = fonts.find(name);
    if (it == fonts.end())
        it = fonts.emplace(name, lookUp(QString::fromStdString(name))).first;
    if (!it->second)
        return std::nullopt;
    QFont font = *it->second;
    applySize(font, size);
    return font;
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
