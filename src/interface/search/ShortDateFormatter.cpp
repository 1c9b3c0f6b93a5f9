/*
 * Turns a clock time into the system locale's short date-and-time text, through one shared
 * formatter made on first use.
 */
#include "interface/search/ShortDateFormatter.h"

#include <QDateTime>
#include <QLocale>

std::string ShortDateFormatter::stringFromDate(std::chrono::system_clock::time_point date) const {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // Milliseconds since the epoch, read as local time.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return QLocale::system().toString(local, QLocale::ShortFormat).toStdString();
}

const ShortDateFormatter& shortDateFormatter() {
    static const ShortDateFormatter formatter;
    return formatter;
}
