#pragma once
// Text objects: a picture of a text, made when the scene was authored and kept by the document
// under the object's GUID, drawn as one sprite: still, scrolling, or as a link.

#include <array>
#include <cstdint>
#include <memory>

#include "document/Guid.h"
#include "gfx/text/TextRasterizer.h"
#include "params/Shapes.h"
#include "particles/EffectSystems.h"

namespace corvanne {

class DS_StaticTextConstructor : public DS_ABObj_ConstructorT<DS_StaticTextConstructor, DS_StatBaseFXCtrl> {
public:
    CORVANNE_RECORD(DS_StaticTextConstructor, 3)

    void transfer(Archive& ar, int version) override;
    // The effect, then the text's texture. A description not yet placed gets a GUID of its own.
    void LoadEffect(const ObjectContext& context) override;
    void InitSprite(SpriteParticle& sprite) override { MoveSprite(sprite); }
    void MoveSprite(SpriteParticle& sprite) override;
    // Draws the text itself; false, as nothing is left to draw.
    bool PrepareEffect(DS_ABRender& layer, const GeometryView& geometry) override;
    // Inside the text's box, edges included.
    bool HitTest(float x, float y) const override;

    // The text's picture: the document's image under the text's GUID, or else the text drawn here
    // with its font, in its box. Null when neither can be had (nothing is drawn then).
    virtual std::shared_ptr<gfx::Texture> TextTexture(const ObjectContext& context) const;
    // The GUID the stored text names; null when it names none.
    Guid TextureGuid() const;
    // The stored font, as the text rasterizer takes it.
    gfx::FontSpec TextFont() const;

    MediaParamT<std::int32_t> word1{0};
    MediaParamT<std::int32_t> word2{0};
    MediaParamT<ds_string> text;
    FontMediaParam font;
    ds_string guidText; // as stored: the braced registry form
    ds_string textureName;
    bool textureFlag = false;
    // Version-1 records kept their fade cycle here (four words, read into the time line).
    std::array<std::uint32_t, 4> oldTimeLine{};

    std::shared_ptr<gfx::Texture> textTexture;
};

// A text whose picture moves through its box, repeating, in one of four directions.
class DS_ScrollingTextConstructor final
    : public DS_ABObj_ConstructorT<DS_ScrollingTextConstructor, DS_StaticTextConstructor> {
public:
    CORVANNE_RECORD(DS_ScrollingTextConstructor, 2)

    enum Direction : std::int32_t { Right = 0, Left = 1, Down = 2, Up = 3 };

    void transfer(Archive& ar, int version) override;
    void MoveSprite(SpriteParticle& sprite) override;
    bool PrepareEffect(DS_ABRender& layer, const GeometryView& geometry) override;

    // The texture's size as used: the stored one, or the texture's own when none is stored.
    float UsableTextureWidth() const;
    float UsableTextureHeight() const;

    // Frame steps for one whole texture to pass; 0 keeps the text still.
    MediaParamT<std::uint32_t> period{100u};
    MediaParamT<std::int32_t> direction{Right};
    float textureHeight = 0;
    float textureWidth = 0;
    std::array<float, 2> shift{};
    // How far the text has moved across and down, in texture sizes, within [0, 1).
    float u = 1.0f / 3.0f;
    float v = 0;
};

// A text that once opened a link; the player only shows it.
class DS_TextLinkConstructor final : public DS_ABObj_ConstructorT<DS_TextLinkConstructor, DS_StaticTextConstructor> {
public:
    CORVANNE_RECORD(DS_TextLinkConstructor, 1)

    void transfer(Archive& ar, int version) override;

    MediaParamT<std::uint32_t> linkParameter{0u};
};

} // namespace corvanne
