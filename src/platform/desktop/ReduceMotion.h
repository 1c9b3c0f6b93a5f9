#pragma once

#include <string_view>

// Whether the user asked the desktop to reduce motion: GNOME's
// "enable-animations" switched off (through GSettings, where its schema is
// installed), or KDE's animation speed factor set to 0 (in kdeglobals).
// False on other desktops. Read afresh at each call. Main thread only.
class ReduceMotion {
public:
    static bool isOn();
    // Whether a kdeglobals file's text sets the animation speed factor of its
    // [KDE] group to 0.
    static bool animationsOffInKdeglobals(std::string_view text);

private:
    static bool gnomeAnimationsOff();
    static bool kdeAnimationsOff();
};
