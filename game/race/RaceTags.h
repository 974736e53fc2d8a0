// How the race's triggers know the cars: by the tag of the collider's object that enters,
// "Player Car" for the player, and "EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3" for
// opponents 0..3.
#pragma once

#include <array>
#include <string_view>

namespace race_rules {
inline constexpr const char* kPlayerTag = "Player Car";
inline constexpr std::array<const char*, 4> kOpponentTags = {"EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3"};
// The opponent number 0..3 of a tag, or -1.
int OpponentOfTag(std::string_view tag);
}  // namespace race_rules
