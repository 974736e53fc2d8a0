/*
 * Clears the class-wide flag at Start, because a static outlives its scene.
 */
#include "game/player/Speedo.h"

bool Speedo::game = false;

void Speedo::Start() { game = false; }
