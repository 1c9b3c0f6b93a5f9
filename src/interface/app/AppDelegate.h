#pragma once

#include "collection/model/CloudDevice.h"
#include "interface/app/MenuBarStatusItem.h"
#include "interface/search/JumpWindowController.h"
#include "platform/files/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AboutWindowController;
class CustomBookmarksWindowController;
class FAQWindowController;
class InputWindowController;
class PrefsWindowController;
class StatusMenu;

// The root object of the launcher: owns every window controller and the tray
// item, runs the start-up sequence, binds the two global shortcuts (again
// whenever one is recorded), counts launches, fetches newer custom bookmarks
// whenever the application becomes active, and serves the status menu: its
// actions and the iCloud Tabs submenus filled when they are shown. Made once,
// after the application object; main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Application life cycle.
    void applicationDidFinishLaunching();
    void startUp();
    static void registerDefaultValues();
    // Registers the default values and starts the first reading of the
    // marks: the program calls it before it makes the delegate, so that the
    // reading goes on while the windows are made; the next startUp() then
    // does not do it again.
    static void startReadingMarks();
    // The application became active.
    void applicationDidBecomeActive();
    void syncOnActivation();
    // The program was started again while it runs: shows the search window in
    // its current mode; true always.
    bool applicationShouldHandleReopen();
    // A start page link "quillmote://" and a template's digest: opens the URL
    // template window for that template. Anything else does nothing.
    void openTemplateLink(const std::string& url);

    // A shortcut setting changed.
    void observeValueForKeyPath(const std::string& keyPath);
    void bindShortcuts();
    // Says once, at start-up, which shortcut another program holds: on
    // standard error and in a message by the tray item (the Preferences
    // field marks it too).
    void reportTakenShortcuts();
    void openJumpWindow(JumpWindowController::Mode mode);

    // The number stored under "kLaunchCount"; 0 when it is absent or no number.
    std::int64_t launchCount() const;
    void recordLaunch();

    // The status menu's actions; sender may be null.
    void quit(QObject* sender = nullptr);
    void showMainWindow(QObject* sender = nullptr);
    void showPrefs(QObject* sender = nullptr);
    void about(QObject* sender = nullptr);
    void editCustomBookmarks(QObject* sender = nullptr);
    void openHelpWebsite(QObject* sender = nullptr);
    void cloudTabSelected(QObject* sender);

    // Serving the iCloud Tabs menu and the device submenus.
    // The number of items menu should hold; -1 leaves its items as they are.
    int numberOfItemsInMenu(QMenu* menu) const;
    // Fills item at index of menu; true always (go on updating).
    bool updateItem(QMenu* menu, QAction* item, int index);
    // true always: every action of the delegate is enabled.
    bool validateMenuItem(QAction* item) const;
    // Refills menu's items through the two calls above; run before it is shown.
    void menuNeedsUpdate(QMenu* menu);
    // Makes the delegate serve menu each time it is about to be shown.
    void setDelegateOf(QMenu* menu);

    // The first-launch notice's address for the endpoint host stored under
    // "firstLaunchNoticeHost"; nullopt when it gives no valid URL.
    static std::optional<std::string> firstLaunchNoticeURL();

    // The delegate's objects, in the order they are made.
    PrefsWindowController* prefsWindowController = nullptr;
    JumpWindowController* jumpWindowController = nullptr;
    InputWindowController* inputWindowController = nullptr;
    AboutWindowController* aboutWindowController = nullptr;
    CustomBookmarksWindowController* customBookmarksWindowController = nullptr;
    // Made on first use.
    FAQWindowController* faqWindowController = nullptr;
    QPointer<QMenu> statusBarMenu;
    QPointer<QMenu> cloudTabsMenu;
    std::unique_ptr<MenuBarStatusItem> statusItem;

    // The FAQ window controller, made on first use.
    FAQWindowController* faqController();

    // The devices as (uuid, device) pairs by name, by code point, stably.
    static std::vector<std::pair<std::string, std::shared_ptr<CloudDevice>>>
    sortDevicesByName(const CloudDeviceTable& devices);

private:
    // Registers the default values and starts a refresh of the marks.
    static void beginReadingMarks();
    static bool readingStartedEarly;
    std::unique_ptr<StatusMenu> mainInterface;
    UserDefaults::ObserverToken shortcutObservers[2]{};
    // The settings store whose shortcut keys are observed, once they are.
    UserDefaults* observedDefaults = nullptr;
};

// Reads the whole contents of the URL on the global pool; completion (when
// given) gets the bytes, or nullopt on any error, on that pool's thread.
void fetchData(const std::string& url,
               std::function<void(std::optional<std::string>)> completion = nullptr);
