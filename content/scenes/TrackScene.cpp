// The race scenes' track objects (see TrackScene.h): generated data in, scene objects out.
#include "content/scenes/TrackScene.h"

#include <map>
#include <string>

#include "content/track/track_textures.h"
#include "engine/physics.h"
#include "engine/render.h"

namespace content {
namespace {

// ---------------------------------------------------------------------------
// [SECTION] Cached assets
// ---------------------------------------------------------------------------
struct TrackAssets {
    // Shared with each TrackScene built from it. Its meshes and colliders hold no geometry any
    // more, because AssetsFor moves that out, but names, materials, surfaces and race data stay.
    std::shared_ptr<const GeneratedTrack> track;
    // Indexed by the numeric value of TrackMaterial, so a submesh finds its material with a plain
    // cast.
    std::array<std::shared_ptr<eng::Material>, kTrackMaterialCount> materials;
    std::vector<std::shared_ptr<eng::Mesh>> meshes;  // parallel to track->meshes
    std::vector<std::vector<eng::MeshLod>> lods;     // parallel to track->meshes
    std::shared_ptr<eng::Mesh> sky;
    std::shared_ptr<eng::Mesh> miniMap;
    std::shared_ptr<eng::Material> miniMapMaterial;
    std::vector<std::shared_ptr<const eng::TriangleMesh>> colliders;  // parallel to track->colliders
};

// The cache key: everything in the data that shapes the output.
uint64_t HashTrackData(const TrackData& d) {
    // 64-bit FNV-1a over the bytes of each field in turn. Two data sets with the same key share
    // one cached track, so a new field that changes the generated output must be added here, or an
    // edit to it would bring back the old track.
    uint64_t h = 0xcbf29ce484222325ull;
    auto bytes = [&](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    };
    // Hashes the value's own bytes. It suits plain values only: a string or vector would put its
    // heap address into the key, which is why the name goes through its characters and the lists
    // are walked item by item.
    auto pod = [&](const auto& v) { bytes(&v, sizeof(v)); };
    bytes(d.name.data(), d.name.size());
    pod(d.seed);
    pod(d.lapLength);
    for (const auto& p : d.points) {
        pod(p.position);
        pod(p.width);
        pod(p.bankDeg);
        pod(p.groundLeft);
        pod(p.groundRight);
    }
    for (const auto& t : d.tunnels) {
        pod(t.span);
        pod(t.clearance);
        pod(t.cover);
    }
    const SceneryChoice& s = d.scenery;
    pod(s.terrain);
    pod(s.trees);
    pod(s.treeDensity);
    pod(s.treeLine);
    pod(s.hillAmplitude);
    pod(s.mountainHeight);
    pod(s.snowLine);
    pod(s.rockSlopeDeg);
    pod(s.terrainMargin);
    pod(s.mesaHeight);
    pod(s.kerbs);
    pod(s.buildings);
    pod(s.grandstand);
    pod(s.barriersAlongRoad);
    pod(s.buildingRows);
    pod(s.streetLamps);
    pod(s.sunDirection);
    pod(s.skyZenith);
    pod(s.skyHorizon);
    pod(s.fogColour);
    const RaceLayout& r = d.race;
    pod(r.checkpointCount);
    pod(r.firstCheckpoint);
    pod(r.checkpointSpacing);
    pod(r.midwayAfterCheckpoint);
    pod(r.startTrigger);
    pod(r.gridPlaces);
    pod(r.gridFirst);
    pod(r.gridSpacing);
    pod(r.gridStagger);
    pod(r.waypointCount);
    pod(r.waypointLane);
    for (const auto& a : r.waypointAnchors) pod(a);
    return h;
}

// Built on first use and kept until ClearTrackCache. Nothing is evicted, so each distinct track
// data stays in memory with its meshes and textures.
std::map<uint64_t, std::shared_ptr<TrackAssets>>& Cache() {
    static std::map<uint64_t, std::shared_ptr<TrackAssets>> cache;
    return cache;
}

std::shared_ptr<eng::Texture> MakeTexture(const TrackTexture& t) {
    // A material without generated pixels gets a null texture, and MakeMaterials passes that on as
    // its main texture.
    if (t.rgba.empty()) return nullptr;
    eng::TextureDef def;
    def.name = t.name;
    def.width = t.width;
    def.height = t.height;
    def.pixels = t.rgba;
    def.wrap = t.repeat ? eng::TextureWrap::Repeat : eng::TextureWrap::Clamp;
    return eng::Texture::Create(std::move(def));
}

// Takes the vertex data over from `m` (the engine mesh is the one copy kept); `m` keeps its
// name, bounds and triangle lists.
std::shared_ptr<eng::Mesh> MakeMesh(MeshData& m) {
    eng::MeshDef def;
    def.name = m.name;
    def.vertices = std::move(m.positions);
    def.normals = std::move(m.normals);
    def.uv = std::move(m.uvs);
    // The colours are converted element by element instead of moved, so the clear and shrink below
    // are what frees the source copy.
    def.colors.assign(m.colours.begin(), m.colours.end());
    m.positions.clear();
    m.normals.clear();
    m.uvs.clear();
    m.colours.clear();
    m.positions.shrink_to_fit();
    m.normals.shrink_to_fit();
    m.uvs.shrink_to_fit();
    m.colours.shrink_to_fit();
    // The first submesh goes in with the definition. The others can only be added once the mesh
    // exists and its submesh count has been raised, so they follow after Create.
    if (!m.submeshes.empty()) def.triangles = std::move(m.submeshes[0].indices);
    auto mesh = eng::Mesh::Create(std::move(def));
    if (m.submeshes.size() > 1) {
        mesh->SetSubMeshCount(int(m.submeshes.size()));
        for (size_t i = 1; i < m.submeshes.size(); ++i) mesh->SetTriangles(m.submeshes[i].indices, int(i));
    }
    // Swapping with an empty vector releases the index memory. The submesh entries themselves must
    // stay, as BuildTrackScene still reads the material of each one to fill the renderer's list.
    for (auto& sub : m.submeshes) std::vector<uint32_t>().swap(sub.indices);
    // Far levels of detail may wait a while before they are first drawn.
    mesh->Compact();
    return mesh;
}

// Slot i holds the material whose enum value is i. A material not named in the switch keeps the
// engine's default surface values and differs only in name and texture.
void MakeMaterials(TrackAssets& a, const TrackTextureSet& tex) {
    for (size_t i = 0; i < kTrackMaterialCount; ++i) {
        const auto m = TrackMaterial(i);
        eng::MaterialDef def;
        def.name = TrackMaterialName(m);
        def.mainTexture = MakeTexture(tex[m]);
        switch (m) {
            case TrackMaterial::Asphalt:
                def.specular = 0.12f;
                def.glossiness = 0.35f;
                break;
            case TrackMaterial::Barrier:
                def.specular = 0.6f;
                def.glossiness = 0.7f;
                def.reflectivity = 0.25f;
                break;
            case TrackMaterial::Crowd:
            case TrackMaterial::TreeLeaves:
                // Leaves and crowd are pictures with holes: the alpha threshold of 0.5 decides
                // what is drawn, and both faces are drawn so that they do not vanish when seen
                // from behind.
                def.blend = eng::BlendMode::Cutout;
                def.alphaCutoff = 0.5f;
                def.doubleSided = true;
                break;
            case TrackMaterial::Snow:
                def.specular = 0.2f;
                def.glossiness = 0.3f;
                break;
            case TrackMaterial::TunnelLight:
                def.unlit = true;
                def.fog = false;
                break;
            case TrackMaterial::Sky:
                // The dome is the farthest thing in view, so distance fog would tint it more than
                // anything else; light from the scene's sun must not shade it either.
                def.unlit = true;
                def.fog = false;
                break;
            default: break;
        }
        a.materials[i] = eng::Material::Create(std::move(def));
    }
}

// The minimap's picture of the track: a flat ribbon along the centre-line.
std::shared_ptr<eng::Mesh> MakeMiniMapMesh(const GeneratedTrack& t) {
    eng::MeshDef def;
    def.name = "MiniMapTrack";
    const auto& samples = t.centre.samples();
    const size_t step = 4;
    // The bound includes size() itself: with 1000 samples the last pass has i = 1000, which wraps
    // to sample 0 and closes the ribbon.
    for (size_t i = 0; i <= samples.size(); i += step) {
        const CentreSample& c = samples[i % samples.size()];
        // The horizontal right-hand direction: forward (0, 0, 1) gives (1, 0, 0). Slope and bank
        // are left out, and the ribbon is 18 units wide whatever the road's width.
        glm::vec3 r = glm::normalize(glm::vec3(c.forward.z, 0, -c.forward.x)) * 9.0f;
        glm::vec3 p(c.position.x, 0.0f, c.position.z);
        def.vertices.push_back(p - r);
        def.vertices.push_back(p + r);
    }
    // Vertices come in pairs, left then right, so k and k + 1 are one cross-section and k + 2 and
    // k + 3 the next. The first quad becomes triangles 0, 2, 3 and 0, 3, 1.
    for (uint32_t k = 0; k + 3 < uint32_t(def.vertices.size()); k += 2)
        // Seen from above: forward then right is clockwise.
        def.triangles.insert(def.triangles.end(), {k, k + 2, k + 3, k, k + 3, k + 1});
    def.normals.assign(def.vertices.size(), glm::vec3(0, 1, 0));
    return eng::Mesh::Create(std::move(def));
}

std::shared_ptr<TrackAssets> AssetsFor(const TrackData& data) {
    const uint64_t key = HashTrackData(data);
    auto& cache = Cache();
    // A hit returns before any generation. The data is compared by its hash alone, not field by
    // field.
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto a = std::make_shared<TrackAssets>();
    auto track = std::make_shared<GeneratedTrack>(GenerateTrack(data));
    MakeMaterials(*a, GenerateTrackTextures(data));
    // The render meshes' vertices move into the engine meshes, and their distant versions
    // with them: the cached track keeps one copy of the scenery, not two.
    for (auto& m : track->meshes) {
        // Empties m of its vertices and indices, while the flags, cull distance and submesh
        // materials that BuildTrackScene reads remain.
        a->meshes.push_back(MakeMesh(m));
        // One entry is added for each mesh, even one without distant versions, so that this list
        // stays parallel to the meshes.
        auto& lods = a->lods.emplace_back();
        // A level needs both a mesh and a distance. With three meshes and two distances, only the
        // first two levels are used.
        for (size_t i = 0; i < m.lods.size() && i < m.lodDistances.size(); ++i)
            lods.push_back({MakeMesh(m.lods[i]), m.lodDistances[i]});
        m.lods.clear();
        m.lods.shrink_to_fit();
    }
    // The collision triangles move into the physics meshes the same way: the generated
    // track keeps each collider's name and surface, not a second copy of its geometry.
    for (auto& c : track->colliders) {
        // The order of this list must match track->colliders, because BuildTrackScene pairs
        // geometry and surface by index.
        auto tm = std::make_shared<eng::TriangleMesh>();
        tm->vertices = std::move(c.positions);
        tm->indices = std::move(c.indices);
        c.positions = {};
        c.indices = {};
        a->colliders.push_back(std::move(tm));
    }
    // Works on a copy, since MakeMesh strips the mesh it is given; the track's own environment
    // keeps its dome data.
    MeshData dome = track->environment.skyDome;
    a->sky = MakeMesh(dome);
    // From here on the track is const, so everything that empties its meshes and colliders has to
    // happen above. The minimap mesh can still be made afterwards because it reads only the
    // centre-line.
    a->track = std::move(track);
    a->miniMap = MakeMiniMapMesh(*a->track);
    a->miniMapMaterial =
        eng::Material::Create({.name = "minimap", .color = {0.92f, 0.92f, 0.88f, 1}, .unlit = true, .fog = false});
    // Stored only when complete: an exception during generation leaves no half-filled entry for
    // the next load to find.
    cache[key] = a;
    return a;
}

// ---------------------------------------------------------------------------
// [SECTION] Scene objects
// ---------------------------------------------------------------------------

// Keeps the sky dome round the camera, so that it is always the farthest thing in view,
// and inside the camera's far plane: a dome larger than the view's depth range would be
// clipped, leaving only the corners of the picture (where the dome is nearest along the
// view) showing clouds.
class SkyDomeFollower : public eng::Cloneable<SkyDomeFollower, eng::Behaviour> {
public:
    // When the target is gone, the dome stays where it was last placed.
    eng::ObjectRef target;
    float radius = kSkyDomeRadius;
    void LateUpdate() override {
        Object* t = target.get();
        if (!t) return;
        transform().setPosition(t->transform().position());
        float r = radius;
        // Looked up again on each call, so a changed far plane resizes the dome. A far plane of
        // 2600 allows 2340 and the limit of 2200 wins; one of 1000 brings the dome down to 900.
        if (const auto* cam = t->Get<eng::Camera>()) r = std::min(r, SkyDomeRadiusFor(*cam));
        // The radius is used directly as the scale, so the dome mesh has to be modelled with a
        // radius of one. The scale is written only when it differs.
        if (transform().localScale() != glm::vec3(r)) transform().setLocalScale(glm::vec3(r));
    }

private:
    using Object = eng::Object;
};

eng::Object& Child(eng::Engine& engine, const std::string& name, eng::Object* parent) {
    return engine.CreateObject(name, parent);
}

// Makes the object even when colliders are off, so the references in TrackScene are filled either
// way and code that needs only positions and directions keeps working.
eng::Object& TriggerObject(eng::Engine& engine, const TrackBox& box, eng::Object* parent, bool colliders,
                           const std::string& name) {
    eng::Object& o = Child(engine, name, parent);
    o.transform().setPosition(box.centre);
    o.transform().setRotation(eng::LookRotation(box.forward));
    // The box shape takes full sizes, hence the doubled half extents. The object stands at the
    // box's centre, so the collider needs no offset.
    if (colliders)
        o.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{box.halfExtents * 2.0f}, .isTrigger = true});
    return o;
}

// Writes into the renderer's own settings, replacing the values of whatever scene was shown
// before. Without a renderer, as in a run that draws nothing, it does nothing.
void ApplyEnvironment(eng::Engine& engine, const TrackEnvironment& e) {
    auto* r = engine.system<eng::Renderer>();
    if (!r) return;
    eng::RenderSettings& s = r->settings;
    s.sunDirection = e.sunDirection;
    s.sunColor = eng::Color(e.sunColour, 1);
    s.ambientSky = eng::Color(e.ambientSky, 1);
    s.ambientGround = eng::Color(e.ambientGround, 1);
    s.shadowDistance = e.shadowDistance;
    s.fog = true;
    s.fogColor = eng::Color(e.fogColour, 1);
    s.fogStart = e.fogStart;
    s.fogEnd = e.fogEnd;
    s.skyZenith = eng::Color(e.skyZenith, 1);
    s.skyHorizon = eng::Color(e.skyHorizon, 1);
}

}  // namespace

// A far plane of 2600 gives 2340. The near-plane term is a lower bound that keeps the dome's
// surface beyond the near plane when the depth range is very short.
float SkyDomeRadiusFor(const eng::Camera& camera) {
    // The dome's corners lie on its sphere and its faces inside it, so no point of it is
    // deeper than its radius: under the far plane, with a margin for depth precision.
    return std::max(camera.nearClipPlane * 4.0f, camera.farClipPlane * 0.9f);
}

// A TrackScene shares ownership of its track, so one already built keeps it. The next build of the
// same data generates everything again.
void ClearTrackCache() { Cache().clear(); }

TrackScene BuildTrackScene(eng::Engine& engine, const TrackData& data, const TrackSceneDef& def) {
    // This shared pointer must live to the end of the function, because t below is a plain
    // reference into it. Textures and meshes are made here even when the renderers are turned off.
    const auto assets = AssetsFor(data);
    const GeneratedTrack& t = *assets->track;
    // References for parts that the definition turns off stay unset: without cameras, that means
    // the main camera, the minimap camera and the sky dome.
    TrackScene scene;
    scene.track = assets->track;

    eng::Object& root = engine.CreateObject("Track");
    scene.root = eng::ObjectRef(&root);

    if (def.renderers) {
        for (size_t i = 0; i < t.meshes.size(); ++i) {
            const MeshData& m = t.meshes[i];
            eng::Object& o = Child(engine, m.name, &root);
            eng::MeshRendererDef r;
            r.mesh = assets->meshes[i];
            // One material per submesh in submesh order, the same order in which MakeMesh numbered
            // the triangle lists.
            for (const auto& sub : m.submeshes) r.materials.push_back(assets->materials[size_t(sub.material)]);
            r.castShadows = m.castShadows;
            r.lods = assets->lods[i];
            r.cullDistance = m.cullDistance;
            o.Add<eng::MeshRenderer>(std::move(r));
        }
    }
    if (def.colliders) {
        for (size_t i = 0; i < t.colliders.size(); ++i) {
            const CollisionMesh& c = t.colliders[i];
            eng::Object& o = Child(engine, c.name + "Collider", &root);
            // Road grips fully at 1.0, terrain has 0.8, and every other surface gets 0.5.
            float friction = c.surface == SurfaceKind::Road ? 1.0f : c.surface == SurfaceKind::Terrain ? 0.8f : 0.5f;
            o.Add<eng::Collider>(
                eng::ColliderDef{.shape = eng::MeshShape{assets->colliders[i]}, .material = {.friction = friction}});
        }
    }

    // Race furniture.
    eng::Object& cps = engine.CreateObject("Checkpoints");
    // References are added in the track's order, so the position in this list is the checkpoint's
    // index in the race.
    for (const TrackBox& b : t.checkpoints)
        scene.checkpoints.emplace_back(&TriggerObject(engine, b, &cps, def.colliders, b.name));
    scene.startTrigger =
        eng::ObjectRef(&TriggerObject(engine, t.startTrigger, nullptr, def.colliders, t.startTrigger.name));
    scene.midwayGate = eng::ObjectRef(&TriggerObject(engine, t.midwayGate, nullptr, def.colliders, t.midwayGate.name));
    scene.finishLine = eng::ObjectRef(&TriggerObject(engine, t.finishLine, nullptr, def.colliders, t.finishLine.name));

    // Index c picks the same chain here, in the track's waypoints and in scene.waypoints, so the
    // order of these two names matters.
    const char* chainNames[2] = {"WayPoints", "WayPoints2"};
    for (size_t c = 0; c < 2; ++c) {
        eng::Object& chain = engine.CreateObject(chainNames[c]);
        for (const WaypointNode& n : t.waypoints[c].nodes) {
            eng::Object& o = Child(engine, n.name, &chain);
            o.transform().setPosition(n.position);
            o.transform().setRotation(eng::LookRotation(n.forward));
            if (def.colliders) {
                // The node's box reaches across the whole road from the node's own lane.
                glm::vec3 centreLocal(0.0f, n.trigger.centre.y - n.position.y, 0.0f);
                // Measures sideways from the node to the trigger's centre. For a node 3 units
                // right of that centre the result is -3, which shifts the box back over the middle
                // of the road. This relies on node and trigger facing the same way.
                centreLocal.x = glm::dot(n.trigger.centre - n.position, n.trigger.right());
                o.Add<eng::Collider>(eng::ColliderDef{
                    .shape = eng::BoxShape{n.trigger.halfExtents * 2.0f}, .center = centreLocal, .isTrigger = true});
            }
            // Added whether or not the node has a collider, so the chain's order and length do not
            // depend on the options.
            scene.waypoints[c].emplace_back(&o);
        }
    }

    eng::Object& grid = engine.CreateObject("Grid");
    for (const GridSlot& g : t.grid) {
        eng::Object& o = Child(engine, "GridSlot_" + std::to_string(g.place), &grid);
        o.transform().setPosition(g.position);
        o.transform().setRotation(eng::LookRotation(g.forward));
        scene.gridSlots.emplace_back(&o);
    }

    eng::Object& oob = engine.CreateObject("OutOfBounds");
    // These volumes share one name, so a search by name cannot tell them apart; scene.outOfBounds
    // is the way to reach each one.
    for (const TrackBox& b : t.outOfBounds)
        scene.outOfBounds.emplace_back(&TriggerObject(engine, b, &oob, def.colliders, b.name));

    eng::Object& switches = engine.CreateObject("TunnelSwitches");
    for (const TrackBox& b : t.shadowSwitches)
        scene.shadowSwitches.emplace_back(&TriggerObject(engine, b, &switches, def.colliders, b.name));

    // Cameras: the chase camera starts where it will hang behind the player's car.
    if (def.cameras) {
        eng::Object& cam = engine.CreateObject("Main Camera");
        const TrackView* gridView = nullptr;
        for (const auto& v : t.views)
            if (v.name == "Grid") gridView = &v;
        // Without a view called "Grid" the camera keeps its default pose. If several carry the
        // name, the last one is used.
        if (gridView) {
            cam.transform().setPosition(gridView->position);
            cam.transform().LookAt(gridView->target);
        }
        eng::Camera& c = cam.Add<eng::Camera>();
        c.fieldOfView = 60;
        c.nearClipPlane = 0.3f;
        c.farClipPlane = 2600;
        // Every layer but the minimap's; otherwise the flat ribbon at height 0 would show up in
        // the race view.
        c.cullingMask = eng::kAllLayers & ~(1u << kMiniMapLayer);
        scene.mainCamera = eng::ObjectRef(&cam);

        // Minimap: the whole lap from straight above, in the top right corner.
        const auto& cl = t.centre.samples();
        // The bounds start inside out, so the first sample replaces both corners.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const auto& s : cl) {
            lo = glm::min(lo, s.position);
            hi = glm::max(hi, s.position);
        }
        glm::vec3 mid = (lo + hi) * 0.5f;
        eng::Object& mini = engine.CreateObject("MiniMap Camera");
        // With the clip planes at 1 and 800, a camera at height 400 sees heights from 399 down to
        // -400, which includes the ribbon at 0.
        mini.transform().setPosition({mid.x, 400.0f, mid.z});
        // Looking straight down is parallel to the world's up axis, so an up direction must be
        // given: +Z points to the top of the map.
        mini.transform().setRotation(eng::LookRotation({0, -1, 0}, {0, 0, 1}));
        eng::Camera& mc = mini.Add<eng::Camera>();
        mc.orthographic = true;
        // The longer side of the lap's bounds sets the scale. A lap of 1000 by 600 gives 550: half
        // the longer side plus a tenth as margin.
        mc.orthographicSize = std::max(hi.x - lo.x, hi.z - lo.z) * 0.55f;
        mc.nearClipPlane = 1;
        mc.farClipPlane = 800;
        mc.depth = 1;
        // Fractions of the window: the picture ends at 0.98 across and 0.97 up, leaving a narrow
        // border at the corner.
        mc.rect = {0.80f, 0.70f, 0.18f, 0.27f};
        mc.clearFlags = eng::CameraClear::SolidColor;
        mc.backgroundColor = {0.10f, 0.16f, 0.10f, 1};
        mc.cullingMask = 1u << kMiniMapLayer;
        scene.miniMapCamera = eng::ObjectRef(&mini);

        // Nested inside the camera part because both objects depend on it: the ribbon is drawn by
        // the minimap camera alone, and the dome needs the main camera to follow.
        if (def.renderers) {
            eng::Object& ribbon = Child(engine, "MiniMapTrack", &root);
            ribbon.layer = kMiniMapLayer;
            ribbon.Add<eng::MeshRenderer>(eng::MeshRendererDef{.mesh = assets->miniMap,
                                                               .materials = {assets->miniMapMaterial},
                                                               .castShadows = false,
                                                               .receiveShadows = false});
            eng::Object& sky = engine.CreateObject("SkyDome");
            sky.transform().setPosition(cam.transform().position());
            // The same rule as in SkyDomeFollower, so the dome already has the right place and
            // size before the follower first runs.
            sky.transform().setLocalScale(glm::vec3(std::min(kSkyDomeRadius, SkyDomeRadiusFor(c))));
            sky.Add<eng::MeshRenderer>(
                eng::MeshRendererDef{.mesh = assets->sky,
                                     .materials = {assets->materials[size_t(TrackMaterial::Sky)]},
                                     .castShadows = false,
                                     .receiveShadows = false,
                                     .background = true});
            sky.Add<SkyDomeFollower>().target = eng::ObjectRef(&cam);
            scene.skyDome = eng::ObjectRef(&sky);
        }
    }

    if (def.environment) ApplyEnvironment(engine, t.environment);
    return scene;
}

}  // namespace content
