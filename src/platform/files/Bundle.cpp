#include "platform/files/Bundle.h"

#include <QFile>

std::optional<std::string> Bundle::resource(const std::string& name, const std::string& type) {
    QFile file(QString::fromStdString(":/" + name + "." + type));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
