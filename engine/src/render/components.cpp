// MeshRenderer, Camera and TextMesh: scene components that register with the Renderer
// while their object is active, so the renderer never scans the whole scene.
#include <algorithm>
#include <cmath>

#include "engine/render.h"
#include "view_math.h"

namespace eng {

// ---------------------------------------------------------------------------
// MeshRenderer
// ---------------------------------------------------------------------------
MeshRenderer::MeshRenderer(MeshRendererDef def)
    : mesh(std::move(def.mesh)),
      materials(std::move(def.materials)),
      castShadows(def.castShadows),
      receiveShadows(def.receiveShadows),
      lods(std::move(def.lods)),
      cullDistance(def.cullDistance),
      background(def.background) {}

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat) : mesh(std::move(m)) {
    // A null material leaves the list empty instead of storing a null entry.
    if (mat) materials.push_back(std::move(mat));
}

MeshRenderer::~MeshRenderer() {
    // The renderer was given this raw pointer, so it must be taken back before the object goes
    // away, even if no deactivation came first.
    if (slot_.renderer) slot_.renderer->Unregister(this);
}

void MeshRenderer::OnActivate() {
    // Keeps a second activation from registering twice. Nothing in these methods writes slot_, so
    // they depend on Register and Unregister keeping it current.
    if (slot_.renderer) return;
    // With no Renderer system the component stays unregistered without an error, and a later
    // activation tries again.
    if (auto* r = engine().system<Renderer>()) r->Register(this);
}
void MeshRenderer::OnDeactivate() {
    if (slot_.renderer) slot_.renderer->Unregister(this);
}
void MeshRenderer::OnRemove() { OnDeactivate(); }

Mesh::Bounds MeshRenderer::worldBounds() const {
    // Without a mesh the result is a default Bounds, not one placed at the object's position.
    if (!mesh) return {};
    return detail::TransformBounds(mesh->bounds(), transform().localToWorldMatrix());
}

// ---------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------
Camera::~Camera() {
    if (slot_.renderer) slot_.renderer->Unregister(this);
}

void Camera::OnActivate() {
    if (slot_.renderer) return;
    if (auto* r = engine().system<Renderer>()) r->Register(this);
}
void Camera::OnDeactivate() {
    if (slot_.renderer) slot_.renderer->Unregister(this);
}
void Camera::OnRemove() { OnDeactivate(); }

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Only position and rotation go in, so scaling the camera's object does not stretch the view.
    return detail::ViewFromPose(t.position(), t.rotation());
}

Mat4 Camera::projectionMatrix(float aspect) const { return detail::Projection(*this, aspect); }

Vec3 Camera::WorldToScreenPoint(const Vec3& world, int w, int h) const {
    // The aspect is that of the camera's own rect, not the whole screen: half the width of
    // 1280x720 gives 640/720, about 0.89. The max avoids dividing by zero when the height is zero.
    const float aspect = (rect.width * float(w)) / std::max(1.0f, rect.height * float(h));
    const Vec4 clip = projectionMatrix(aspect) * viewMatrix() * Vec4(world, 1.0f);
    const Vec3 local = transform().InverseTransformPoint(world);
    const float wDiv = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    const Vec2 ndc = Vec2(clip.x, clip.y) / wDiv;
    // Maps -1..1 to 0..1, then into the rect, then to pixels: ndc.x 0 in a rect with x 0.5 and
    // width 0.5 on a 1280 screen gives 0.75 * 1280 = 960. py is not flipped, so it grows in the
    // same direction as ndc.y.
    const float px = (rect.x + (ndc.x * 0.5f + 0.5f) * rect.width) * float(w);
    const float py = (rect.y + (ndc.y * 0.5f + 0.5f) * rect.height) * float(h);
    // z is the distance along the camera's own z axis, not a depth-buffer value. Multiplying by
    // the scale undoes the division in the inverse transform: at scale 2, a point 10 units along
    // has local.z 5 and returns 10.
    return Vec3(px, py, local.z * transform().lossyScale().z);
}

// ---------------------------------------------------------------------------
// TextMesh
// ---------------------------------------------------------------------------
TextMesh::~TextMesh() {
    if (slot_.renderer) slot_.renderer->Unregister(this);
}

void TextMesh::OnActivate() {
    if (slot_.renderer) return;
    if (auto* r = engine().system<Renderer>()) r->Register(this);
}
void TextMesh::OnDeactivate() {
    if (slot_.renderer) slot_.renderer->Unregister(this);
}
// Removal shares the deactivation path, whose slot test makes it harmless for text that was never
// registered.
void TextMesh::OnRemove() { OnDeactivate(); }

}  // namespace eng
