#pragma once

#include "platform/desktop/KeyShortcut.h"
#include "platform/files/UserDefaults.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QPushButton;
class QToolButton;

// A field that records a global shortcut into a settings key. Clicking it
// starts recording; the next key pressed with Control, Alt or Meta (or a
// function key alone) is stored under the key, unless the shortcut is taken,
// which the field says instead. Escape stops recording; Backspace or Delete,
// or the clear button, removes the shortcut. The field shows the key's
// shortcut in the desktop's notation and follows the key when it changes
// elsewhere; a shortcut that another program holds is marked as taken. While it records it holds
// the keyboard and the global shortcuts are released, so that every key reaches it.
class ShortcutRecorder : public QWidget {
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // The settings key the field writes; an empty key detaches it.
    void setAssociatedUserDefaultsKey(const std::string& key);
    const std::string& associatedUserDefaultsKey() const { return defaultsKey; }

    void startRecording();
    void stopRecording();
    bool isRecording() const { return recording; }
    // Removes the key's shortcut: an empty text is stored, which reads as no
    // shortcut (also over a registered default).
    void clearShortcut();

    // What the field shows (in full; the field elides what does not fit).
    QString displayText() const;
    // Whether the field marks its shortcut as held by another program: the
    // binder could not grab it.
    bool isMarkedTaken() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void record(int key, Qt::KeyboardModifiers modifiers);
    void keyDidChange();
    void updateDisplay();
    void fitText();
    QString toolTipText() const;
    void detach();
    std::optional<KeyShortcut> storedShortcut() const;

    QPushButton* field;
    QToolButton* clearButton;
    std::string defaultsKey;
    UserDefaults* store = nullptr;
    UserDefaults::ObserverToken observer = 0;
    bool recording = false;
    // Shown while recording in place of the prompt (a taken shortcut).
    QString notice;
    QString shownText;
    bool markedTaken = false;
    Qt::KeyboardModifiers heldModifiers;
};
