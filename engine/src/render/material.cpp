// Materials: surface parameters plus named float, colour and texture properties the
// game sets by name ("_Intensity", "_MainTex").
#include "gpu.h"

namespace eng {

namespace {
// Holds surface parameters and lets the game read and set them by name. "_MainTex", "_Color" and
// "_EmissionColor" lead to dedicated members; other names go to lists of floats, colours and
// texture slots that are searched in order, where a setter overwrites the first match or appends.
// Getters add no entries and return a default for an unknown name.
constexpr std::string_view kMainTex = "_MainTex";
}

std::shared_ptr<Material> Material::Create(MaterialDef def) { return std::make_shared<Material>(std::move(def)); }

// The floats are taken over as given. Should a name occur twice, getter and setter both use the
// first entry.
Material::Material(MaterialDef def)
    : name(std::move(def.name)),
      color(def.color),
      mainTexture(std::move(def.mainTexture)),
      blend(def.blend),
      alphaCutoff(def.alphaCutoff),
      unlit(def.unlit),
      doubleSided(def.doubleSided),
      fog(def.fog),
      specular(def.specular),
      glossiness(def.glossiness),
      reflectivity(def.reflectivity),
      emissionColor(def.emissionColor),
      mainOffset_(def.mainTextureOffset),
      mainScale_(def.mainTextureScale),
      floats_(std::move(def.floats)) {}

void Material::SetFloat(std::string_view property, float value) {
    for (auto& [k, v] : floats_)
        if (k == property) {
            v = value;
            return;
        }
    floats_.emplace_back(std::string(property), value);
}

float Material::GetFloat(std::string_view property) const {
    for (auto& [k, v] : floats_)
        if (k == property) return v;
    // An unset property reads like one set to 0; HasFloat tells them apart.
    return 0;
}

bool Material::HasFloat(std::string_view property) const {
    for (auto& [k, v] : floats_)
        if (k == property) return true;
    return false;
}

// With create set the result is never null, which lets the setters dereference it directly. They
// use the pointer at once, since a later append may move the slots.
Material::TextureSlot* Material::FindSlot(std::string_view property, bool create) {
    for (auto& s : slots_)
        if (s.name == property) return &s;
    if (!create) return nullptr;
    // Offset 0 and scale 1 equal what the getters return for a missing slot, so creating one
    // changes no reading.
    slots_.push_back(TextureSlot{std::string(property), nullptr, {0, 0}, {1, 1}});
    return &slots_.back();
}

const Material::TextureSlot* Material::FindSlot(std::string_view property) const {
    for (auto& s : slots_)
        if (s.name == property) return &s;
    return nullptr;
}

// Setting null keeps the slot, with its offset and scale.
void Material::SetTexture(std::string_view property, std::shared_ptr<Texture> texture) {
    if (property == kMainTex) mainTexture = std::move(texture);
    else FindSlot(property, true)->texture = std::move(texture);
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view property) const {
    if (property == kMainTex) return mainTexture;
    const TextureSlot* s = FindSlot(property);
    return s ? s->texture : nullptr;
}

// May come before SetTexture: the slot is then created with a null texture.
void Material::SetTextureOffset(std::string_view property, Vec2 offset) {
    if (property == kMainTex) mainOffset_ = offset;
    else FindSlot(property, true)->offset = offset;
}

Vec2 Material::GetTextureOffset(std::string_view property) const {
    if (property == kMainTex) return mainOffset_;
    const TextureSlot* s = FindSlot(property);
    return s ? s->offset : Vec2(0, 0);
}

void Material::SetTextureScale(std::string_view property, Vec2 scale) {
    if (property == kMainTex) mainScale_ = scale;
    else FindSlot(property, true)->scale = scale;
}

Vec2 Material::GetTextureScale(std::string_view property) const {
    if (property == kMainTex) return mainScale_;
    const TextureSlot* s = FindSlot(property);
    return s ? s->scale : Vec2(1, 1);
}

void Material::SetColor(std::string_view property, Color c) {
    // These two names never enter colors_, so the member and the named property cannot disagree.
    if (property == "_Color") {
        color = c;
        return;
    }
    if (property == "_EmissionColor") {
        emissionColor = c;
        return;
    }
    for (auto& [k, v] : colors_)
        if (k == property) {
            v = c;
            return;
        }
    colors_.emplace_back(std::string(property), c);
}

Color Material::GetColor(std::string_view property) const {
    if (property == "_Color") return color;
    if (property == "_EmissionColor") return emissionColor;
    for (auto& [k, v] : colors_)
        if (k == property) return v;
    return Color(0, 0, 0, 0);
}

}  // namespace eng
