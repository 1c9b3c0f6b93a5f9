#pragma once

#include "platform/text/StyledText.h"

#include <QImage>
#include <QSizeF>

#include <variant>
#include <vector>

// The kind of particle a stream shows: confetti shapes, given images, or
// rendered texts of one size.
class Particle {
public:
    enum class ConfettiShape { rectangle, circle, triangle, curvedQuadrilateral };

    struct Confetti {
        std::vector<ConfettiShape> allowedShapes;
    };
    struct Images {
        std::vector<QImage> images;
    };
    struct Texts {
        QSizeF size;
        std::vector<StyledText> strings;
    };

    static Particle confetti(std::vector<ConfettiShape> allowedShapes) {
        return Particle{Confetti{std::move(allowedShapes)}};
    }
    static Particle image(std::vector<QImage> images) {
        return Particle{Images{std::move(images)}};
    }
    static Particle text(QSizeF size, std::vector<StyledText> strings) {
        return Particle{Texts{size, std::move(strings)}};
    }

    std::variant<Confetti, Images, Texts> kind;
};

// The four confetti shapes, in the order of the enumeration.
const std::vector<Particle::ConfettiShape>& allConfettiShapes();
