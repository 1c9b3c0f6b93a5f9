#pragma once

#include "platform/files/UserDefaults.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QSpinBox;
class QWidget;

// Binds controls to settings keys both ways: a control shows its key's value,
// writes every change the user (or the program) makes to it, and follows the
// key when it changes elsewhere. Controls name their key in the dynamic
// property "defaultsKey" (set in the interface file), and may give in
// "absentValue" what they show while the key has no value at all (neither
// stored nor registered); a spin box shows it too for a value outside its
// range. Main thread.
class SettingsBinding : public QObject {
    Q_OBJECT

public:
    explicit SettingsBinding(QObject* parent = nullptr);
    ~SettingsBinding() override;

    // Binds every control under root that names a key: a checkable button to
    // a boolean, a combo box to the integer that is its index (a value with
    // no item shows none), a spin box to an integer.
    void bindAll(QWidget* root);

    void bindChecked(QAbstractButton* button, const std::string& key, bool absent = false);
    void bindIndex(QComboBox* box, const std::string& key);
    void bindValue(QSpinBox* box, const std::string& key, int absent = 0);

private:
    // Runs show now and whenever key changes, on the main thread.
    void follow(QObject* control, const std::string& key, std::function<void()> show);

    UserDefaults* store;
    std::vector<UserDefaults::ObserverToken> observers;
};
