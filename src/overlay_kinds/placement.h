#pragma once

#include "picture/picture.h"

namespace ostrelu {

// Where an overlay sits and how it is changed when flattened. The pointer
// gestures move, scale and turn every kind alike.
struct Placement {
    Point position{50, 50};  // canvas coordinates; what they mark depends on the kind
    int angle = 0;           // degrees, counter-clockwise when flattened
    double scale = 1.0;      // never below 0.1
    friend bool operator==(const Placement&, const Placement&) = default;
};

}  // namespace ostrelu
