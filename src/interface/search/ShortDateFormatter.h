#pragma once

#include <chrono>
#include <string>

// Dates as the user's locale writes them in short form: short date, short time.
class ShortDateFormatter {
public:
    std::string stringFromDate(std::chrono::system_clock::time_point date) const;
};

// The one shared formatter, made on first use.
const ShortDateFormatter& shortDateFormatter();
