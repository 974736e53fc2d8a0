// The Renderer system: per frame one shadow map for the main camera, then every camera
// in depth order (opaque front to back, the sky into what is left, then transparent
// surfaces and 3D text back to front). Dynamic meshes and texts are streamed through
// one vertex buffer per camera pass.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <unordered_set>

#include "renderer_impl.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Renderer: construction and registration
// ---------------------------------------------------------------------------
Renderer::Renderer(RenderDef def)
    : settings(def.settings),
      impl_(std::make_unique<Impl>()),
      framebuffer_(def.framebuffer),
      width_(def.width),
      height_(def.height) {
    // The member initialisers have read their values from def by now, so the rest of it can be
    // moved away.
    impl_->def = std::move(def);
    ++detail::Gpu().liveRenderers;
    // Pick up renderers of a scene that is already running (normally the renderer exists
    // before any scene and components join as they activate).
    if (Engine* e = CurrentEngine()) {
        for (Object* o : e->objects()) {
            if (o->destroyed() || !o->activeInHierarchy() || e->buildingScene()) continue;
            for (auto* r : o->GetAll<MeshRenderer>()) Register(r);
            for (auto* c : o->GetAll<Camera>()) Register(c);
            for (auto* t : o->GetAll<TextMesh>()) Register(t);
        }
    }
}

// Registered components can outlive the renderer, so their slots are cleared first. A later
// Unregister then does not find this renderer in them.
Renderer::~Renderer() {
    for (Entry& e : impl_->entries) e.r->slot_.Reset();
    for (Camera* c : impl_->cameras) c->slot_.Reset();
    for (TextMesh* t : impl_->texts) t->slot_.Reset();
    impl_->font.reset();
    impl_->DestroyGl();
    EndGpuEra();
    --detail::Gpu().liveRenderers;
}

// A component belongs to at most one renderer: a filled slot makes a second call do nothing. The
// slot remembers the position in entries so that Unregister need not search.
void Renderer::Register(MeshRenderer* r) {
    if (r->slot_.renderer) return;
    r->slot_.renderer = this;
    r->slot_.index = int(impl_->entries.size());
    Entry entry;
    entry.r = r;
    impl_->entries.push_back(std::move(entry));
}

// Removes in constant time by moving the last entry into the gap, so the order of entries is not
// kept. Taking out index 1 of 4 moves entry 3 there and sets its slot index to 1.
void Renderer::Unregister(MeshRenderer* r) {
    if (r->slot_.renderer != this) return;
    auto& list = impl_->entries;
    const int i = r->slot_.index;
    if (list[size_t(i)].inStatic) impl_->staticDirty = true;  // its shadow must go
    list[size_t(i)] = list.back();
    list[size_t(i)].r->slot_.index = i;
    list.pop_back();
    // Comes last because, when r is itself the last entry, the index written above went into this
    // same slot.
    r->slot_.Reset();
}

namespace {
// Cameras and texts keep no index in their slot, unlike mesh renderers; UnregisterFrom finds them
// by searching the list.
template <class T>
void RegisterIn(std::vector<T*>& list, T* c, Renderer* self, detail::RenderSlot& slot) {
    if (slot.renderer) return;
    slot.renderer = self;
    list.push_back(c);
}
template <class T>
void UnregisterFrom(std::vector<T*>& list, T* c, Renderer* self, detail::RenderSlot& slot) {
    if (slot.renderer != self) return;
    // Order matters for cameras of equal depth, so no swap-remove here.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    slot.Reset();
}
}  // namespace

void Renderer::Register(Camera* c) { RegisterIn(impl_->cameras, c, this, c->slot_); }
void Renderer::Unregister(Camera* c) { UnregisterFrom(impl_->cameras, c, this, c->slot_); }
void Renderer::Register(TextMesh* t) { RegisterIn(impl_->texts, t, this, t->slot_); }
void Renderer::Unregister(TextMesh* t) { UnregisterFrom(impl_->texts, t, this, t->slot_); }

// Only stores the size, which Render reads on its next call. Clamping to 1 keeps an empty window,
// as when minimised, from giving a zero size.
void Renderer::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

void Renderer::SetTarget(uint32_t framebuffer, int width, int height) {
    framebuffer_ = framebuffer;
    Resize(width, height);
}

// Runs the detection before reading the flag, so the answer does not hang on a frame having been
// drawn.
bool Renderer::softwareRenderer() const {
    DetectCaps(impl_->def.allowAnisotropic);
    return Gpu().software;
}

// Loads the font on first use and tries just once. A failed load is remembered too: the pointer
// stays null and texts without a font of their own are not drawn.
const std::shared_ptr<Font>& Renderer::defaultFont() {
    if (!impl_->fontTried) {
        impl_->fontTried = true;
        impl_->font = Font::Load(impl_->def.defaultFont);
    }
    return impl_->font;
}

// ---------------------------------------------------------------------------
// [SECTION] Per-frame preparation
// ---------------------------------------------------------------------------
void Renderer::Impl::RefreshEntries() {
    // Brings each entry up to date once per frame, before the shadow map and the cameras read its
    // matrices and bounds. It only ever raises staticDirty and never lowers it.
    for (Entry& e : entries) {
        MeshRenderer* r = e.r;
        e.drawable = r->enabled && r->mesh && r->mesh->vertexCount() != 0;
        // The static shadow map still shows the mesh as it was when drawn there. Hiding the
        // object, ending its shadow casting, or swapping or rewriting its mesh makes that picture
        // stale.
        if (e.inStatic && (!e.drawable || !r->castShadows || r->mesh.get() != e.staticMesh ||
                           r->mesh->revision() != e.staticRevision))
            staticDirty = true;
        // A hidden entry keeps its old version, so a move made meanwhile is noticed when it can be
        // drawn again.
        if (!e.drawable) continue;
        const uint64_t v = r->transform().version();
        if (v != e.version) {
            // Version 0 stands for an entry not refreshed before. Its first matrix is not a
            // movement, so neither movedFrame nor the static map is touched.
            if (e.version != 0) {
                e.movedFrame = int64_t(frame);
                if (e.inStatic) staticDirty = true;
            }
            e.version = v;
            e.model = r->transform().localToWorldMatrix();
            e.normal = glm::inverseTranspose(glm::mat3(e.model));
        }
        // Bounds follow the mesh too (dynamic meshes are rewritten in place).
        e.bounds = TransformBounds(r->mesh->bounds(), e.model);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] The frame
// ---------------------------------------------------------------------------
void Renderer::Render() {
    // Statistics are cleared before the early returns, so a frame that draws nothing does not
    // report the numbers of the last one.
    Impl& m = *impl_;
    stats_ = {};
    if (!m.EnsureGl()) return;
    FlushDeletes();

    std::vector<Camera*> cams;
    for (Camera* c : m.cameras)
        if (c->enabled) cams.push_back(c);
    // Lower depth draws first, so higher cameras end up on top. The sort is stable, leaving
    // cameras of equal depth in the order they registered.
    std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (cams.empty()) {
        // Nothing looks at the scene: show black rather than last frame's leftovers.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width_, height_);
        glClearColor(0, 0, 0, 1);
        // glClear obeys the depth mask, so depth writes must be on for the depth buffer to be
        // cleared.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // Advances only when some camera is enabled, and before RefreshEntries, which stamps moved
    // entries with it.
    m.frame++;
    const int programsBefore = m.programsBuilt;
    m.RefreshEntries();
    m.WarmPrograms();

    // Turns a camera's relative rectangle into pixels and fills in its matrices. It returns false
    // for an empty view and then leaves the matrices unset, so such a view must not be drawn.
    auto viewOf = [&](const Camera& c, ViewInfo& v) {
        const float x0 = std::clamp(c.rect.x, 0.0f, 1.0f), y0 = std::clamp(c.rect.y, 0.0f, 1.0f);
        const float x1 = std::clamp(c.rect.x + c.rect.width, 0.0f, 1.0f);
        const float y1 = std::clamp(c.rect.y + c.rect.height, 0.0f, 1.0f);
        v.x = int(std::lround(x0 * float(width_)));
        v.y = int(std::lround(y0 * float(height_)));
        // Edges are rounded, not sizes, so neighbouring views meet without gap or overlap. On a
        // width of 101 two halves share the edge 50.5, rounded to 51, and become 51 and 50 pixels
        // wide.
        v.w = int(std::lround(x1 * float(width_))) - v.x;
        v.h = int(std::lround(y1 * float(height_))) - v.y;
        if (v.w <= 0 || v.h <= 0) return false;
        v.view = c.viewMatrix();
        v.proj = c.projectionMatrix(float(v.w) / float(v.h));
        v.viewProj = v.proj * v.view;
        v.position = c.transform().position();
        v.forward = glm::normalize(c.transform().forward());
        return true;
    };

    // The shadow map follows the camera that covers most of the screen; smaller views
    // (the minimap) reuse it.
    Camera* main = nullptr;
    int mainArea = -1;
    // Both arrays run parallel to the sorted cams and share its indices.
    std::vector<ViewInfo> views(cams.size());
    std::vector<bool> visible(cams.size());
    for (size_t i = 0; i < cams.size(); ++i) {
        visible[i] = viewOf(*cams[i], views[i]);
        const int area = visible[i] ? views[i].w * views[i].h : -1;
        // The comparison is strict, so of equally large views the one drawn first decides the
        // shadows.
        if (visible[i] && area > mainArea) {
            mainArea = area;
            main = cams[i];
        }
    }
    // Reset every frame, so that with shadows turned off or no visible camera the passes do not
    // take last frame's map for a current one.
    m.shadowsReady = false;
    if (main && settings.shadowDistance > 0 && settings.shadowStrength > 0) {
        const size_t i = size_t(std::find(cams.begin(), cams.end(), main) - cams.begin());
        m.shadowsReady = m.RenderShadowMap(*main, float(views[i].w) / float(views[i].h), settings, stats_);
    }
    for (size_t i = 0; i < cams.size(); ++i) {
        if (!visible[i]) continue;
        m.DrawCamera(*cams[i], views[i], settings, stats_, *this);
        stats_.cameras++;
    }

    stats_.programsCompiled = m.programsBuilt - programsBefore;
    // Leaves the whole target as the viewport and the scissor off, so that later drawing is not
    // confined to the last camera's rectangle.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width_, height_);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------
// [SECTION] Asset housekeeping
// ---------------------------------------------------------------------------
int Renderer::FreeUnreferencedAssets() {
    // Gathers what registered components refer to, then releases every uploaded mesh and texture
    // outside those sets. Disabled components count as well, since the lists are not filtered.
    // Returns how many were released.
    std::unordered_set<const Mesh*> meshes;
    std::unordered_set<const Texture*> textures;
    auto useMaterial = [&](const Material* m) {
        if (!m) return;
        if (m->mainTexture) textures.insert(m->mainTexture.get());
    };
    for (const Entry& e : impl_->entries) {
        if (e.r->mesh) meshes.insert(e.r->mesh.get());
        // Every detail level is kept, because which one is drawn changes with distance.
        for (const MeshLod& lod : e.r->lods)
            if (lod.mesh) meshes.insert(lod.mesh.get());
        for (auto& m : e.r->materials) useMaterial(m.get());
    }
    for (const TextMesh* t : impl_->texts)
        if (t->font) textures.insert(t->font->atlas().get());
    // The fallback font's atlas is held only while some text is registered.
    if (impl_->font && !impl_->texts.empty()) textures.insert(impl_->font->atlas().get());

    int released = 0;
    for (Mesh* m : Gpu().meshes)
        if (m->uploaded() && !meshes.count(m)) {
            MeshAccess::Release(*m);
            ++released;
        }
    for (Texture* t : Gpu().textures)
        if (t->uploaded() && !textures.count(t)) {
            TextureAccess::Release(*t);
            ++released;
        }
    // Render flushes deletions as well; doing it here means the memory need not wait for the next
    // frame.
    FlushDeletes();
    return released;
}

}  // namespace eng
