#include "interface/JumpWindowController.h"

// The actions that end a search. Each closes the window first.

void JumpWindowController::openSelectedMark() {
    close();
}

void JumpWindowController::copySelectedURL() {
    close();
}

void JumpWindowController::searchWeb() {
    close();
}

void JumpWindowController::incrementUseCount(const std::string& url) {
    (void)url;
}
