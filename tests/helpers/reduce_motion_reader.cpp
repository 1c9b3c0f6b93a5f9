// Prints 1 when the desktop asks to reduce motion, else 0.
#include "platform/desktop/Workspace.h"

#include <cstdio>

int main() {
    std::puts(Workspace::shared().accessibilityDisplayShouldReduceMotion() ? "1" : "0");
    return 0;
}
