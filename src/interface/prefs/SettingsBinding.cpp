/*
 * Keeps controls and settings keys in step both ways. bindAll finds each control that names a key
 * and picks a binder by the control's type. Each binder shows the current value through follow and
 * writes the user's changes back. follow registers a store observer whose token is kept until the
 * destructor removes it.
 */
#include "interface/prefs/SettingsBinding.h"

#include "platform/runtime/Dispatch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVariant>

#include <algorithm>

SettingsBinding::SettingsBinding(QObject* parent)
    : QObject(parent), store(&UserDefaults::standard()) {}

// Removing every observer here stops callbacks from reaching this object or its controls once it
// is gone.
SettingsBinding::~SettingsBinding() {
    for (UserDefaults::ObserverToken token : observers)
        store->removeObserver(token);
}

void SettingsBinding::bindAll(QWidget* root) {
    for (QWidget* control : root->findChildren<QWidget*>()) {
        const QVariant key = control->property("defaultsKey");
        // Controls without a key are left alone; a missing absentValue reads as false or 0.
        if (!key.isValid())
            continue;
        const std::string name = key.toString().toStdString();
        const QVariant absent = control->property("absentValue");
        // The types are tested in this order, so a button of any kind binds as a boolean.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            bindChecked(button, name, absent.toBool());
        else if (auto* box = qobject_cast<QComboBox*>(control))
            bindIndex(box, name);
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            bindValue(spin, name, absent.toInt());
    }
}

void SettingsBinding::follow(QObject* control, const std::string& key, std::function<void()> show) {
    show();
    QPointer<QObject> alive(control);
    // The observer can outlive its control; the guard skips the refresh once the control is
    // destroyed.
    auto guarded = [alive, show] {
        if (alive)
            show();
    };
    observers.push_back(store->addObserver(key, [guarded] {
        if (Dispatch::isMainThread())
            guarded();
        else
            Dispatch::main(guarded);
    }));
}

void SettingsBinding::bindChecked(QAbstractButton* button, const std::string& key, bool absent) {
    button->setCheckable(true);
    UserDefaults* settings = store;
    follow(button, key, [button, key, settings, absent] {
        // Signals are blocked so that showing the stored value does not fire toggled and write the
        // value straight back.
        const QSignalBlocker quiet(button);
        button->setChecked(settings->valueForKey(key) ? settings->boolForKey(key) : absent);
    });
    // Written on every change of state, so the key is set before the
    // button's clicked action runs.
    connect(button, &QAbstractButton::toggled, this,
            [settings, key](bool on) { settings->setBool(key, on); });
}

void SettingsBinding::bindIndex(QComboBox* box, const std::string& key) {
    UserDefaults* settings = store;
    follow(box, key, [box, key, settings] {
        const QSignalBlocker quiet(box);
        const std::int64_t value = settings->integerForKey(key);
        // A value out of range, for example 5 with three items, shows no item (index -1).
        box->setCurrentIndex(value >= 0 && value < box->count() ? static_cast<int>(value) : -1);
    });
    connect(box, &QComboBox::currentIndexChanged, this, [settings, key](int index) {
        // Index -1 means no item and is not written, so a stored out-of-range value is kept.
        if (index >= 0)
            settings->setInteger(key, index);
    });
}

void SettingsBinding::bindValue(QSpinBox* box, const std::string& key, int absent) {
    UserDefaults* settings = store;
    // Typing writes once, when the number is finished, not digit by digit.
    box->setKeyboardTracking(false);
    follow(box, key, [box, key, settings, absent] {
        const QSignalBlocker quiet(box);
        std::int64_t value = settings->valueForKey(key) ? settings->integerForKey(key) : absent;
        // A value the box cannot hold is one its user falls back from: the
        // box shows the value used in its place, not the nearest it can hold.
        if (value < box->minimum() || value > box->maximum())
            value = absent;
        box->setValue(
            static_cast<int>(std::clamp<std::int64_t>(value, box->minimum(), box->maximum())));
    });
    connect(box, &QSpinBox::valueChanged, this,
            [settings, key](int value) { settings->setInteger(key, value); });
}
