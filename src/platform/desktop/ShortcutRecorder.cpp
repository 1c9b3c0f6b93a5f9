#include "platform/desktop/ShortcutRecorder.h"

#include "platform/desktop/ShortcutBinder.h"
#include "platform/runtime/Dispatch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

const char* const recordPrompt = "Type Shortcut";
const char* const emptyPrompt = "Record Shortcut";
// After a stored shortcut that another program holds.
const char* const takenMark = " (taken)";

constexpr Qt::KeyboardModifiers shortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The modifier a modifier key stands for. Whether a key event of a modifier
// key already counts that modifier differs between event sources, so the
// held modifiers are worked out from the key itself.
Qt::KeyboardModifiers modifierOfKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// The modifiers held, in the order the desktop's notation writes them, as a
// recorder shows them before the key comes.
QString modifierText(Qt::KeyboardModifiers modifiers) {
    QString text;
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("Meta+");
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    return text;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    field = new QPushButton(this);
    field->setCheckable(true);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setMinimumWidth(
        field->fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Space")) + 24);
    // Sized by that width, never by its text: a long notice must not widen
    // the window the field sits in.
    field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
    field->installEventFilter(this);
    clearButton = new QToolButton(this);
    clearButton->setAutoRaise(true);
    clearButton->setText(QStringLiteral("×"));
    clearButton->setToolTip(QStringLiteral("Remove Shortcut"));
    clearButton->setAccessibleName(QStringLiteral("Remove Shortcut"));
    clearButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(field, 1);
    layout->addWidget(clearButton);
    connect(field, &QPushButton::clicked, this, [this] {
        if (recording)
            stopRecording();
        else
            startRecording();
    });
    connect(clearButton, &QToolButton::clicked, this, [this] { clearShortcut(); });
    updateDisplay();
}

ShortcutRecorder::~ShortcutRecorder() {
    stopRecording();
    detach();
}

void ShortcutRecorder::detach() {
    if (store)
        store->removeObserver(observer);
    store = nullptr;
}

void ShortcutRecorder::setAssociatedUserDefaultsKey(const std::string& key) {
    detach();
    defaultsKey = key;
    if (!key.empty()) {
        store = &UserDefaults::standard();
        QPointer<ShortcutRecorder> self(this);
        observer = store->addObserver(key, [self] {
            auto follow = [self] {
                if (self)
                    self->keyDidChange();
            };
            if (Dispatch::isMainThread())
                follow();
            else
                Dispatch::main(follow);
        });
    }
    updateDisplay();
}

std::optional<KeyShortcut> ShortcutRecorder::storedShortcut() const {
    if (!store)
        return std::nullopt;
    const auto text = store->stringForKey(defaultsKey);
    return text ? KeyShortcut::fromStoredText(*text) : std::nullopt;
}

void ShortcutRecorder::keyDidChange() {
    updateDisplay();
    // The binder follows the same key; its answer (bound or taken) is known
    // once every observer of the change has run.
    QPointer<ShortcutRecorder> self(this);
    Dispatch::main([self] {
        if (self)
            self->updateDisplay();
    });
}

void ShortcutRecorder::startRecording() {
    if (recording || !store)
        return;
    recording = true;
    notice.clear();
    heldModifiers = {};
    if (ShortcutBinder* binder = ShortcutBinder::shared())
        binder->pause();
    field->setFocus(Qt::OtherFocusReason);
    // An active grab: keys that another application holds as its shortcut
    // reach the recorder too, which can then say that they are taken.
    field->grabKeyboard();
    updateDisplay();
}

void ShortcutRecorder::stopRecording() {
    if (!recording)
        return;
    recording = false;
    notice.clear();
    field->releaseKeyboard();
    if (ShortcutBinder* binder = ShortcutBinder::shared())
        binder->resume();
    updateDisplay();
}

void ShortcutRecorder::clearShortcut() {
    stopRecording();
    // An empty text, not a removed key: a removed key lets the registered
    // default answer again, and the shortcut would come back.
    if (store)
        store->setString(defaultsKey, std::string());
    updateDisplay();
}

void ShortcutRecorder::record(int key, Qt::KeyboardModifiers modifiers) {
    const std::optional<KeyShortcut> shortcut = KeyShortcut::fromKeyPress(key, modifiers);
    if (!shortcut)
        return;
    if (ShortcutBinder* binder = ShortcutBinder::shared()) {
        const ShortcutBinder::Result answer = binder->availability(*shortcut, defaultsKey);
        if (answer == ShortcutBinder::Result::Taken) {
            notice = shortcut->nativeText() + QStringLiteral(" is taken; type another");
            updateDisplay();
            return;
        }
        if (answer == ShortcutBinder::Result::NoKey) {
            notice = shortcut->nativeText() + QStringLiteral(" has no key; type another");
            updateDisplay();
            return;
        }
    }
    // Recording ends first: the binder then grabs the new shortcut once, when
    // the stored key changes.
    stopRecording();
    store->setString(defaultsKey, shortcut->storedText());
    updateDisplay();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field && event->type() == QEvent::Resize)
        fitText();
    if (watched != field || !recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key goes to the recorder, not to the window's shortcuts.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & shortcutModifiers;
        if (!modifiers && key->key() == Qt::Key_Escape)
            stopRecording();
        else if (!modifiers && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete))
            clearShortcut();
        else if (KeyShortcut::fromKeyPress(key->key(), modifiers))
            record(key->key(), modifiers);
        else {
            heldModifiers = modifiers | modifierOfKey(key->key());
            updateDisplay();
        }
        return true;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        heldModifiers = key->modifiers() & shortcutModifiers & ~modifierOfKey(key->key());
        updateDisplay();
        return true;
    }
    case QEvent::FocusOut:
    case QEvent::Hide:
        // Never keep the keyboard, or the shortcuts paused, for a field that
        // is not in front of the user.
        stopRecording();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutRecorder::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        stopRecording();
    QWidget::changeEvent(event);
}

void ShortcutRecorder::showEvent(QShowEvent* event) {
    // Whether another program holds the shortcut may have changed meanwhile.
    updateDisplay();
    QWidget::showEvent(event);
}

QString ShortcutRecorder::displayText() const {
    return shownText;
}

bool ShortcutRecorder::isMarkedTaken() const {
    return markedTaken;
}

void ShortcutRecorder::fitText() {
    // The text never widens the field (nor the window around it): what does
    // not fit is elided, and the whole text is in the tool tip.
    const QFontMetrics metrics = field->fontMetrics();
    const int room = field->contentsRect().width() - 2 * metrics.averageCharWidth();
    // The mark of a taken shortcut stays whole; the shortcut gives way.
    const QString mark = markedTaken ? QString::fromLatin1(takenMark) : QString();
    const QString fitted =
        metrics.elidedText(shownText.left(shownText.size() - mark.size()), Qt::ElideRight,
                           room - metrics.horizontalAdvance(mark)) +
        mark;
    field->setText(fitted);
    field->setToolTip(fitted != shownText || markedTaken ? toolTipText() : QString());
}

QString ShortcutRecorder::toolTipText() const {
    if (markedTaken && !recording)
        return shownText + QStringLiteral(": another program holds this shortcut, so it does not "
                                          "open Quillmote. Click to record another.");
    return shownText;
}

void ShortcutRecorder::updateDisplay() {
    const std::optional<KeyShortcut> shortcut = storedShortcut();
    QString text;
    if (recording)
        text = !notice.isEmpty() ? notice
               : heldModifiers   ? modifierText(heldModifiers)
                                 : QString::fromLatin1(recordPrompt);
    else
        text = shortcut ? shortcut->nativeText() : QString::fromLatin1(emptyPrompt);
    // A stored shortcut that another program held when it was grabbed.
    ShortcutBinder* binder = ShortcutBinder::shared();
    markedTaken = !recording && shortcut && binder &&
                  binder->bindingState(defaultsKey) == ShortcutBinder::Result::Taken;
    if (markedTaken)
        text += QString::fromLatin1(takenMark);
    shownText = text;
    field->setAccessibleDescription(markedTaken ? toolTipText() : QString());
    fitText();
    field->setChecked(recording);
    clearButton->setEnabled(shortcut.has_value() && !recording);
}
