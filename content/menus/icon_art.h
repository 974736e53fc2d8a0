// The game's application icon: the red Ferrari from the garage racing right across a
// rounded night-blue plate, over an orange racing line, with speed streaks behind it. Drawn
// by our own code like the menus' art, at any pixel size (the desktop wants 48, 128, 256).
//
// Depends on the car pictures (car_art) and the paint canvas; no OpenGL context needed.
#pragma once

#include "engine/render.h"

namespace content {

// The icon, `size` x `size` pixels (16..1024), transparent outside the rounded plate.
eng::Image PaintAppIcon(int size);

}  // namespace content
