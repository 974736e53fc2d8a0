/*
 * Reads and writes the renderer's shadow distance for the tunnel switches, and attaches the right
 * switch to a volume by its name.
 */
#include "game/race/ShadowSwitch.h"

#include "engine/render.h"

namespace track_triggers {

float SwitchedShadowDistance(float current, float stored) {
    // With 100 stored, 100 becomes 250 and 250 becomes 100, while 60 stays 60 because neither test
    // matches. If 250 is stored, the first test keeps it at 250.
    if (current == stored) return kTunnelShadowDistance;
    if (current == kTunnelShadowDistance) return stored;
    return current;
}

}  // namespace track_triggers

template <class Self>
float ShadowSwitch<Self>::ShadowDistance() const {
    const eng::Renderer* r = this->engine().template system<eng::Renderer>();
    return r ? r->settings.shadowDistance : 0.0f;
}

template <class Self>
void ShadowSwitch<Self>::SetShadowDistance(float d) const {
    if (eng::Renderer* r = this->engine().template system<eng::Renderer>()) r->settings.shadowDistance = d;
}

// The member bodies above are visible only here, so each switch type must be instantiated here for
// other files to link.
template class ShadowSwitch<Entrance_1>;
template class ShadowSwitch<Entrance_2>;
template class ShadowSwitch<Exit_1>;
template class ShadowSwitch<Exit_2>;

bool AddShadowSwitch(eng::Object& volume) {
    const std::string& n = volume.name;
    if (n == "Entrance_1") volume.Add<Entrance_1>();
    else if (n == "Entrance_2") volume.Add<Entrance_2>();
    else if (n == "Exit_1") volume.Add<Exit_1>();
    else if (n == "Exit_2") volume.Add<Exit_2>();
    else return false;
    return true;
}
