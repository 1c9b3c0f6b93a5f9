#pragma once

// Whether the user asked the desktop to reduce motion: GNOME's
// "enable-animations" switched off (through GSettings, where its schema is
// installed), or KDE's animation speed factor set to 0 (in kdeglobals).
// False on other desktops. Read afresh at each call. Main thread only.
class ReduceMotion {
public:
    static bool isOn();

private:
    static bool gnomeAnimationsOff();
    static bool kdeAnimationsOff();
};
