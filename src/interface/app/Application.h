#pragma once

// The application as a whole, as far as its windows go.
class Application {
public:
    // Hides every window of the application, so that the window system gives
    // the focus back to the application the user came from.
    static void hide();
};
