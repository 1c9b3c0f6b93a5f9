#pragma once

#include "platform/runtime/NotificationCenter.h"

#include <QBasicTimer>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

// An activity indicator that counts the tasks announced through the
// notifications "enqueueGlobalSpinnerNotification" and
// "dequeueGlobalSpinnerNotification", spins while any runs, and shows the text
// of "setGlobalSpinnerStatusNotification" in its status field. Post them on
// the main thread. A form that places the spinner calls awakeFromNib() once
// its outlets are connected; only then does it observe.
class GlobalSpinner : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* enqueueNotification = "enqueueGlobalSpinnerNotification";
    static constexpr const char* dequeueNotification = "dequeueGlobalSpinnerNotification";
    static constexpr const char* setStatusNotification = "setGlobalSpinnerStatusNotification";

    explicit GlobalSpinner(QWidget* parent = nullptr);
    ~GlobalSpinner() override;

    QPointer<QLabel> statusTextField;
    int count() const { return running; }
    const std::string& status() const { return statusText; }

    void awakeFromNib();
    void realEnqueue(const Notification& notification);
    void realDequeue(const Notification& notification);
    void realSetStatus(const Notification& notification);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return spinning.isActive(); }

    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Runs work on the main queue, unless the spinner is gone by then.
    void later(std::function<void(GlobalSpinner&)> work);

    int running = 0;
    std::string statusText;
    std::vector<NotificationCenter::Token> observations;
    QBasicTimer spinning;
    int step = 0;
};
