// Building a car's meshes and materials from its style (see car_model.h).
#include "content/cars/car_model.h"

#include <algorithm>
#include <cmath>

namespace content {

using cargeo::MeshBuilder;
using glm::vec2;
using glm::vec3;
using glm::vec4;

namespace {

constexpr float kPi = 3.14159265358979f;

// How finely the lofts are sampled: stations along the body and cabin, points on one side
// of a section, samples round each wheel arch. The coarser levels also lay their decals on
// a coarser grid (`coarse` times the decal's cell, standing further off the body, whose
// facets are coarser too), give the cylinders fewer sides and leave out what
// is too small to see from their distance: solids whose longest side, and decals whose
// narrowest extent, is under `smallest` metres.
struct LoftDetail {
    int bodyStations = 20;
    int archSteps = 6;
    int bodyHalfPoints = 11;
    int cabinStations = 12;
    int cabinHalfPoints = 9;
    float coarse = 1.0f;
    float smallest = 0.0f;
    bool underside = true;  // the chassis and the faces turned to the ground
};
constexpr LoftDetail kLoftDetail[kCarDetailLevels] = {
    {},                                  // full
    {10, 4, 7, 6, 6, 1.5f, 0.0f},        // mid
    {6, 3, 5, 4, 4, 2.5f, 0.06f},        // far
    {5, 2, 4, 3, 3, 4.0f, 0.22f},        // distant
    {4, 2, 4, 3, 3, 4.0f, 0.5f, false},  // horizon
};
// Sides of a wheel; the far and distant wheels are plain drums (BuildSimpleWheel).
constexpr int kWheelSegments[kCarDetailLevels] = {16, 10, 10, 8, 8};
constexpr int kFirstSimpleWheel = 2;
constexpr int kFirstBareWheel = 4;  // the drum's tread and rim face alone

// Sides of a cylinder at a level.
int CylinderSegments(int segments, int level) {
    const int keep[kCarDetailLevels][2] = {{1, 1}, {2, 3}, {1, 2}, {1, 3}, {1, 3}};  // share as n / d
    const int minimum[kCarDetailLevels] = {3, 6, 5, 4, 4};
    return std::min(segments, std::max(minimum[level], segments * keep[level][0] / keep[level][1]));
}

// ---------------------------------------------------------------------------
// [SECTION] Lower body
// ---------------------------------------------------------------------------
struct BodySection {
    float halfWidth, bottom, crease, top;
};

float ArchRadius(const CarStyle& s) { return s.wheels.radius + s.body.archGap; }

// Height of the arch cut at z (below the ground where no arch is).
float ArchHeight(const CarStyle& s, float z) {
    const float ra = ArchRadius(s);
    float h = -1.0f;
    for (float axle : {s.wheels.frontAxle, s.wheels.rearAxle}) {
        const float dz = z - axle;
        if (std::abs(dz) < ra) h = std::max(h, s.wheels.radius + std::sqrt(ra * ra - dz * dz));
    }
    return h;
}

// How much of the fender bulge stands at z: full over a wheel, fading between them.
float BulgeAt(const CarStyle& s, float z) {
    const float reach = ArchRadius(s) * 1.8f;
    float b = 0;
    for (float axle : {s.wheels.frontAxle, s.wheels.rearAxle}) {
        const float u = std::min(1.0f, std::abs(z - axle) / reach);
        const float c = std::cos(u * kPi * 0.5f);
        b = std::max(b, c * c);
    }
    return b * s.body.fenderBulge;
}

BodySection SectionAt(const CarStyle& s, float z) {
    const CarBodyShape& b = s.body;
    BodySection sec{b.halfWidth(z), b.sill(z), b.crease(z), b.top(z)};
    const float h = sec.top - sec.bottom;
    sec.crease = glm::clamp(sec.crease, sec.bottom + 0.15f * h, sec.top - 0.08f * h);
    return sec;
}

// Stations along the body: an even spread, the ends drawn in, and every arch sampled
// round its curve with a pair of stations either side of each of its vertical edges.
std::vector<float> BodyStations(const CarStyle& s, const LoftDetail& detail) {
    const CarBodyShape& b = s.body;
    struct Station {
        float z;
        bool keep;
    };
    std::vector<Station> st;
    const int even = detail.bodyStations;
    for (int i = 0; i <= even; ++i)
        st.push_back({b.rearEnd + (b.frontEnd - b.rearEnd) * float(i) / even, i == 0 || i == even});
    for (float d : {0.03f, 0.1f}) {
        st.push_back({b.rearEnd + d, true});
        st.push_back({b.frontEnd - d, true});
    }
    const float ra = ArchRadius(s);
    for (float axle : {s.wheels.frontAxle, s.wheels.rearAxle}) {
        const int steps = detail.archSteps;
        for (int k = 1; k < steps; ++k) st.push_back({axle - ra * std::cos(kPi * float(k) / float(steps)), true});
        for (float side : {-1.0f, 1.0f}) {
            st.push_back({axle + side * (ra - 0.003f), true});
            st.push_back({axle + side * (ra + 0.003f), true});
        }
    }
    std::sort(st.begin(), st.end(), [](const Station& a, const Station& c) { return a.z < c.z; });
    std::vector<Station> out;
    for (const Station& x : st) {
        if (x.z < b.rearEnd - 1e-4f || x.z > b.frontEnd + 1e-4f) continue;
        if (!out.empty() && x.z - out.back().z < 0.045f) {
            if (x.keep && !out.back().keep) {
                out.back() = x;
                continue;
            }
            if (!x.keep || x.z - out.back().z < 0.002f) continue;
        }
        out.push_back(x);
    }
    std::vector<float> z;
    for (const Station& x : out) z.push_back(x.z);
    return z;
}

// A full ring (counter-clockwise seen from +z) from the right half of a section.
std::vector<vec3> MirrorRing(const std::vector<vec2>& half, float z) {
    std::vector<vec3> ring;
    for (const vec2& p : half) ring.emplace_back(p.x, p.y, z);
    for (int j = int(half.size()) - 2; j >= 1; --j) ring.emplace_back(-half[size_t(j)].x, half[size_t(j)].y, z);
    return ring;
}

uint32_t AddLowerBody(MeshBuilder& mb, const CarStyle& s, const LoftDetail& detail,
                      std::vector<std::vector<vec3>>* ringsOut = nullptr) {
    const std::vector<float> stations = BodyStations(s, detail);
    cargeo::LoftDef loft;
    std::vector<std::vector<bool>> clamped;
    for (float z : stations) {
        const BodySection sec = SectionAt(s, z);
        std::vector<vec2> half =
            cargeo::SuperSectionHalf(sec.halfWidth, sec.bottom, sec.crease, sec.top, s.body.topSquareness,
                                     s.body.bottomSquareness, detail.bodyHalfPoints);
        // Fenders stand up over the wheels, most at the wheel's own x.
        const float bulge = BulgeAt(s, z);
        if (bulge > 0) {
            const float sigma = 0.3f * sec.halfWidth;
            for (vec2& p : half) {
                if (p.y <= sec.crease) continue;
                const float t = (p.y - sec.crease) / std::max(sec.top - sec.crease, 1e-4f);
                const float g = std::exp(-std::pow((p.x - s.wheels.trackHalf) / sigma, 2.0f));
                p.y += bulge * g * std::min(1.0f, 2.0f * t);
            }
        }
        // The arch cuts away everything below its curve.
        std::vector<bool> cut(half.size(), false);
        const float arch = std::min(ArchHeight(s, z), sec.top - 0.03f);
        for (size_t j = 0; j < half.size(); ++j) {
            if (half[j].y < arch) {
                half[j].y = arch;
                cut[j] = true;
            }
        }
        std::vector<bool> ringCut(cut.begin(), cut.end());
        for (int j = int(cut.size()) - 2; j >= 1; --j) ringCut.push_back(cut[size_t(j)]);
        clamped.push_back(ringCut);
        loft.rings.push_back(MirrorRing(half, z));
    }
    const int n = int(loft.rings[0].size());
    loft.partOf = [&](int i, int j) {
        const int j1 = (j + 1) % n;
        // The arch's flat roof and its end walls: quads with a whole edge on the cut.
        if ((clamped[size_t(i)][size_t(j)] && clamped[size_t(i)][size_t(j1)]) ||
            (clamped[size_t(i + 1)][size_t(j)] && clamped[size_t(i + 1)][size_t(j1)]))
            return CarPart::Underbody;
        const vec3 a = loft.rings[size_t(i)][size_t(j)], b = loft.rings[size_t(i)][size_t(j1)];
        const vec3 c = loft.rings[size_t(i + 1)][size_t(j1)];
        const vec3 f = glm::cross(b - a, c - a);
        if (glm::length(f) > 1e-10f && glm::normalize(f).y < -0.75f) return CarPart::Underbody;
        return CarPart::Paint;
    };
    loft.faceted = s.body.faceted;
    cargeo::AddLoft(mb, loft);
    if (ringsOut) *ringsOut = loft.rings;
    return uint32_t(mb.vertexCount());
}

// ---------------------------------------------------------------------------
// [SECTION] Cabin
// ---------------------------------------------------------------------------
std::vector<vec2> CabinHalf(float baseHalf, float base, float roof, float lean, float squareness, int points) {
    std::vector<vec2> dense;
    for (int i = 0; i <= 8; ++i) dense.emplace_back(baseHalf * float(i) / 8.0f, base);
    for (int i = 1; i <= 64; ++i) {
        const float t = kPi / 2 * float(i) / 64.0f;
        const float c = std::pow(std::max(0.0f, std::cos(t)), 2.0f / squareness);
        const float up = std::pow(std::max(0.0f, std::sin(t)), 2.0f / squareness);
        dense.emplace_back(baseHalf * c * (1.0f - lean * up), base + (roof - base) * up);
    }
    std::vector<vec2> half = cargeo::ResamplePolyline(dense, points);
    half.back().x = 0;
    return half;
}

uint32_t AddCabin(MeshBuilder& mb, const CarStyle& s, const LoftDetail& detail,
                  std::vector<std::vector<vec3>>* ringsOut = nullptr) {
    const CarCabinShape& c = s.cabin;
    std::vector<float> zs;
    const int even = detail.cabinStations;
    for (int i = 0; i <= even; ++i) zs.push_back(c.end + (c.start - c.end) * float(i) / even);
    for (const vec2& k : c.roof.keys())
        if (k.x > c.end && k.x < c.start) zs.push_back(k.x);
    std::sort(zs.begin(), zs.end());
    std::vector<float> stations;
    for (float z : zs) {
        if (!stations.empty() && z - stations.back() < 0.05f) {
            if (z == c.start) stations.back() = z;
            continue;
        }
        stations.push_back(z);
    }
    cargeo::LoftDef loft;
    for (float z : stations) {
        const BodySection sec = SectionAt(s, z);
        const float half = std::min(c.halfWidth(z), sec.halfWidth - 0.01f);
        const float bodyTop = cargeo::SuperTopAt(half, sec.halfWidth, sec.crease, sec.top, s.body.topSquareness);
        const float base = std::min(bodyTop, sec.top) - 0.05f;
        const float roof = std::max(c.roof(z), base + 0.02f);
        loft.rings.push_back(
            MirrorRing(CabinHalf(half, base, roof, c.tumblehome, c.squareness, detail.cabinHalfPoints), z));
    }
    loft.partOf = [&](int, int j) {
        return j == 0 || j == int(loft.rings[0].size()) - 1 ? CarPart::Underbody : c.part;
    };
    loft.capPart = c.part;
    loft.faceted = s.body.faceted;
    cargeo::AddLoft(mb, loft);
    if (ringsOut) *ringsOut = loft.rings;
    return uint32_t(mb.vertexCount());
}

// Darker low down and underneath: the shade a real car body gets from itself and the road,
// which per-vertex sunlight alone does not give.
void ShadeBody(MeshBuilder& mb, uint32_t end) {
    for (uint32_t v = 0; v < end; ++v) {
        const float down = glm::smoothstep(-0.85f, 0.25f, mb.normals[v].y);
        const float low = glm::smoothstep(0.08f, 0.6f, mb.positions[v].y);
        const float f = glm::mix(0.45f, 1.0f, down) * glm::mix(0.72f, 1.0f, low);
        mb.colours[v] = vec4(f, f, f, 1.0f);
    }
}

// The dark chassis between the wheels, so no daylight shows through the arches.
void AddChassis(MeshBuilder& mb, const CarStyle& s) {
    const CarWheelShape& w = s.wheels;
    const float ra = ArchRadius(s);
    const float z0 = std::max(s.body.rearEnd + 0.1f, w.rearAxle - ra - 0.05f);
    const float z1 = std::min(s.body.frontEnd - 0.1f, w.frontAxle + ra + 0.05f);
    float top = 1e9f, bottom = 1e9f;
    for (int i = 0; i <= 20; ++i) {
        const float z = z0 + (z1 - z0) * float(i) / 20.0f;
        top = std::min(top, s.body.top(z));
        bottom = std::min(bottom, s.body.sill(z));
    }
    top = std::min(top - 0.06f, w.radius * 2.0f);
    bottom += 0.02f;
    if (top <= bottom) return;
    const float half = std::max(0.2f, w.trackHalf - w.width * 0.5f - 0.03f);
    cargeo::AddBox(mb, CarBox{.part = CarPart::Underbody,
                              .centre = {0, 0.5f * (top + bottom), 0.5f * (z0 + z1)},
                              .size = {2 * half, top - bottom, z1 - z0}});
}

// How much of a rim's face its lip, hub and spokes cover (the rest is the dark disc behind
// them), for the far wheels' flat rim face.
float SpokeCover(const CarWheelShape& w) {
    const float lip = 1.0f - 0.86f * 0.86f;
    const float hub = (0.24f / 0.86f) * (0.24f / 0.86f);
    const float spokes = glm::clamp(w.spokeWidth * 0.8f, 0.0f, 1.0f);
    return lip + (1.0f - lip) * (hub + (1.0f - hub) * spokes);
}

// The narrowest extent of a decal's outline.
float DecalExtent(const CarDecal& d) {
    if (d.outline.empty()) return 0;
    vec2 lo(1e9f), hi(-1e9f);
    for (const vec2& p : d.outline) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return std::min(hi.x - lo.x, hi.y - lo.y);
}

}  // namespace

std::vector<vec3> CarHullPoints(const CarStyle& style) {
    // A few sections of the lower body and the cabin, a few points of each: enough for the
    // hull to follow the shape, few enough to keep contact tests cheap.
    MeshBuilder scratch;
    std::vector<std::vector<vec3>> body, cabin;
    AddLowerBody(scratch, style, kLoftDetail[0], &body);
    AddCabin(scratch, style, kLoftDetail[0], &cabin);
    std::vector<vec3> points;
    auto take = [&](const std::vector<std::vector<vec3>>& rings, int sections, int perRing) {
        for (int i = 0; i < sections; ++i) {
            const auto& ring = rings[size_t(std::lround(float(i) * float(rings.size() - 1) / float(sections - 1)))];
            for (int k = 0; k < perRing; ++k) points.push_back(ring[size_t(k) * ring.size() / size_t(perRing)]);
        }
    };
    take(body, 9, 8);
    take(cabin, 5, 6);
    return points;
}

// ---------------------------------------------------------------------------
// [SECTION] Public builders
// ---------------------------------------------------------------------------
cargeo::MeshBuilder BuildCarBodyGeometry(const CarStyle& style, int detail) {
    const int level = std::clamp(detail, 0, kCarDetailLevels - 1);
    const LoftDetail& d = kLoftDetail[level];
    MeshBuilder mb;
    const uint32_t lowerEnd = AddLowerBody(mb, style, d);
    const uint32_t cabinEnd = AddCabin(mb, style, d);
    mb.Finish();
    cargeo::Surface body = cargeo::Surface::FromBuilder(mb, 0, lowerEnd);
    cargeo::Surface cabin = cargeo::Surface::FromBuilder(mb, lowerEnd, cabinEnd);
    cargeo::Surface any = body;
    any.corners.insert(any.corners.end(), cabin.corners.begin(), cabin.corners.end());
    any.normals.insert(any.normals.end(), cabin.normals.begin(), cabin.normals.end());
    for (size_t i = 0; i < style.decals.size(); ++i) {
        CarDecal decal = style.decals[i];
        if (decal.part != CarPart::BrakeLight && DecalExtent(decal) < d.smallest) continue;
        // Later decals lie over earlier ones; coarse ones stand further off the coarse body.
        decal.lift += 0.0015f * float(i) + 0.01f * (d.coarse - 1.0f);
        // Windows keep their grid: a coarse one loses them where the cabin curves away.
        if (d.coarse > 1.0f && decal.part != CarPart::Glass) {
            // Never more cells across than the full grid has.
            const int across = int(std::ceil(DecalExtent(decal) / std::max(decal.cell, 0.01f)));
            decal.cell *= d.coarse;
            decal.minCells = std::clamp(across, 1, 3);
        }
        const cargeo::Surface& target = decal.target == CarDecalTarget::Body    ? body
                                        : decal.target == CarDecalTarget::Cabin ? cabin
                                                                                : any;
        cargeo::AddDecal(mb, decal, target);
    }
    if (d.underside) AddChassis(mb, style);
    for (const CarBox& b : style.boxes)
        if (std::max({b.size.x, b.size.y, b.size.z}) >= d.smallest) cargeo::AddBox(mb, b);
    for (CarCylinder c : style.cylinders) {
        if (std::max(2.0f * c.radius, c.length) < d.smallest) continue;
        c.segments = CylinderSegments(c.segments, level);
        cargeo::AddCylinder(mb, c);
    }
    mb.Finish();
    ShadeBody(mb, cabinEnd);
    if (!d.underside) {
        // Seen from far off and from the sun, the underside never shows.
        for (auto& tris : mb.parts) {
            std::vector<uint32_t> kept;
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                const vec3 a = mb.positions[tris[i]], b = mb.positions[tris[i + 1]], c = mb.positions[tris[i + 2]];
                const vec3 n = glm::cross(b - a, c - a);
                if (glm::length(n) > 1e-12f && glm::normalize(n).y < -0.5f) continue;
                kept.insert(kept.end(), {tris[i], tris[i + 1], tris[i + 2]});
            }
            tris = std::move(kept);
        }
    }
    return mb;
}

cargeo::MeshBuilder BuildCarWheelGeometry(const CarStyle& style, bool leftSide, int detail) {
    const int level = std::clamp(detail, 0, kCarDetailLevels - 1);
    MeshBuilder right = level >= kFirstSimpleWheel
                            ? cargeo::BuildSimpleWheel(style.wheels, kWheelSegments[level], SpokeCover(style.wheels),
                                                       level < kFirstBareWheel)
                            : cargeo::BuildWheel(style.wheels, kWheelSegments[level]);
    right.Finish();
    if (!leftSide) return right;
    MeshBuilder left;
    left.Append(right, glm::mat4(1.0f), true);
    return left;
}

std::shared_ptr<eng::Mesh> CreateCarMesh(const MeshBuilder& mb, const std::string& name, std::vector<CarPart>& parts,
                                         int extraSubmeshes) {
    parts.clear();
    for (int p = 0; p < kCarPartCount; ++p)
        if (!mb.parts[size_t(p)].empty()) parts.push_back(CarPart(p));
    return CreateCarMeshWithParts(mb, name, parts, extraSubmeshes);
}

namespace {

std::shared_ptr<eng::Mesh> MakeMesh(eng::MeshDef def, const std::vector<std::vector<uint32_t>>& lists) {
    if (!lists.empty()) def.triangles = lists[0];
    auto mesh = eng::Mesh::Create(std::move(def));
    mesh->SetSubMeshCount(int(std::max<size_t>(1, lists.size())));
    for (size_t i = 1; i < lists.size(); ++i)
        if (!lists[i].empty()) mesh->SetTriangles(lists[i], int(i));
    mesh->RecalculateBounds();
    // Final: most of the cars built wait switched off (the garage's choices, far levels of
    // detail), so they wait in the GPU's compact form.
    mesh->Compact();
    return mesh;
}

}  // namespace

std::shared_ptr<eng::Mesh> CreateCarMeshWithParts(const MeshBuilder& mb, const std::string& name,
                                                  const std::vector<CarPart>& parts, int extraSubmeshes) {
    eng::MeshDef def{.name = name, .vertices = mb.positions, .normals = mb.normals, .colors = mb.colours};
    std::vector<std::vector<uint32_t>> lists;
    for (CarPart p : parts) lists.push_back(mb.parts[size_t(p)]);
    lists.resize(lists.size() + size_t(std::max(0, extraSubmeshes)));
    return MakeMesh(std::move(def), lists);
}

std::shared_ptr<eng::Mesh> CreateBakedCarMesh(const MeshBuilder& mb, const std::string& name,
                                              const std::vector<CarPart>& parts, const CarMaterials& materials,
                                              const std::function<CarSlot(CarPart)>& slotOf) {
    eng::MeshDef def{.name = name};
    std::vector<std::vector<uint32_t>> lists(parts.size() + kCarBakedSlots);
    // A vertex shared by parts that end up in different colours is split: one copy for its
    // own colour and one for each part baked onto it.
    constexpr size_t kColumns = size_t(kCarPartCount) + 1;
    std::vector<int64_t> copy(mb.vertexCount() * kColumns, -1);
    for (int p = 0; p < kCarPartCount; ++p) {
        const std::vector<uint32_t>& tris = mb.parts[size_t(p)];
        if (tris.empty()) continue;
        CarSlot slot = slotOf(CarPart(p));
        const auto own = std::find(parts.begin(), parts.end(), CarPart(p));
        if (slot == CarSlot::Own && own == parts.end()) slot = CarSlot::Matte;
        const size_t list = slot == CarSlot::Own     ? size_t(own - parts.begin())
                            : slot == CarSlot::Gloss ? parts.size()
                                                     : parts.size() + 1;
        const bool baked = slot != CarSlot::Own;
        const vec4 tint = baked && materials[size_t(p)] ? vec4(vec3(materials[size_t(p)]->color), 1.0f) : vec4(1.0f);
        const size_t column = baked ? size_t(p) + 1 : 0;
        for (uint32_t v : tris) {
            int64_t& to = copy[size_t(v) * kColumns + column];
            if (to < 0) {
                to = int64_t(def.vertices.size());
                def.vertices.push_back(mb.positions[v]);
                def.normals.push_back(mb.normals[v]);
                def.colors.push_back(mb.colours[v] * tint);
            }
            lists[list].push_back(uint32_t(to));
        }
    }
    return MakeMesh(std::move(def), lists);
}

CarSlot CarPartSlot(const CarStyle& style, CarPart part, int detail, bool wheel) {
    if (detail <= 0 || part == CarPart::BrakeLight) return CarSlot::Own;  // brake lights glow on their own
    const bool far = detail >= 2;
    switch (part) {
        case CarPart::Paint:
        case CarPart::Accent:
        case CarPart::Chrome:
        case CarPart::Headlight: return CarSlot::Gloss;
        case CarPart::Glass: return far ? CarSlot::Gloss : CarSlot::Own;
        // A polished rim keeps its shine until the wheel turns into a plain drum.
        case CarPart::Rim: return style.wheels.rimShine >= 0.4f && !(wheel && far) ? CarSlot::Gloss : CarSlot::Matte;
        default: return CarSlot::Matte;
    }
}

CarMaterials CreateCarMaterials(const CarStyle& style) {
    CarMaterials m;
    auto make = [&](CarPart part, eng::MaterialDef def) {
        def.name = style.name + " " + def.name;
        m[size_t(part)] = eng::Material::Create(std::move(def));
    };
    const float reflect = 0.12f + 0.45f * style.paint.metallic;
    make(CarPart::Paint, {.name = "paint",
                          .color = vec4(style.paint.body, 1),
                          .specular = 0.9f,
                          .glossiness = 0.85f,
                          .reflectivity = reflect});
    make(CarPart::Accent, {.name = "accent",
                           .color = vec4(style.paint.accent, 1),
                           .specular = 0.9f,
                           .glossiness = 0.85f,
                           .reflectivity = reflect});
    make(CarPart::Glass, {.name = "glass",
                          .color = {0.05f, 0.065f, 0.085f, 1},
                          .specular = 1.4f,
                          .glossiness = 0.95f,
                          .reflectivity = 0.7f});
    make(CarPart::Trim, {.name = "trim", .color = {0.055f, 0.055f, 0.06f, 1}, .specular = 0.15f, .glossiness = 0.3f});
    make(CarPart::Chrome, {.name = "chrome",
                           .color = {0.78f, 0.8f, 0.83f, 1},
                           .specular = 1.3f,
                           .glossiness = 0.9f,
                           .reflectivity = 0.6f});
    make(CarPart::Headlight, {.name = "headlights",
                              .color = {0.86f, 0.88f, 0.92f, 1},
                              .specular = 1.3f,
                              .glossiness = 0.92f,
                              .reflectivity = 0.45f});
    // Dark red while off. Lit, they add a full red and a quarter of green and blue on top
    // of whatever light falls on them: a hot, pinkish glow even in the shade.
    make(CarPart::BrakeLight, {.name = "brake lights",
                               .color = {0.4f, 0.025f, 0.02f, 1},
                               .specular = 0.9f,
                               .glossiness = 0.85f,
                               .reflectivity = 0.25f,
                               .emissionColor = {2.5f, 10.0f, 10.0f, 1},
                               .floats = {{"_Intensity", 0.0f}}});
    make(CarPart::Grille, {.name = "grille", .color = {0.025f, 0.025f, 0.03f, 1}, .specular = 0.05f});
    make(CarPart::Tyre, {.name = "tyre", .color = {0.085f, 0.085f, 0.09f, 1}, .specular = 0.08f, .glossiness = 0.2f});
    const float shine = glm::clamp(style.wheels.rimShine, 0.0f, 1.0f);
    make(CarPart::Rim, {.name = "rim",
                        .color = vec4(style.wheels.rimColour, 1),
                        .specular = 0.4f + 0.9f * shine,
                        .glossiness = 0.6f + 0.3f * shine,
                        .reflectivity = 0.1f + 0.4f * shine});
    make(CarPart::Underbody, {.name = "underbody", .color = {0.035f, 0.035f, 0.04f, 1}});
    return m;
}

CarModel BuildCarModel(const CarStyle& style) {
    CarModel model;
    const CarMaterials mats = CreateCarMaterials(style);
    // The baked slots: white, so the vertices' colours show as they are.
    model.gloss = eng::Material::Create({.name = style.name + " gloss",
                                         .specular = 0.9f,
                                         .glossiness = 0.85f,
                                         .reflectivity = mats[size_t(CarPart::Paint)]->reflectivity});
    model.matte = eng::Material::Create({.name = style.name + " matte", .specular = 0.1f, .glossiness = 0.3f});
    const MeshBuilder body = BuildCarBodyGeometry(style);
    model.body = CreateCarMesh(body, style.name + " body", model.bodyParts, kCarBakedSlots);
    for (CarPart p : model.bodyParts) model.bodyMaterials.push_back(mats[size_t(p)]);
    std::vector<CarPart> leftParts;
    model.wheelRight =
        CreateCarMesh(BuildCarWheelGeometry(style, false), style.name + " wheel R", model.wheelParts, kCarBakedSlots);
    model.wheelLeft =
        CreateCarMesh(BuildCarWheelGeometry(style, true), style.name + " wheel L", leftParts, kCarBakedSlots);
    for (CarPart p : model.wheelParts) model.wheelMaterials.push_back(mats[size_t(p)]);
    for (auto* list : {&model.bodyMaterials, &model.wheelMaterials}) {
        list->push_back(model.gloss);
        list->push_back(model.matte);
    }
    // Coarser meshes for cars further off, with the submeshes of the full ones (a part a
    // coarse loft happens to lose is an empty submesh there).
    const char* const suffix[kCarDetailLevels] = {"", " (mid)", " (far)", " (distant)", " (horizon)"};
    for (int level = 1; level < kCarDetailLevels; ++level) {
        const float distance = kCarDetailDistances[level], wheelDistance = kCarWheelDetailDistances[level];
        auto slots = [&](bool wheel) {
            return [&style, level, wheel](CarPart p) { return CarPartSlot(style, p, level, wheel); };
        };
        model.bodyLods.push_back(
            {CreateBakedCarMesh(BuildCarBodyGeometry(style, level), style.name + " body" + suffix[level],
                                model.bodyParts, mats, slots(false)),
             distance});
        model.wheelRightLods.push_back(
            {CreateBakedCarMesh(BuildCarWheelGeometry(style, false, level), style.name + " wheel R" + suffix[level],
                                model.wheelParts, mats, slots(true)),
             wheelDistance});
        model.wheelLeftLods.push_back(
            {CreateBakedCarMesh(BuildCarWheelGeometry(style, true, level), style.name + " wheel L" + suffix[level],
                                model.wheelParts, mats, slots(true)),
             wheelDistance});
    }
    model.brakeLights = mats[size_t(CarPart::BrakeLight)];

    model.hullPoints = CarHullPoints(style);
    return model;
}

}  // namespace content
