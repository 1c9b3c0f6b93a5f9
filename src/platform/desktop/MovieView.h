#pragma once

#include "platform/desktop/MoviePlayer.h"

#include <QWidget>

#include <memory>

// Shows a movie player's pictures, scaled to fit and centred on black. While
// the view is off screen its player is paused, and it plays on when the view
// is shown again, so a hidden movie costs nothing.
class MovieView : public QWidget {
public:
    explicit MovieView(QWidget* parent = nullptr);
    ~MovieView() override;

    const std::shared_ptr<MoviePlayer>& player() const { return moviePlayer; }
    // Replaces any earlier player, which stops showing here.
    void setPlayer(std::shared_ptr<MoviePlayer> player);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<MoviePlayer> moviePlayer;
    bool playWhenShown = false;
};
