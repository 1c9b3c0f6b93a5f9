#pragma once

// Whether a compositing manager runs for the application's display, so that
// a window may be partly transparent (a soft shadow around its edge). On X11
// that is the owner of the "_NET_WM_CM_S<screen>" selection; a Wayland
// session always composites; other platforms (offscreen) do not.
class Compositor {
public:
    static bool isRunning();
};
