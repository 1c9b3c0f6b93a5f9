/*
 * Lists every confetti shape once, in enumeration order, in a vector built on first use.
 */
#include "interface/about/Particle.h"

const std::vector<Particle::ConfettiShape>& allConfettiShapes() {
    static const std::vector<Particle::ConfettiShape> shapes = {
        Particle::ConfettiShape::rectangle, Particle::ConfettiShape::circle,
        Particle::ConfettiShape::triangle, Particle::ConfettiShape::curvedQuadrilateral};
    return shapes;
}
