// The smooth centre-line of a track: a closed centripetal Catmull-Rom spline through the
// control points, resampled at equal arc-length steps, with a road frame at every sample.
//
// Arc length s runs from 0 at the finish line (control point 0) in race direction and
// wraps at length(). Depends on track_data.h and glm.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "content/track/track_data.h"

namespace content {

struct CentreSample {
    float s = 0;
    glm::vec3 position{0.0f};    // centre of the road surface
    glm::vec3 forward{0, 0, 1};  // unit tangent in race direction, slope included
    glm::vec3 right{1, 0, 0};    // unit, across the road surface (banking included)
    glm::vec3 up{0, 1, 0};       // unit normal of the road surface
    float width = 12;
    float bankDeg = 0;
    float curvature = 0;  // horizontal, 1/m; positive when the road bends right
    float groundLeft = 0;
    float groundRight = 0;
};

class CentreLine {
public:
    // Fits the spline and samples it about every `spacing` metres (the step is adjusted so
    // that a whole number of steps makes one lap). When data.lapLength > 0 the plan view
    // is scaled about control point 0 until the lap measures exactly that.
    static CentreLine Build(const TrackData& data, float spacing = 1.0f);

    float length() const { return length_; }
    float step() const { return step_; }
    const std::vector<CentreSample>& samples() const { return samples_; }
    // The control points after any scaling, and where each lies along the line.
    const std::vector<TrackControlPoint>& points() const { return points_; }
    float PointDistance(int controlPoint) const;

    // s brought into [0, length).
    float Wrap(float s) const;
    // Signed shortest distance from a to b along the loop, in (-length/2, length/2].
    float Delta(float a, float b) const;
    // Interpolated sample at any s (wraps).
    CentreSample At(float s) const;
    // A point on the road surface at arc length s and lateral offset (positive right).
    glm::vec3 SurfacePoint(float s, float lateral) const;

private:
    std::vector<TrackControlPoint> points_;
    std::vector<float> pointS_;
    std::vector<CentreSample> samples_;
    float length_ = 0;
    float step_ = 1;
};

// Unit heading in the ground plane for a yaw in degrees (0 = +z, 90 = +x).
inline glm::vec3 HeadingVector(float yawDeg) {
    float r = glm::radians(yawDeg);
    return {std::sin(r), 0.0f, std::cos(r)};
}

// Yaw in degrees (0..360) of a direction, ignoring its y.
float YawOf(const glm::vec3& dir);

}  // namespace content
