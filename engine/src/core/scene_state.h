// Private to the core module: the process-wide state the scene graph's files share.
//   scene.cpp       the engine's objects, named messages and scene loading
//   transform.cpp   ObjectRef and Transform
//   object.cpp      components, behaviours and objects
//   activation.cpp  waking and sleeping objects, Awake and Start
//   frame.cpp       one frame of the main loop
#pragma once

#include <cstdint>

namespace eng {

class Engine;

namespace scene_state {
// The live engine, where ObjectRef resolves ids.
extern Engine* g_engine;
// Moves on whenever an object is freed or the current engine changes: what an ObjectRef
// remembers from an older epoch is looked up again.
extern uint64_t g_objectEpoch;
}  // namespace scene_state

}  // namespace eng
