/*
 * Toggles its object's active state; Destroy() only deactivates it, so the object itself remains.
 */
#include "game/visuals/MiniCameraScript.h"

void MiniCameraScript::Awake() { object().SetActive(true); }

void MiniCameraScript::Destroy() { object().SetActive(false); }
