// Prints stored settings of the standard store, as a freshly started process
// finds them: integers one a line, a list of recent opens as "url title" lines.
#include "platform/files/UserDefaults.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    UserDefaults& defaults = UserDefaults::standard();
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (auto list = defaults.arrayForKey(key)) {
            for (const Value& entry : *list) {
                const Value* url = entry.find("url");
                const Value* title = entry.find("title");
                std::printf("%s %s\n", url && url->asString() ? url->asString()->c_str() : "-",
                            title && title->asString() ? title->asString()->c_str() : "-");
            }
        } else {
            std::printf("%lld\n", static_cast<long long>(defaults.integerForKey(key)));
        }
    }
    return 0;
}
