// Authoring help for track data: describe a lap the way a circuit designer does, as
// straights and eased bends with heights at chosen places, and get the control points.
//
// The lap is closed exactly by lengthening or shortening the straights marked `stretch`
// (at least two, not parallel), so a designer can tweak bends without re-doing sums.
// Bends ease in and out (curvature ramps up and down like a clothoid), and banking
// follows the curvature. Depends on track_data.h.
#pragma once

#include <vector>

#include "content/track/track_data.h"

namespace content {

class TrackLayoutBuilder {
public:
    // Starts on the finish line at the origin, heading along +z.
    explicit TrackLayoutBuilder(float startHeight = 0.0f, float pointSpacing = 8.0f);

    // Settings for the segments that follow.
    TrackLayoutBuilder& Width(float metres);
    TrackLayoutBuilder& Ground(float left, float right);

    TrackLayoutBuilder& Straight(float length, bool stretch = false);
    // A bend of `degrees` (positive to the right) whose tightest part has `radius`; `ease`
    // is the share of the bend's length spent tightening at its entry (and again opening
    // at its exit).
    TrackLayoutBuilder& Turn(float radius, float degrees, float ease = 0.3f);
    // The road height here (metres); heights between keys follow a smooth monotone curve.
    TrackLayoutBuilder& Height(float metres);
    // Names the current position; PointOfMark() answers its control point after Close().
    int Mark();

    // Solves the stretches, closes the lap and answers the control points (point 0 on the
    // finish line). `bankPerCurvature` is degrees of banking per 1/m of curvature.
    std::vector<TrackControlPoint> Close(float bankPerCurvature = 160.0f, float maxBankDeg = 6.0f);
    int PointOfMark(int mark) const { return markPoints_[size_t(mark)]; }
    // The closing error (metres) and heading error (degrees) left after the solve.
    float closingError() const { return closingError_; }
    float headingError() const { return headingError_; }

private:
    struct Segment {
        bool turn = false;
        float length = 0;  // straights; turns derive theirs
        float radius = 0;
        float degrees = 0;
        float ease = 0.3f;
        bool stretch = false;
        float width = 12;
        float groundLeft = 0, groundRight = 0;
        float turnLength() const;
    };
    struct Walk;
    Walk Run(const std::vector<Segment>& segs) const;

    float startHeight_;
    float spacing_;
    float width_ = 12;
    float groundLeft_ = 0, groundRight_ = 0;
    std::vector<Segment> segments_;
    std::vector<std::pair<int, float>> heightKeys_;  // segment index it starts, height
    std::vector<int> marks_;                         // segment index it starts
    std::vector<int> markPoints_;
    float closingError_ = 0;
    float headingError_ = 0;
};

}  // namespace content
