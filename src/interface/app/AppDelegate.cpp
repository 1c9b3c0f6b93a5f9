#include "interface/app/AppDelegate.h"

#include "collection/clipboard/Database.h"
#include "collection/clipboard/PasteboardHelper.h"
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "interface/about/AboutWindowController.h"
#include "interface/app/LaunchTextSyntax.h"
#include "interface/app/StatusMenu.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/prefs/PrefsWindowController.h"
#include "interface/template/InputWindowController.h"
#include "platform/desktop/ShortcutBinder.h"
#include "platform/files/Bundle.h"
#include "platform/files/PropertyList.h"
#include "platform/net/Url.h"
#include "platform/net/UrlLoader.h"
#include "platform/runtime/Analytics.h"
#include "platform/runtime/Dispatch.h"
#include "startpage/Server.h"
#include "startpage/StartPageBuilder.h"

#include <QGuiApplication>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

// The application's life: start-up in its fixed order, the global shortcuts,
// the launch count with its first-launch notice, syncing on activation.

namespace {

const char* const showShortcutKey = "kShowShortcut";
const char* const showShortcutMemoryKey = "kShowShortcutMemory";
const char* const launchCountKey = "kLaunchCount";
// The usage and crash report service's app secret: a setting, never a value
// built into the program.
const char* const appSecretKey = "reportServiceAppSecret";
// The host (and port) of the first-launch notice's endpoint; empty sends none.
const char* const noticeHostKey = "firstLaunchNoticeHost";
const char* const noticePath = "/saleNotify.php";
const char* const noticeMessage = "Quillmote launched for the first time";
// A notice that gets no answer must not hold up quitting for long.
constexpr std::chrono::seconds noticeTimeout{10};

std::int64_t clampedInteger(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double top = 9223372036854775807.0;
    if (value >= top)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -top)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    prefsWindowController = new PrefsWindowController(this);
    jumpWindowController = new JumpWindowController(this);
    inputWindowController = new InputWindowController(this);
    // The search window's open action reaches the template window through us.
    jumpWindowController->inputWindowController = inputWindowController;
    aboutWindowController = new AboutWindowController(this);
    customBookmarksWindowController = new CustomBookmarksWindowController(this);
    statusItem = std::make_unique<MenuBarStatusItem>();
    mainInterface = std::make_unique<StatusMenu>(this);

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationDidBecomeActive();
            });
}

AppDelegate::~AppDelegate() {
    // The tray item goes before the menu it opens.
    statusItem.reset();
    // Only the store that was observed knows the tokens.
    if (observedDefaults == &UserDefaults::standard())
        for (auto token : shortcutObservers)
            observedDefaults->removeObserver(token);
    if (ShortcutBinder* binder = ShortcutBinder::shared()) {
        binder->breakBindingWithDefaultsKey(showShortcutKey);
        binder->breakBindingWithDefaultsKey(showShortcutMemoryKey);
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    startUp();
}

void AppDelegate::startUp() {
    // Started already when the program called startReadingMarks() first.
    if (!std::exchange(readingStartedEarly, false))
        beginReadingMarks();

    Analytics::start(UserDefaults::standard().stringForKey(appSecretKey).value_or(""),
                     {Analytics::Module::UsageAnalytics, Analytics::Module::CrashReporting});
    // Updates come from the package manager: there is no updater to ask.

    if (StatusItem* item = statusItem->statusItem.get()) {
        item->setImage(QIcon(QStringLiteral(":/MarksMenu.svg")));
        item->setToolTip(QStringLiteral("Quillmote"));
        item->setMenu(statusBarMenu);
    }

    // Prepared whatever "userSyncEnabled" says; the completion runs once.
    DataHelper::shared().prepareCloudRecord([] { DataHelper::shared().startSyncing(); });

    QPointer<AppDelegate> self(this);
    int i = 0;
    for (const char* key : {showShortcutKey, showShortcutMemoryKey}) {
        const std::string keyPath = key;
        shortcutObservers[i++] = UserDefaults::standard().addObserver(key, [self, keyPath] {
            // Settings may change on any thread; the bindings live on the main one.
            Dispatch::main([self, keyPath] {
                if (self)
                    self->observeValueForKeyPath(keyPath);
            });
        });
    }
    observedDefaults = &UserDefaults::standard();
    bindShortcuts();
    reportTakenShortcuts();

    recordLaunch();
    if (launchCount() == 1)
        openHelpWebsite(nullptr);

    if (UserDefaults::standard().boolForKey("webserverEnabled"))
        Server::shared().start();

    PasteboardHelper::shared().didChange = [](std::shared_ptr<ClipboardItem> item) {
        if (item)
            Database::shared().save(item);
    };
    Database::shared().setup([] { PasteboardHelper::shared().startWatching(); });
}

bool AppDelegate::readingStartedEarly = false;

void AppDelegate::startReadingMarks() {
    beginReadingMarks();
    readingStartedEarly = true;
}

void AppDelegate::beginReadingMarks() {
    registerDefaultValues();
    // The marks are read on other threads: started first, the reading goes
    // on while the rest of the start-up runs here.
    Bookmarks::shared().refresh();
}

void AppDelegate::registerDefaultValues() {
    Value::Dictionary defaults;
    if (auto bytes = Bundle::resource("Defaults", "plist"))
        if (auto plist = PropertyList::parse(*bytes))
            if (const Value::Dictionary* entries = plist->asDictionary())
                for (const auto& [key, value] : *entries)
                    defaults[key] = value;
    UserDefaults::standard().registerDefaults(defaults);
}

void AppDelegate::applicationDidBecomeActive() {
    syncOnActivation();
}

void AppDelegate::syncOnActivation() {
    // Activation never prepares the record: before it is ready, nothing.
    if (DataHelper::shared().readyToSync)
        DataHelper::shared().syncNow();
}

bool AppDelegate::applicationShouldHandleReopen() {
    showMainWindow(nullptr);
    return true;
}

void AppDelegate::openTemplateLink(const std::string& url) {
    std::optional<std::string> found = LaunchTextSyntax::templateLinkDigest(url);
    if (!found)
        return;
    std::string digest = *found;
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // The start page links the templates among the listed rows; all of them
    // are looked at here, so a link on an older page still finds its template.
    const auto templates =
        Bookmarks::shared().topRanked(std::numeric_limits<std::size_t>::max(), [](auto candidate) {
            return candidate.find(Constants::templatePlaceholder) != std::string_view::npos;
        });
    for (const Mark& mark : templates) {
        if (StartPageBuilder::MD5String(mark.title + ":" + mark.url) == digest) {
            inputWindowController->openTemplate(mark.url);
            return;
        }
    }
}

void AppDelegate::observeValueForKeyPath(const std::string& keyPath) {
    if (keyPath != showShortcutKey && keyPath != showShortcutMemoryKey)
        return;
    if (ShortcutBinder* binder = ShortcutBinder::shared())
        binder->breakBindingWithDefaultsKey(keyPath);
    bindShortcuts();
}

void AppDelegate::bindShortcuts() {
    ShortcutBinder* binder = ShortcutBinder::shared();
    if (!binder)
        return;
    QPointer<AppDelegate> self(this);
    binder->bindShortcutWithDefaultsKey(showShortcutKey, [self] {
        if (self)
            self->openJumpWindow(JumpWindowController::Mode::Browser);
    });
    binder->bindShortcutWithDefaultsKey(showShortcutMemoryKey, [self] {
        if (self)
            self->openJumpWindow(JumpWindowController::Mode::Memory);
    });
}

void AppDelegate::reportTakenShortcuts() {
    ShortcutBinder* binder = ShortcutBinder::shared();
    if (!binder)
        return;
    const std::pair<const char*, const char*> searches[] = {
        {showShortcutKey, "searching bookmarks"},
        {showShortcutMemoryKey, "searching copied links"}};
    QStringList taken;
    for (const auto& [key, purpose] : searches) {
        if (binder->bindingState(key) != ShortcutBinder::Result::Taken)
            continue;
        const auto text = UserDefaults::standard().stringForKey(key);
        const auto shortcut = text ? KeyShortcut::fromStoredText(*text) : std::nullopt;
        if (!shortcut)
            continue;
        const QString line = QStringLiteral("%1 (%2) is taken by another program")
                                 .arg(shortcut->nativeText(), QString::fromLatin1(purpose));
        std::fprintf(stderr, "quillmote: %s; choose another in Preferences.\n",
                     line.toLocal8Bit().constData());
        taken << line;
    }
    if (taken.isEmpty())
        return;
    if (StatusItem* item = statusItem->statusItem.get())
        item->showMessage(QStringLiteral("Quillmote"),
                          taken.join(QStringLiteral(".\n")) +
                              QStringLiteral(".\nChoose another in Preferences."));
}

void AppDelegate::openJumpWindow(JumpWindowController::Mode mode) {
    jumpWindowController->mode = mode;
    showMainWindow(nullptr);
}

std::int64_t AppDelegate::launchCount() const {
    const std::optional<Value> stored = UserDefaults::standard().valueForKey(launchCountKey);
    if (!stored)
        return 0;
    if (const std::int64_t* n = stored->asInteger())
        return *n;
    if (const double* x = stored->asReal())
        return clampedInteger(*x);
    if (const bool* b = stored->asBool())
        return *b ? 1 : 0;
    return 0;
}

void AppDelegate::recordLaunch() {
    const std::int64_t n = launchCount();
    if (n == 0)
        if (std::optional<std::string> url = firstLaunchNoticeURL())
            fetchData(*url);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setInteger(launchCountKey, n == std::numeric_limits<std::int64_t>::max() ? n : n + 1);
    defaults.synchronize();
}

std::optional<std::string> AppDelegate::firstLaunchNoticeURL() {
    const std::string host = UserDefaults::standard().stringForKey(noticeHostKey).value_or("");
    // A host name or address and a port, nothing that could add a path or query.
    if (!LaunchTextSyntax::isHostAndPort(host))
        return std::nullopt;
    // Loopback traffic never leaves the machine: a local endpoint is spoken
    // to in plain HTTP, any other only over TLS.
    const char* scheme = LaunchTextSyntax::isLoopbackHost(host) ? "http" : "https";
    auto url = Url::fromComponents(scheme, host, noticePath, {{"msg", noticeMessage}});
    if (!url)
        return std::nullopt;
    return url->absoluteString();
}

void fetchData(const std::string& url, std::function<void(std::optional<std::string>)> completion) {
    Dispatch::global([url, completion = std::move(completion)] {
        std::optional<std::string> data =
            UrlLoader::contentsOf(url, std::size_t(1) << 20, noticeTimeout);
        if (completion)
            completion(std::move(data));
    });
}
