/*
 * Reads resources compiled into the program through Qt's resource system, and holds an information
 * dictionary that is built once with the version string.
 */
#include "platform/files/Bundle.h"

#include <QFile>
#include <QFileInfo>

std::optional<std::string> Bundle::resource(const std::string& name, const std::string& type) {
    // A ":/" path makes QFile look in the compiled-in resources rather than on disk: name "help"
    // and type "html" give ":/help.html".
    QFile file(QString::fromStdString(":/" + name + "." + type));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> Bundle::urlForResource(const std::string& name,
                                                  const std::string& type) {
    const std::string path = "/" + name + "." + type;
    if (!QFileInfo(QString::fromStdString(":" + path)).isFile())
        return std::nullopt;
    // The same resource as an address, such as "qrc:/help.html".
    return "qrc:" + path;
}

Value::Dictionary& Bundle::infoDictionary() {
    // A function-local static, built on the first call; changes made through the returned
    // reference last for later calls.
    static Value::Dictionary dictionary{
        {"CFBundleShortVersionString", Value(std::string(QM_SHORT_VERSION))}};
    return dictionary;
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(const std::string& key) {
    const auto& dictionary = infoDictionary();
    auto found = dictionary.find(key);
    if (found == dictionary.end())
        return std::nullopt;
    return found->second;
}
