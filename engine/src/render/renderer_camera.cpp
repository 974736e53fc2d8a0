// One camera's pass: what it sees is collected into opaque and transparent draw items
// (dynamic meshes batched, 3D text laid out), sorted, and drawn: opaque front to back,
// the sky into what is left, then transparent surfaces back to front.
#include <algorithm>
#include <glm/gtc/matrix_inverse.hpp>
#include <limits>

#include "renderer_impl.h"
#include "text_layout.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Camera passes
// ---------------------------------------------------------------------------
void Renderer::Impl::SetViewUniforms(SurfaceProgram& p, const ViewInfo& v, const RenderSettings& s) {
    // Marks the program as set up for this pass. DrawItemNow compares the stamp and comes here
    // only when it differs, so each program gets these values once per camera. The program must
    // already be in use, as glUniform writes to the current one.
    p.viewStamp = viewCounter;
    glUniformMatrix4fv(p.uViewProj, 1, GL_FALSE, &v.viewProj[0][0]);
    glUniform3fv(p.uCameraPos, 1, &v.position[0]);
    glUniform3fv(p.uCameraForward, 1, &v.forward[0]);
    // The shader wants the direction towards the sun, the reverse of the way its light travels. A
    // zero vector cannot be normalised, so it is replaced by straight up.
    Vec3 toSun = -s.sunDirection;
    toSun = glm::length(toSun) > 1e-6f ? glm::normalize(toSun) : Vec3(0, 1, 0);
    glUniform3fv(p.uSunDir, 1, &toSun[0]);
    const Vec3 sun = Rgb(s.sunColor) * s.sunIntensity;
    glUniform3fv(p.uSunColor, 1, &sun[0]);
    glUniform3f(p.uAmbientSky, s.ambientSky.r, s.ambientSky.g, s.ambientSky.b);
    glUniform3f(p.uAmbientGround, s.ambientGround.r, s.ambientGround.g, s.ambientGround.b);
    // A location of -1 means the program has no such uniform, and this one stands for the whole
    // shadow group.
    if (p.uShadowMatrix >= 0) {
        glUniformMatrix4fv(p.uShadowMatrix, 1, GL_FALSE, &shadowMatrix[0][0]);
        glUniform1f(p.uNormalOffset, normalOffset);
        // Without moving casters this frame, every lookup lands outside their map: lit.
        const Vec4 st = dynamicReady ? dynamicST : Vec4(1, 1, 4, 4);
        glUniform4fv(p.uDynamicST, 1, &st[0]);
        // Shadows fade out over 5 percent of their distance, but over at least 0.5: a distance of
        // 100 gives 5, a distance of 4 would give 0.2 and is raised. The shader receives the
        // reciprocal.
        const float fadeLength = std::max(0.05f * s.shadowDistance, 0.5f);
        glUniform3f(p.uShadowParams, std::clamp(s.shadowStrength, 0.0f, 1.0f), s.shadowDistance, 1.0f / fadeLength);
    }
    glUniform3f(p.uSkyZenith, s.skyZenith.r, s.skyZenith.g, s.skyZenith.b);
    glUniform3f(p.uSkyHorizon, s.skyHorizon.r, s.skyHorizon.g, s.skyHorizon.b);
    glUniform3f(p.uFogColor, s.fogColor.r, s.fogColor.g, s.fogColor.b);
    // Real values lie between 0 and 1, so -1 matches none and forces the fog parameters to be
    // sent.
    p.fogMax = -1;  // set with the first draw's material
}

void Renderer::Impl::DrawItemNow(const DrawItem& it, const ViewInfo& v, const RenderSettings& s,
                                 SurfaceProgram*& current, GLuint& boundTex) {
    // An item whose program is not available is skipped, and the rest of the pass goes on.
    SurfaceProgram* p = Program(it.features);
    if (!p) return;
    // current and boundTex remember what is bound across the items of a pass. Code that binds
    // another program in between must reset current, as DrawSky does.
    if (p != current) {
        glUseProgram(p->id);
        current = p;
    }
    if (p->viewStamp != viewCounter) SetViewUniforms(*p, v, s);

    // A mesh uses its entry's matrix and a text its own. Batches have neither, because
    // StreamBatches has already moved their vertices to world space.
    const Mat4& model = it.entry ? it.entry->model : it.streamModel ? *it.streamModel : kIdentity;
    glUniformMatrix4fv(p->uModel, 1, GL_FALSE, &model[0][0]);
    if (p->uNormalMatrix >= 0) {
        const glm::mat3 nm = it.entry ? it.entry->normal : glm::inverseTranspose(glm::mat3(model));
        glUniformMatrix3fv(p->uNormalMatrix, 1, GL_FALSE, &nm[0][0]);
    }
    const Material& m = *it.material;
    // A text's colour travels in the item, since its material is made by CollectTexts without one.
    const Color color = it.text ? it.textColor : m.color;
    glUniform4fv(p->uColor, 1, &color[0]);
    if (it.features & kTextured) {
        const Vec2 sc = it.text ? Vec2(1) : m.GetTextureScale("_MainTex");
        const Vec2 of = it.text ? Vec2(0) : m.GetTextureOffset("_MainTex");
        glUniform4f(p->uTexST, sc.x, sc.y, of.x, of.y);
        const GLuint tex = m.mainTexture->glTexture();
        if (tex != boundTex) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex);
            boundTex = tex;
        }
    }
    if (it.features & kCutout) glUniform1f(p->uCutoff, m.alphaCutoff);
    // Fog, emission and the highlight are always in the program; a material without them
    // gives zeros, which leave the colour exactly as it is.
    const float fogMax = m.fog && s.fog ? std::clamp(s.fogMax, 0.0f, 1.0f) : 0.0f;
    // The start and end of the fog are the same for the whole pass, so the strength alone tells
    // whether the parameters must be sent again.
    if (fogMax != p->fogMax) {
        // Keeps the division below valid when fogEnd equals fogStart or lies before it.
        const float range = std::max(s.fogEnd - s.fogStart, 1e-3f);
        glUniform3f(p->uFogParams, s.fogStart, 1.0f / range, fogMax);
        p->fogMax = fogMax;
    }
    if (p->uEmission >= 0) {
        const float intensity = m.GetFloat("_Intensity");
        const Vec3 e = intensity != 0 ? Rgb(m.emissionColor) * intensity : Vec3(0.0f);
        glUniform3fv(p->uEmission, 1, &e[0]);
    }
    if (it.features & kSpecular) {
        const bool shiny = !it.text && (m.specular > 0 || m.reflectivity > 0);
        const float g = std::clamp(m.glossiness, 0.0f, 1.0f);
        // The exponent grows with the square of the glossiness: 0 gives 4, 0.5 gives 66.5 and 1
        // gives 254. Items that do not shine send zero strengths, so the last item's highlight
        // does not carry over.
        glUniform3f(p->uSpecParams, shiny ? m.specular : 0.0f, 4.0f + g * g * 250.0f,
                    shiny ? std::clamp(m.reflectivity, 0.0f, 1.0f) : 0.0f);
    }

    // Texts can be read from behind as well, so they are drawn without culling like double-sided
    // materials.
    const bool twoSided = m.doubleSided || it.text;
    if (twoSided) glDisable(GL_CULL_FACE);
    if (it.mesh) {
        const size_t indices = it.mesh->indexCount(it.submesh);
        const bool wide = MeshAccess::wideIndices(*it.mesh);
        // glDrawElements takes a byte offset into the index buffer, so the index position is
        // multiplied by the index size: position 300 is byte 600 with 16-bit indices and byte 1200
        // with 32-bit ones.
        const uintptr_t first = MeshAccess::firstIndex(*it.mesh, it.submesh) * (wide ? 4u : 2u);
        glBindVertexArray(MeshAccess::vao(*it.mesh));
        const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // A negative rangeFirst means the whole submesh in one call. Otherwise the item owns a
        // stretch of ranges, whose positions count from the start of the submesh.
        if (it.rangeFirst < 0) {
            glDrawElements(GL_TRIANGLES, GLsizei(indices), type, reinterpret_cast<void*>(first));
        } else {
            for (int k = it.rangeFirst; k < it.rangeFirst + it.rangeCount; ++k) {
                const auto& [from, count] = ranges[size_t(k)];
                glDrawElements(GL_TRIANGLES, GLsizei(count), type,
                               reinterpret_cast<void*>(first + uintptr_t(from) * (wide ? 4u : 2u)));
            }
        }
    } else {
        glBindVertexArray(streamVao);
        glDrawArrays(GL_TRIANGLES, it.streamFirst, it.streamCount);
    }
    // Culling is on between items; DrawOpaque enables it and every later step puts it back.
    if (twoSided) glEnable(GL_CULL_FACE);
}

// A mesh with more submeshes than materials repeats the last one: with 2 materials, submesh 3 uses
// material 1. An empty list or a null material gives the default, so callers always have something
// to draw with.
const Material* Renderer::Impl::MaterialOf(const MeshRenderer& r, int sm) const {
    if (r.materials.empty()) return defaultMaterial.get();
    const Material* m = r.materials[size_t(std::min<int>(sm, int(r.materials.size()) - 1))].get();
    return m ? m : defaultMaterial.get();
}

// Sorts an item into the opaque or the transparent list and gives it its distance from the camera.
// Transparent items measure to the centre of their bounds, opaque ones to the bounds themselves.
// Texts count as transparent whatever their material says.
void Renderer::Impl::Push(CameraPass& pass, DrawItem&& item, const Mesh::Bounds& b) {
    const BlendMode blend = item.material->blend;
    if (blend == BlendMode::Transparent || blend == BlendMode::Additive || item.text) {
        item.sortKey = glm::length(b.center() - pass.v.position);
        transparent.push_back(std::move(item));
    } else {
        item.sortKey = DistanceToBounds(pass.v.position, b);
        opaque.push_back(std::move(item));
    }
}

// What the camera sees of the registered meshes: static ones become draw items, dynamic
// ones join a batch.
void Renderer::Impl::CollectMeshes(CameraPass& pass) {
    const Camera& cam = pass.cam;
    const ViewInfo& v = pass.v;
    RenderStats& stats = pass.stats;
    // The same for every object, so it is worked out once per camera.
    const float lodScale = LodScale(cam, pass.s.lodBias);
    for (const Entry& e : entries) {
        if (!e.drawable) continue;
        const MeshRenderer& r = *e.r;
        // The layer is cut to 0 to 31 to keep the shift within the width of the mask.
        if (!(cam.cullingMask & (1u << (r.object().layer & 31)))) continue;
        // SelectMesh may also return null, and the object then counts as culled just like one
        // outside the frustum.
        Mesh* chosen = pass.frustum.Intersects(e.bounds) ? SelectMesh(r, e.bounds, v.position, lodScale) : nullptr;
        if (!chosen) {
            stats.culled++;
            continue;
        }
        Mesh& mesh = *chosen;
        if (mesh.dynamic()) {
            AddToBatches(pass, e, mesh);
            continue;
        }
        // A mesh that cannot be made ready for drawing is passed over for this camera without
        // being counted as culled.
        if (!MeshAccess::Prepare(mesh)) continue;
        CollectMeshItems(pass, e, mesh);
    }
}

// Dynamic meshes collected per (material, shadow receiving), drawn as one batch each.
void Renderer::Impl::AddToBatches(CameraPass& pass, const Entry& e, const Mesh& mesh) {
    const MeshRenderer& r = *e.r;
    for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
        if (!mesh.indexCount(sm)) continue;
        const Material* mat = MaterialOf(r, sm);
        // The submesh number is part of the key too, because StreamBatches reads one submesh
        // number for all members of a batch.
        auto it = std::find_if(pass.batches.begin(), pass.batches.end(), [&](const Batch& b) {
            return b.material == mat && b.receive == r.receiveShadows && b.submesh == sm;
        });
        if (it == pass.batches.end()) {
            pass.batches.push_back(Batch{mat, r.receiveShadows, {}, sm});
            // Adding a batch can move the vector's storage, so the iterator is taken afresh.
            it = pass.batches.end() - 1;
        }
        // Members point into entries, which must not grow or shrink until StreamBatches has used
        // them.
        it->members.push_back(&e);
    }
}

// A static mesh's submeshes as draw items: a large mesh only with its runs in view, each
// with the shader features its distance needs.
void Renderer::Impl::CollectMeshItems(CameraPass& pass, const Entry& e, Mesh& mesh) {
    const MeshRenderer& r = *e.r;
    const ViewInfo& v = pass.v;
    const RenderSettings& s = pass.s;
    RenderStats& stats = pass.stats;
    const Frustum& frustum = pass.frustum;
    const MeshAccess::RunList* runs = MeshAccess::Runs(mesh);
    for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
        if (!mesh.indexCount(sm)) continue;
        DrawItem item;
        item.entry = &e;
        item.mesh = &mesh;
        item.submesh = sm;
        item.triangles = mesh.indexCount(sm) / 3;
        // Without runs for this submesh the item keeps its default range and is drawn whole.
        if (runs && !(*runs)[size_t(sm)].empty()) {
            // The runs in view, neighbours merged into one draw.
            const auto& list = (*runs)[size_t(sm)];
            const uint32_t total = uint32_t(mesh.indexCount(sm));
            // The item stores a position in ranges and not a pointer, since the vector goes on
            // growing and may move.
            item.rangeFirst = int(ranges.size());
            item.triangles = 0;
            for (size_t k = 0; k < list.size(); ++k) {
                const Mesh::Bounds world = TransformBounds(list[k].second, e.model);
                if (!frustum.Intersects(world)) continue;
                const uint32_t first = list[k].first;
                // A run stores only its start; it ends where the next begins, and the last one at
                // the end of the submesh.
                const uint32_t end = k + 1 < list.size() ? list[k + 1].first : total;
                // With runs starting at 0, 300 and 600 of 900 indices, the first two in view make
                // one range of 600, while the first and last alone stay two. The size test keeps a
                // run from being joined to a range of the previous item.
                if (int(ranges.size()) > item.rangeFirst && ranges.back().first + ranges.back().second == first)
                    ranges.back().second += end - first;
                else ranges.emplace_back(first, end - first);
                item.triangles += (end - first) / 3;
            }
            item.rangeCount = int(ranges.size()) - item.rangeFirst;
            // The object's bounds touched the view but none of the runs did, so this submesh adds
            // nothing.
            if (item.rangeCount == 0) continue;
        }
        item.material = MaterialOf(r, sm);
        item.receiveShadows = r.receiveShadows;
        item.features = FeaturesFor(*item.material, r.receiveShadows);
        // An object wholly beyond the shadow distance is drawn without the shadow lookups,
        // one wholly short of the fog (or out of it) without fog where that has a program.
        const Vec2 depth = DepthRange(e.bounds, v.position, v.forward);
        if (depth.x > s.shadowDistance) item.features &= ~uint32_t(kShadows);
        if (depth.y < s.fogStart || !(item.material->fog && s.fog))
            item.features = ProgramFeatures(item.features | kNoFog);
        stats.triangles += item.triangles;
        Push(pass, std::move(item), e.bounds);
        // Push may have put the item in the transparent list, so the entry is checked before the
        // key is changed. The largest key sorts a background last among the opaque items, where
        // whatever stands before it already hides part of it.
        if (r.background && !opaque.empty() && opaque.back().entry == &e)
            opaque.back().sortKey = std::numeric_limits<float>::max();
    }
}

// Each batch's triangles, moved to world space, into the stream buffer as one draw item.
void Renderer::Impl::StreamBatches(CameraPass& pass) {
    // Vertices are written out per index, three to a triangle, because the stream is drawn without
    // an index buffer. In return objects with different matrices fit into a single draw.
    RenderStats& stats = pass.stats;
    for (const Batch& b : pass.batches) {
        DrawItem item;
        item.material = b.material;
        item.features = FeaturesFor(*b.material, b.receive);
        item.streamFirst = int(stream.size());
        // Starts inside out, so the first member's bounds replace both corners.
        Mesh::Bounds all{Vec3(1e30f), Vec3(-1e30f)};
        for (const Entry* e : b.members) {
            const Mesh& mesh = *e->r->mesh;
            const auto& verts = mesh.vertices();
            const auto& normals = mesh.normals();
            const auto& uv = mesh.uv();
            const auto& colors = mesh.colors();
            for (uint32_t i : mesh.triangles(b.submesh)) {
                const Vec3 p = Vec3(e->model * Vec4(verts[i], 1.0f));
                // A mesh without normals is lit as if it faced up, as is a vertex whose normal is
                // too short to normalise.
                const Vec3 nrm = normals.empty() ? Vec3(0, 1, 0) : e->normal * normals[i];
                const float len = glm::length(nrm);
                PackedVertex pv;
                pv.px = p.x;
                pv.py = p.y;
                pv.pz = p.z;
                pv.normal = PackNormal(len > 1e-12f ? nrm / len : Vec3(0, 1, 0));
                pv.u = uv.empty() ? 0.0f : uv[i].x;
                pv.v = uv.empty() ? 0.0f : uv[i].y;
                pv.color = colors.empty() ? 0xffffffffu : PackColor(colors[i]);
                stream.push_back(pv);
            }
            all.min = glm::min(all.min, e->bounds.min);
            all.max = glm::max(all.max, e->bounds.max);
            stats.triangles += mesh.triangles(b.submesh).size() / 3;
            stats.dynamicMeshes++;
        }
        item.streamCount = int(stream.size()) - item.streamFirst;
        // The batch is sorted as one object, by the bounds around all its members. An item without
        // vertices would have no useful bounds and is dropped.
        if (item.streamCount > 0) Push(pass, std::move(item), all);
    }
}

// 3D text: laid out once per change, drawn as glyph quads from the stream.
void Renderer::Impl::CollectTexts(CameraPass& pass, Renderer& self) {
    const Camera& cam = pass.cam;
    RenderStats& stats = pass.stats;
    const Frustum& frustum = pass.frustum;
    std::vector<Mat4>& textModels = pass.textModels;
    std::vector<std::shared_ptr<Material>>& textMaterials = pass.textMaterials;
    // Items keep pointers into textModels, so it must not reallocate while texts are added. Each
    // text adds at most one matrix, which makes this reservation enough.
    textModels.reserve(texts.size());
    const std::shared_ptr<Font>& fallbackFont = self.defaultFont();
    for (TextMesh* t : texts) {
        if (!t->enabled || t->text.empty()) continue;
        if (!(cam.cullingMask & (1u << (t->object().layer & 31)))) continue;
        const Font* font = t->font ? t->font.get() : fallbackFont.get();
        if (!font) continue;
        if (t->laidOutText_ != t->text || t->laidOutFont_ != font || t->laidOutSpacing_ != t->lineSpacing ||
            t->laidOutAnchor_ != t->anchor || t->laidOutAlignment_ != t->alignment) {
            t->quads_ = LayoutText(*font, t->text, t->lineSpacing, t->anchor, t->alignment);
            t->laidOutText_ = t->text;
            t->laidOutFont_ = font;
            t->laidOutSpacing_ = t->lineSpacing;
            t->laidOutAnchor_ = t->anchor;
            t->laidOutAlignment_ = t->alignment;
        }
        if (t->quads_.empty()) continue;
        Mesh::Bounds local{Vec3(1e30f), Vec3(-1e30f)};
        // Each vertex takes four floats, the position x, y and then the texture coordinate u, v,
        // hence the step of 4. Text is flat, at z = 0.
        for (size_t i = 0; i + 3 < t->quads_.size(); i += 4) {
            local.min = glm::min(local.min, Vec3(t->quads_[i], t->quads_[i + 1], 0));
            local.max = glm::max(local.max, Vec3(t->quads_[i], t->quads_[i + 1], 0));
        }
        // The character size is applied as a scale before the object's own transform, so changing
        // it needs no new layout.
        const Mat4 model = t->transform().localToWorldMatrix() * glm::scale(Mat4(1.0f), Vec3(t->characterSize));
        const Mesh::Bounds world = TransformBounds(local, model);
        if (!frustum.Intersects(world)) {
            stats.culled++;
            continue;
        }
        textModels.push_back(model);
        auto mat = std::make_shared<Material>(MaterialDef{
            .name = "text", .mainTexture = font->atlas(), .blend = BlendMode::Transparent, .unlit = true, .fog = true});
        // The item holds a bare pointer to the material; this list keeps it alive until the pass
        // has been drawn.
        textMaterials.push_back(mat);
        DrawItem item;
        item.material = mat.get();
        item.text = true;
        item.textColor = t->color;
        // Texts never receive shadows, so their features are asked for without them.
        item.features = FeaturesFor(*mat, false);
        item.streamModel = &textModels.back();
        item.streamFirst = int(stream.size());
        const uint32_t normal = PackNormal(Vec3(0, 0, -1));
        for (size_t i = 0; i + 3 < t->quads_.size(); i += 4) {
            PackedVertex pv{t->quads_[i], t->quads_[i + 1], 0, normal, t->quads_[i + 2], t->quads_[i + 3], 0xffffffffu};
            // The vertices stay in local space, unlike those of a batch; DrawItemNow applies the
            // matrix through streamModel.
            stream.push_back(pv);
        }
        item.streamCount = int(stream.size()) - item.streamFirst;
        stats.texts++;
        stats.triangles += size_t(item.streamCount / 3);
        Push(pass, std::move(item), world);
    }
}

// Sends the vertices of all batches and texts at once, so it has to run after the last of them is
// collected and before the first draw.
void Renderer::Impl::UploadStream() {
    if (!stream.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
        const size_t bytes = stream.size() * sizeof(PackedVertex);
        // Grows at least twofold, so that a slowly growing scene does not need a larger buffer
        // each frame: from 1000 bytes, a need of 1200 gives 2000 and a need of 2500 gives 2500.
        if (bytes > streamCapacity) streamCapacity = std::max(bytes, streamCapacity * 2);
        // Orphan the old storage so the driver need not wait for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streamCapacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), stream.data());
    }
}

void Renderer::Impl::SortItems() {
    // The depth test settles what is visible among opaque items, so the order of equal keys is
    // left open. Transparent ones blend in drawing order, and the stable sort keeps equal
    // distances from changing places between frames.
    std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.sortKey > b.sortKey; });
}

// The camera's viewport, cleared as the camera asks.
void Renderer::Impl::ClearView(const Camera& cam, const ViewInfo& v, uint32_t framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(v.x, v.y, v.w, v.h);
    // glClear ignores the viewport but obeys the scissor, which keeps one camera from wiping the
    // views of others.
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.w, v.h);
    // The write masks apply to clearing too, so both are opened before the switch.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    switch (cam.clearFlags) {
        case CameraClear::Sky:
            // The sky pass fills every pixel the geometry leaves, so colour needs no clear.
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClear::SolidColor:
            glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        // Keeps the colours of the cameras drawn before, while this camera's objects are not
        // hidden by theirs.
        case CameraClear::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClear::Nothing: break;
    }
}

void Renderer::Impl::DrawOpaque(CameraPass& pass) {
    const ViewInfo& v = pass.v;
    const RenderSettings& s = pass.s;
    RenderStats& stats = pass.stats;
    // Sets the full state without relying on what was there before, since the shadow pass and code
    // outside the renderer use the same context.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Clockwise triangles are the front, the winding the primitive meshes are built with.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    // The two shadow maps stay on units 1 and 2 for the whole pass. Unit 0 is made active again
    // for the material textures.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, dynamicTex);
    glActiveTexture(GL_TEXTURE0);

    size_t sinceFlush = 0;
    for (const DrawItem& it : opaque) {
        DrawItemNow(it, v, s, pass.current, pass.boundTex);
        // An item drawn in ranges costs one call per range.
        stats.drawCalls += it.rangeFirst < 0 ? 1 : it.rangeCount;
        sinceFlush += it.mesh ? it.triangles : size_t(it.streamCount / 3);
        // Hands the work to the driver in portions instead of letting a long list of triangles
        // pile up.
        if (sinceFlush >= kFlushTriangles) {
            glFlush();
            sinceFlush = 0;
        }
    }
}

// The sky fills every pixel the opaque geometry left.
void Renderer::Impl::DrawSky(CameraPass& pass) {
    const ViewInfo& v = pass.v;
    const RenderSettings& s = pass.s;
    glUseProgram(skyProgram);
    // The sky program has replaced the one remembered here, so the next item must bind its own
    // again. The values already set in that program stay valid.
    pass.current = nullptr;
    // The inverse leads from a point on the screen back to world space, which gives the viewing
    // direction of each pixel.
    const Mat4 inv = glm::inverse(v.viewProj);
    glUniformMatrix4fv(skyInvViewProj, 1, GL_FALSE, &inv[0][0]);
    glUniform3f(skyZenith, s.skyZenith.r, s.skyZenith.g, s.skyZenith.b);
    glUniform3f(skyHorizon, s.skyHorizon.r, s.skyHorizon.g, s.skyHorizon.b);
    glUniform3f(skyGround, s.skyGround.r, s.skyGround.g, s.skyGround.b);
    Vec3 toSun = -s.sunDirection;
    toSun = glm::length(toSun) > 1e-6f ? glm::normalize(toSun) : Vec3(0, 1, 0);
    glUniform3fv(skySunDir, 1, &toSun[0]);
    const Vec3 glow = Rgb(s.sunColor) * s.sunGlow;
    glUniform3fv(skySunGlow, 1, &glow[0]);
    // The depth test stays on, so the sky loses to nearer geometry; writing depth is turned off
    // because it is only a backdrop.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // The three vertices carry no attributes, but a core profile still demands a bound vertex
    // array to draw.
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);
    pass.stats.drawCalls++;
}

void Renderer::Impl::DrawTransparent(CameraPass& pass) {
    const ViewInfo& v = pass.v;
    const RenderSettings& s = pass.s;
    RenderStats& stats = pass.stats;
    if (!transparent.empty()) {
        glEnable(GL_BLEND);
        // Transparent surfaces are still tested against the opaque depth but do not write their
        // own, so one does not cut away another drawn after it.
        glDepthMask(GL_FALSE);
        // Nothing in this list blends as Opaque, so the first item always differs and sets the
        // blend function.
        BlendMode currentBlend = BlendMode::Opaque;
        for (const DrawItem& it : transparent) {
            const BlendMode b = it.text ? BlendMode::Transparent : it.material->blend;
            if (b != currentBlend) {
                // Additive leaves the target's alpha as it is. The other mode builds up coverage:
                // 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
                if (b == BlendMode::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                currentBlend = b;
            }
            DrawItemNow(it, v, s, pass.current, pass.boundTex);
            stats.drawCalls += it.rangeFirst < 0 ? 1 : it.rangeCount;
        }
        glDisable(GL_BLEND);
    }
}

void Renderer::Impl::DrawCamera(const Camera& cam, const ViewInfo& v, const RenderSettings& s, RenderStats& stats,
                                Renderer& self) {
    // A new number makes every program's stamp outdated, so each one receives this camera's values
    // at its first use.
    ++viewCounter;
    CameraPass pass{cam, v, s, stats, Frustum(v.viewProj)};
    // The lists are shared by all cameras and emptied here; clearing keeps their memory for the
    // next pass.
    opaque.clear();
    transparent.clear();
    stream.clear();
    ranges.clear();

    // The order is fixed: batches must be gathered before they are streamed, and texts append to
    // the same stream before it is uploaded.
    CollectMeshes(pass);
    StreamBatches(pass);
    CollectTexts(pass, self);
    UploadStream();
    SortItems();

    ClearView(cam, v, self.framebuffer());
    DrawOpaque(pass);
    // The sky goes before the transparent surfaces, which write no depth and would be painted over
    // by it.
    if (cam.clearFlags == CameraClear::Sky) DrawSky(pass);
    DrawTransparent(pass);
    // The sky and the transparent items switch depth writes off; they are put back for whatever
    // draws next.
    glDepthMask(GL_TRUE);
}

}  // namespace eng
