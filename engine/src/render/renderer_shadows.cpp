// The shadow maps: the scenery's, redrawn only when its light box moves on or what it
// holds changes, and the moving casters', drawn every frame into a smaller map fitted
// round them.
#include <algorithm>
#include <cmath>

#include "renderer_impl.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Shadow map
// ---------------------------------------------------------------------------
void Renderer::Impl::DrawCasters(const Mat4& lightVP, const Frustum& frustum, const Frustum& lightBox,
                                 const Camera& cam, const Vec3& camPos, float lodScale, bool staticPass,
                                 RenderStats& stats) {
    // Objects that have stood still this long count as scenery.
    constexpr int64_t kStillFrames = 30;
    const float viewScale = LodScale(cam, 1.0f);  // a wider view makes things look smaller
    DepthProgram* current = nullptr;
    size_t sinceFlush = 0;
    for (Entry& e : entries) {
        if (staticPass) e.inStatic = false;
        if (!e.drawable || !e.r->castShadows || e.r->mesh->dynamic()) continue;
        const bool still = e.movedFrame < 0 || int64_t(frame) - e.movedFrame >= kStillFrames;
        if (!staticPass && e.inStatic) continue;
        if (staticPass && !still) continue;
        if (!(cam.cullingMask & (1u << (e.r->object().layer & 31)))) continue;
        if (!frustum.Intersects(e.bounds)) continue;
        if (!staticPass && !lightBox.Intersects(e.bounds)) continue;
        // The moving casters' map is drawn every frame: a caster that looks small from the
        // camera (a wheel beyond a few dozen metres) throws a shadow of a few pixels, mostly
        // inside its car's, and is left out.
        if (!staticPass &&
            glm::length(e.bounds.extents()) < kSmallCasterAngle * DistanceToBounds(camPos, e.bounds) * viewScale)
            continue;
        Mesh* chosen = SelectMesh(*e.r, e.bounds, camPos, lodScale);
        if (!chosen) continue;
        Mesh& mesh = *chosen;
        if (!MeshAccess::Prepare(mesh)) continue;
        if (staticPass) {
            e.inStatic = true;
            e.staticMesh = e.r->mesh.get();
            e.staticRevision = e.r->mesh->revision();
        }
        const Mat4 mvp = lightVP * e.model;
        glBindVertexArray(MeshAccess::vao(mesh));
        const bool wide = MeshAccess::wideIndices(mesh);
        // Plain opaque submeshes lie one after another in the index buffer and need no
        // state of their own in a depth pass: each run of them is one draw.
        size_t runFirst = 0, runCount = 0;
        auto flushRun = [&] {
            if (!runCount) return;
            if (current != &depth) {
                glUseProgram(depth.id);
                current = &depth;
            }
            glUniformMatrix4fv(depth.uLightMVP, 1, GL_FALSE, &mvp[0][0]);
            glDrawElements(GL_TRIANGLES, GLsizei(runCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(runFirst * (wide ? 4u : 2u)));
            stats.shadowDrawCalls++;
            stats.shadowTriangles += runCount / 3;
            sinceFlush += runCount / 3;
            runCount = 0;
            if (sinceFlush >= kFlushTriangles) {
                glFlush();
                sinceFlush = 0;
            }
        };
        for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
            const size_t indices = mesh.indexCount(sm);
            if (!indices) continue;
            const Material* mat = e.r->materials.empty()
                                      ? defaultMaterial.get()
                                      : e.r->materials[size_t(std::min<int>(sm, int(e.r->materials.size()) - 1))].get();
            if (!mat) mat = defaultMaterial.get();
            if (mat->blend == BlendMode::Transparent || mat->blend == BlendMode::Additive) {
                flushRun();
                continue;
            }
            const bool cutout = mat->blend == BlendMode::Cutout && mat->mainTexture;
            const size_t first = MeshAccess::firstIndex(mesh, sm);
            if (!cutout && !mat->doubleSided) {
                if (runCount && runFirst + runCount != first) flushRun();
                if (!runCount) runFirst = first;
                runCount += indices;
                continue;
            }
            flushRun();
            DepthProgram* p = cutout ? &depthCutout : &depth;
            if (p != current) {
                glUseProgram(p->id);
                current = p;
            }
            glUniformMatrix4fv(p->uLightMVP, 1, GL_FALSE, &mvp[0][0]);
            if (cutout) {
                const Vec2 sc = mat->GetTextureScale("_MainTex");
                const Vec2 of = mat->GetTextureOffset("_MainTex");
                glUniform4f(p->uTexST, sc.x, sc.y, of.x, of.y);
                glUniform1f(p->uCutoff, mat->alphaCutoff);
                glUniform1f(p->uAlpha, mat->color.a);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, mat->mainTexture->glTexture());
            }
            if (mat->doubleSided) glDisable(GL_CULL_FACE);
            glDrawElements(GL_TRIANGLES, GLsizei(indices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(first * (wide ? 4u : 2u)));
            if (mat->doubleSided) glEnable(GL_CULL_FACE);
            stats.shadowDrawCalls++;
            stats.shadowTriangles += indices / 3;
            sinceFlush += indices / 3;
            if (sinceFlush >= kFlushTriangles) {
                glFlush();
                sinceFlush = 0;
            }
        }
        flushRun();
    }
}

// The moving casters' map: fitted round whatever casts a shadow outside the scenery's map,
// inside that map's light box (`lightBox`), and drawn every frame.
void Renderer::Impl::DrawMovingCasters(const Frustum& lightBox, const Camera& cam, const Vec3& camPos, float lodScale,
                                       RenderStats& stats) {
    const Frustum& frustum = lightBox;
    // The moving casters' extent in the static map's clip space (x, y in -1..1).
    Vec2 lo(1e9f), hi(-1e9f);
    for (const Entry& e : entries) {
        if (e.inStatic || !e.drawable || !e.r->castShadows || e.r->mesh->dynamic()) continue;
        if (!frustum.Intersects(e.bounds)) continue;
        const Mesh::Bounds b = TransformBounds(e.bounds, staticVP);
        lo = glm::min(lo, Vec2(b.min));
        hi = glm::max(hi, Vec2(b.max));
    }
    dynamicReady = false;
    if (lo.x < hi.x) {
        lo = glm::max(lo, Vec2(-1.0f));
        hi = glm::min(hi, Vec2(1.0f));
        // A power-of-two share of the static box, placed on its own texel grid, so the
        // moving shadows keep their texels while their casters move.
        const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
        float size = 2.0f;
        while (size * 0.5f > extent * 1.05f + 8.0f * 2.0f / float(dynamicSize) && size > 1.0f / 64) size *= 0.5f;
        const float texel = size / float(dynamicSize);
        const Vec2 mid = (lo + hi) * 0.5f;
        const Vec2 origin = glm::floor((mid - Vec2(size * 0.5f)) / texel) * texel;
        // Clip space of the static map -> clip space of the dynamic one.
        const Vec2 scale(2.0f / size);
        const Vec2 offset = -origin * scale - Vec2(1.0f);
        Mat4 toDynamic(1.0f);
        toDynamic[0][0] = scale.x;
        toDynamic[1][1] = scale.y;
        toDynamic[3] = Vec4(offset, 0, 1);
        const Mat4 dynamicVP = toDynamic * staticVP;
        glBindFramebuffer(GL_FRAMEBUFFER, dynamicFbo);
        glViewport(0, 0, dynamicSize, dynamicSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        const size_t before = stats.shadowTriangles;
        // Moving casters are drawn again every frame, and a car's shadow keeps its outline
        // with a coarser mesh: their detail switches at a quarter of the distances.
        DrawCasters(dynamicVP, Frustum(dynamicVP), frustum, cam, camPos, 4.0f * lodScale, false, stats);
        dynamicReady = stats.shadowTriangles > before;
        // In texture coordinates: uv' = uv * scale + (0.5 - 0.5 * scale + offset / 2).
        dynamicST = Vec4(scale, Vec2(0.5f) - 0.5f * scale + 0.5f * offset);
    }
}

bool Renderer::Impl::RenderShadowMap(const Camera& cam, float aspect, const RenderSettings& s, RenderStats& stats) {
    if (entries.empty() || !EnsureShadowTargets()) return false;
    const float reach = std::min(s.shadowDistance, cam.farClipPlane);
    if (reach <= cam.nearClipPlane) return false;

    // Bounding sphere of the camera's view between the near plane and the shadow reach.
    const Transform& ct = cam.transform();
    const Vec3 camPos = ct.position();
    const Quat camRot = ct.rotation();
    Vec3 corners[8];
    int n = 0;
    for (float z : {cam.nearClipPlane, reach}) {
        const float hh = cam.orthographic ? cam.orthographicSize : z * std::tan(glm::radians(cam.fieldOfView) * 0.5f);
        const float hw = hh * aspect;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) corners[n++] = camPos + camRot * Vec3(sx * hw, sy * hh, z);
    }
    Vec3 centre(0.0f);
    for (const Vec3& c : corners) centre += c;
    centre /= 8.0f;
    float radius = 0;
    for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    // In steps of 8 m, so a field of view widening with speed does not redraw the map.
    radius = std::ceil(radius / 8.0f) * 8.0f;

    Vec3 f = s.sunDirection;
    if (glm::length(f) < 1e-6f) f = Vec3(0, -1, 0);
    f = glm::normalize(f);
    const Vec3 up = std::abs(f.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Vec3 right = glm::normalize(glm::cross(up, f));
    const Vec3 u = glm::cross(f, right);
    const glm::mat3 rot(right, u, f);

    // The light box is larger than the view's sphere by a margin and stays where it is
    // while it still holds the sphere: the scenery's map is redrawn when the camera has
    // moved about that margin, not once a frame, and not when the view widens with speed
    // unless the box no longer holds it (or has grown a good deal larger than needed, which
    // costs detail). A redraw costs its frame a few milliseconds on the software renderer.
    const float margin = std::max(16.0f, std::ceil(0.25f * radius / 8.0f) * 8.0f);
    const Vec3 sphere = glm::transpose(rot) * centre;  // in the light's axes
    bool keep = staticValid && !staticDirty && f == staticDir && staticHalf <= 1.3f * (radius + margin);
    if (keep) {
        const Vec3 off = glm::abs(sphere - glm::transpose(rot) * staticCentre) + Vec3(radius);
        keep = off.x <= staticHalf && off.y <= staticHalf && off.z <= staticHalf;
    }
    const float half = keep ? staticHalf : radius + margin;
    // A new box is centred on the sphere, on the map's texel grid.
    const float texel = 2.0f * half / float(shadowSize);
    const Vec3 boxCentre = keep ? staticCentre : rot * (glm::round(sphere / texel) * texel);

    const float lodScale = 2.0f * LodScale(cam, s.lodBias);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The constant part in steps of the 16-bit map: 3/256 of one is the same few tenths of
    // a millimetre the shadows were tuned with (three steps of a 24-bit map); more moves
    // the shadows' edges where they meet their casters.
    glPolygonOffset(1.5f, 3.0f / 256.0f);

    if (!keep) {
        // Casters behind the box (towards the sun) still throw shadows into it.
        const float behind = half + 250.0f;
        const Vec3 eye = boxCentre - f * behind;
        Mat4 lightWorld(rot);
        lightWorld[3] = Vec4(eye, 1.0f);
        const Mat4 view = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(lightWorld);
        staticVP = glm::ortho(-half, half, -half, half, 0.0f, behind + half) * view;
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        const Frustum box(staticVP);
        DrawCasters(staticVP, box, box, cam, camPos, lodScale, true, stats);
        staticValid = true;
        staticDirty = false;
        staticCentre = boxCentre;
        staticHalf = half;
        staticDir = f;
        stats.shadowMapRedrawn = true;
    }
    const Frustum frustum(staticVP);

    DrawMovingCasters(frustum, cam, camPos, lodScale, stats);
    glDisable(GL_POLYGON_OFFSET_FILL);

    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    shadowMatrix = bias * staticVP;
    normalOffset = 2.0f * half / float(shadowSize) * 1.5f;
    return true;
}

}  // namespace eng
