/*
 * Turns text records into a single sprite each: a still text, a scrolling one, and a link text
 * drawn like the still one. transfer reads each record, moving the fade words of version-1 records
 * into the object's time line. LoadEffect then finds the picture, either from the document under
 * the text's GUID or drawn from the stored text and font, and gives any zero box side the
 * picture's size. Each frame MoveSprite places the sprite, and PrepareEffect binds the picture to
 * the effect program registered for the class at the end of the file.
 */
#include "particles/TextSystems.h"

#include <cmath>
#include <string_view>

#include "document/Registries.h"
#include "objects/DS_ABRender.h"
#include "base/Saturate.h"
#include "document/DsString.h"
#include "params/ParamIO.h"
#include "resources/DocResManager.h"
#include "particles/EffectPrograms.h"

namespace corvanne {
namespace {

// Old fade words are divided by ten, truncating: 25 becomes 2.
std::uint32_t tenths(std::uint32_t word) { return word / 10; }

// Same order as oldTimeLine: transfer reads t[0] as fade in, t[1] fade out, t[2] visible and t[3]
// hidden.
constexpr std::string_view kOldTimeLineNames[] = {"oldFadeIn", "oldFadeOut", "oldVisible", "oldHidden"};

// Keeps a scroll position within [0, 1): it would otherwise grow for as long as the text runs.
float wrapped(float position) {
    // For example, 2.4 gives 0.4 and -0.25 gives 0.75. A tiny negative position can round up to
    // exactly 1.0f, which the check turns into 0, as it does NaN and infinities.
    const float w = position - std::floor(position);
    return std::isfinite(w) && w < 1.0f ? w : 0.0f;
}

// Converted before halving so odd sizes keep their half: 5 gives 2.5.
float halfOf(std::uint32_t extent) { return static_cast<float>(extent) * 0.5f; }

} // namespace

// ---- DS_StaticTextConstructor ----------------------------------------------------------------

void DS_StaticTextConstructor::transfer(Archive& ar, int version) {
    field(ar, "word1", word1);
    field(ar, "word2", word2);
    field(ar, "text", text);
    field(ar, "font", font);
    // Only version 1 carries the four old words and only version 3 the GUID and texture fields, so
    // a version-2 record has neither.
    if (version < 2)
        for (std::size_t k = 0; k < oldTimeLine.size(); ++k) field(ar, kOldTimeLineNames[k], oldTimeLine[k]);
    if (version > 2) {
        field(ar, "guid", guidText);
        field(ar, "textureName", textureName);
        field(ar, "textureFlag", textureFlag);
    }
    transferBase<DS_StatBaseFXCtrl>(ar, *this);
    // After the object level, which holds the time line these words replace.
    const auto& t = oldTimeLine;
    // A zero visible word leaves the time line as the base read it. Minimum and maximum get the
    // same value, so each phase has a fixed length: words {50, 30, 200, 100} give fade in 5, fade
    // out 3, visible 20 and hidden 10.
    if (ar.reading() && version < 2 && t[2] != 0) {
        timeLine.hidden.minimum.SetIfChanged(tenths(t[3]));
        timeLine.hidden.maximum.SetIfChanged(tenths(t[3]));
        timeLine.visible.minimum.SetIfChanged(tenths(t[2]));
        timeLine.visible.maximum.SetIfChanged(tenths(t[2]));
        timeLine.fadeIn.SetIfChanged(tenths(t[0]));
        timeLine.fadeOut.SetIfChanged(tenths(t[1]));
    }
}

// A GUID that fails to parse becomes the null GUID, which TextTexture skips.
Guid DS_StaticTextConstructor::TextureGuid() const { return parseGuid(guidText).value_or(Guid{}); }

std::shared_ptr<gfx::Texture> DS_StaticTextConstructor::TextTexture(const ObjectContext& context) const {
    if (!context.resources) return nullptr;
    // GetGuidTexture leaves an empty slot for a GUID it does not know, so the text is drawn here
    // instead.
    if (const Guid guid = TextureGuid(); !guid.isNull()) {
        if (std::shared_ptr<gfx::Texture> stored = context.resources->GetGuidTexture(guid)) return stored;
    }
    // Saturating casts keep huge unsigned sizes from turning negative. A zero side asks the
    // rasterizer for the text's own size along that side.
    return context.resources
        ->GetTextPicture(toUtf8(text.Get()), TextFont(), SaturatingCast<int>(width.Get()),
                         SaturatingCast<int>(height.Get()))
        .texture;
}

gfx::FontSpec DS_StaticTextConstructor::TextFont() const {
    const FontData& stored = font.Get();
    return {stored.height, stored.weight, stored.italic != 0, toUtf8(stored.faceName)};
}

void DS_StaticTextConstructor::LoadEffect(const ObjectContext& context) {
    DS_StatBaseFXCtrl::LoadEffect(context);
    // Done before TextTexture so that TextureGuid already sees the new GUID.
    if (!placed) guidText = formatGuid(MakeObjectGuid());
    textTexture = TextTexture(context);
    // A box of no size takes the picture's.
    if (textTexture && width.Get() == 0) width.SetIfChanged(static_cast<std::uint32_t>(textTexture->width()));
    if (textTexture && height.Get() == 0) height.SetIfChanged(static_cast<std::uint32_t>(textTexture->height()));
}

void DS_StaticTextConstructor::MoveSprite(SpriteParticle& sprite) {
    sprite.position = UsableCentre();
    sprite.halfWidth = halfOf(width.Get());
    sprite.halfHeight = halfOf(height.Get());
    sprite.xAxis = {1, 0, 0};
    sprite.yAxis = {0, 1, 0};
    sprite.colour = SpriteColour(sprite.swing);
}

bool DS_StaticTextConstructor::PrepareEffect(DS_ABRender& layer, const GeometryView& geometry) {
    // Without its picture a text draws nothing rather than an empty box.
    if (!effect || !textTexture) return false;
    effect->setTechnique("CommonVretexColor");
    effect->setTexture("Texture1", textTexture);
    layer.DrawSpritesWithEffect(geometry, *effect);
    return false;
}

bool DS_StaticTextConstructor::HitTest(float x, float y) const {
    const gfx::Vector3 c = UsableCentre();
    const float w = halfOf(width.Get()), h = halfOf(height.Get());
    // Centre plus or minus half the box on each axis, so a 100 x 40 box at (0, 0) takes x from -50
    // to 50.
    return c.x - w <= x && x <= c.x + w && c.y - h <= y && y <= c.y + h;
}

// ---- DS_ScrollingTextConstructor -------------------------------------------------------------

void DS_ScrollingTextConstructor::transfer(Archive& ar, int version) {
    field(ar, "period", period);
    field(ar, "direction", direction);
    if (version > 1) {
        field(ar, "textureHeight", textureHeight);
        field(ar, "textureWidth", textureWidth);
    }
    transferBase<DS_StaticTextConstructor>(ar, *this);
}

float DS_ScrollingTextConstructor::UsableTextureWidth() const {
    if (std::isfinite(textureWidth) && textureWidth > 0) return textureWidth;
    return textTexture && textTexture->width() > 0 ? static_cast<float>(textTexture->width()) : 0.0f;
}

float DS_ScrollingTextConstructor::UsableTextureHeight() const {
    if (std::isfinite(textureHeight) && textureHeight > 0) return textureHeight;
    return textTexture && textTexture->height() > 0 ? static_cast<float>(textTexture->height()) : 0.0f;
}

void DS_ScrollingTextConstructor::MoveSprite(SpriteParticle& sprite) {
    DS_StaticTextConstructor::MoveSprite(sprite);
    // Right and Left move u and shift[0]. Down and Up move v and shift[1]. Any other value counts
    // as vertical and moves nothing.
    const bool horizontal = direction.Get() == Right || direction.Get() == Left;
    // In phase 1 of the time line the scroll is held at its start.
    if (timeLine.CurrentPhase() == 1) {
        u = v = 0;
    } else if (period.Get() != 0) {
        // The step is frameStep divided by period: a frameStep of 1 with a period of 100 moves
        // 0.01 per call.
        const float step = frameStep / static_cast<float>(period.Get());
        switch (direction.Get()) {
        case Right: u += step; break;
        case Left: u -= step; break;
        case Down: v += step; break;
        case Up: v -= step; break;
        default: break;
        }
        // Both are wrapped, although only one of them moved.
        u = wrapped(u);
        v = wrapped(v);
    }
    // Only the moving axis's shift is written; the other keeps its last value.
    if (horizontal)
        shift[0] = u;
    else
        shift[1] = v;
    const float tw = UsableTextureWidth(), th = UsableTextureHeight();
    // How much of the texture the box shows: a 300-wide box over a 600-wide texture gives u from 0
    // to 0.5. Without a known size the whole texture is shown.
    sprite.uRange = {0, tw > 0 ? static_cast<float>(width.Get()) / tw : 1.0f};
    sprite.vRange = {0, th > 0 ? static_cast<float>(height.Get()) / th : 1.0f};
}

// Unlike the still text, this only sets the effect up and does not draw; it returns true.
bool DS_ScrollingTextConstructor::PrepareEffect(DS_ABRender&, const GeometryView&) {
    if (!effect || !textTexture) return false;
    effect->setTechnique("ScrollText");
    effect->setFloatArray("Shift", shift);
    effect->setTexture("Texture1", textTexture);
    return true;
}

// ---- DS_TextLinkConstructor ------------------------------------------------------------------

void DS_TextLinkConstructor::transfer(Archive& ar, int) {
    field(ar, "linkParameter", linkParameter);
    transferBase<DS_StaticTextConstructor>(ar, *this);
}

CORVANNE_REGISTER_OBJECT(DS_StaticTextConstructor);
CORVANNE_REGISTER_OBJECT(DS_ScrollingTextConstructor);
CORVANNE_REGISTER_OBJECT(DS_TextLinkConstructor);

// Still texts and link texts share one program, while scrolling texts use their own, which has the
// ScrollText technique.
static const gfx::EffectRegistry::Registrar staticTextEffect{"DS_StaticTextConstructor", &TextEffectSource};
static const gfx::EffectRegistry::Registrar textLinkEffect{"DS_TextLinkConstructor", &TextEffectSource};
static const gfx::EffectRegistry::Registrar scrollingTextEffect{"DS_ScrollingTextConstructor",
                                                                &ScrollingTextEffectSource};

} // namespace corvanne
