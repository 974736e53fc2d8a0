/*
 * Turns a tag into an opponent index by exact, case-sensitive match.
 */
#include "game/race/RaceTags.h"

namespace race_rules {

int OpponentOfTag(std::string_view tag) {
    for (size_t k = 0; k < kOpponentTags.size(); ++k)
        if (tag == kOpponentTags[k]) return int(k);
    return -1;
}

}  // namespace race_rules
