// test-labels: model moby
// The words the moby code reads from a skinned model (scale, shadow size, texture scale, sphere),
// on files made by the character writer, and the projected shadow of a moby whose model has no
// shadow size.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "ENGINE/anim_test_world.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "CORE/Player/player.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/animation.h"
#include "ENGINE/material.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/shadow.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

class SkinScale : public animtest::World {
 protected:
  // The example character with the given statements added, written and converted in the pool.
  GDE_Model* Write(const std::string& extra, bool software = false) {
    animw::Character c;
    std::string error;
    EXPECT_TRUE(animw::ParseCharacter(extra + "\n" + animtest::ExampleCharacterText(), &c, &error)) << error;
    c.hardware = !software;
    animw::SkinFile skin;
    EXPECT_TRUE(animw::WriteSkin(c, &skin, &error)) << error;
    auto* gde = static_cast<uint8_t*>(MEM_AllocAligned(64, uint32_t(skin.bytes.size()), 0, "test", __LINE__));
    std::memcpy(gde, skin.bytes.data(), skin.bytes.size());
    EXPECT_EQ(ConvertMeshOffsets(gde, uint32_t(skin.bytes.size()), "scaled"), 1);
    return reinterpret_cast<GDE_Model*>(gde);
  }
  // A moby of one form on the model, standing at height y.
  struct OneFormMoby {
    MobyForm form{};
    MobyType type{};
    Moby moby{};
    OneFormMoby(GDE_Model* m, float y) {
      form.model = m;
      type.forms = &form;
      type.formCount = 1;
      moby.type = &type;
      moby.matrix = MATRIX4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, y, 0, 1}};
    }
  };
  // The shadow view aimed elsewhere (its target below the floor) and an identity projection.
  static void StartShadowList(uint32_t* list, uint32_t bytes) {
    sceGuStart(GU_CALL, list, bytes);
    const VEC3 elsewhere{0, -5, 0};
    SHADOW_SetupProjection(&elsewhere, 1.0f);
    sceGumMatrixMode(GU_PROJECTION);
    sceGumLoadIdentity();
    sceGumUpdateMatrix();
  }
  // The shadow target's height, and the caller's projection still the identity.
  static float ShadowTargetHeightAndProjectionKept() {
    VEC3 target;
    SHADOW_GetTarget(&target);
    for (float v : SHADOW_GetViewMatrix()->m) EXPECT_TRUE(std::isfinite(v));
    MATRIX4 projection;
    sceGumMatrixMode(GU_PROJECTION);
    sceGumStoreMatrix(projection.m);  // put back as it was
    EXPECT_EQ(projection.m[0], 1.0f);
    EXPECT_EQ(projection.m[15], 1.0f);
    sceGuFinish();
    return target.y;
  }
};

TEST_F(SkinScale, ScaleAndShadowSizeComeFromTheSkinnedFile) {
  struct Case {
    const char* statements;
    float scale, shadow;
  } cases[] = {
      {"", 1.0f, 0.0f},                       // the writer's defaults: as drawn, no shadow
      {"scale 2.5\nshadow 0.75", 2.5f, 0.75f},
      {"scale 0.5", 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"hardware", "software"}) {
      GDE_Model* m = Write(c.statements, std::string(kind) == "software");
      ASSERT_TRUE(MODEL_IsSkinned(m)) << kind;
      EXPECT_FLOAT_EQ(MODEL_Scale(m), c.scale) << c.statements << " " << kind;
      EXPECT_FLOAT_EQ(MODEL_ShadowSize(m), c.shadow) << c.statements << " " << kind;
      EXPECT_FLOAT_EQ(MODEL_TextureScale(m), 1.0f) << kind;
      VEC3 centre;
      float radius = -1.0f;
      EXPECT_EQ(MODEL_Sphere(m, &centre, &radius), 0) << kind;  // no rigid game data to read it from
      EXPECT_EQ(radius, -1.0f);
    }
  }
}

TEST_F(SkinScale, AFileWithoutTheShadowWordHasNoShadow) {
  // A mesh header right after the 56-byte header: the word at +56 is its version, not a size.
  alignas(16) uint8_t file[128] = {};
  const uint32_t tag = MODEL_TAG_SKINNED, version = 12;
  const float scale = 3.0f;
  const uint8_t* mesh = file + 56;
  std::memcpy(file + 4, &tag, 4);
  std::memcpy(file + 0x1C, &mesh, 4);
  std::memcpy(file + 56, &version, 4);
  std::memcpy(file + 56 + 12, &scale, 4);
  const auto* m = reinterpret_cast<const GDE_Model*>(file);
  EXPECT_FLOAT_EQ(MODEL_Scale(m), 3.0f);
  EXPECT_EQ(MODEL_ShadowSize(m), 0.0f);
}

TEST_F(SkinScale, WriterRefusesAScaleOfZeroAndANegativeShadow) {
  for (const char* bad : {"scale 0", "scale -1", "shadow -0.5", "scale", "shadow x"}) {
    animw::Character c;
    std::string error;
    EXPECT_FALSE(animw::ParseCharacter(std::string(bad) + "\n" + animtest::ExampleCharacterText(), &c, &error))
        << bad;
  }
}

// A moby on the skinned model: the projected shadow is set up only with a shadow size (a size of 0
// gave an unbounded orthographic projection, every vertex NaN).
TEST_F(SkinScale, ProjectedShadowNeedsAShadowSize) {
  alignas(16) static uint32_t list[16384];
  for (float size : {0.0f, 0.75f}) {
    OneFormMoby one(Write(size > 0 ? "shadow 0.75" : ""), 0.0f);
    StartShadowList(list, sizeof list);
    // Without a mixer the moby is drawn as a rigid model, which draws nothing of a skinned one.
    EXPECT_EQ(MOBY_DrawToTarget(&one.moby, 79, 0.6f), size > 0 ? 1 : 0) << size;
    EXPECT_FLOAT_EQ(ShadowTargetHeightAndProjectionKept(), size > 0 ? 0.6f : -5.0f) << size;
  }
}

// The hero shadow pass: the hero moby is drawn into the 64 x 64 target through the shadow view
// raised 0.6 above it only with a shadow size and while the level asks for it; the caller's
// projection comes back as it was.
TEST_F(SkinScale, HeroShadowPassNeedsTheSwitchAndAShadowSize) {
  alignas(16) static uint32_t list[16384];
  struct Case {
    float size;
    uint8_t on;
    bool projected;
  };
  for (const Case c : {Case{0.75f, 1, true}, Case{0.0f, 1, false}, Case{0.75f, 0, false}}) {
    OneFormMoby one(Write(c.size > 0 ? "shadow 0.75" : ""), 2.0f);
    Moby* before = heroObject.heroMoby;
    heroObject.heroMoby = &one.moby;
    RENDEREFFECT_HeroShadow = c.on;
    VRAM_SmallTarget.width = 0;
    StartShadowList(list, sizeof list);
    MOBY_DrawHeroShadow();
    heroObject.heroMoby = before;
    EXPECT_EQ(VRAM_SmallTarget.width, 64u) << "the target is set and cleared in every case";
    EXPECT_FLOAT_EQ(ShadowTargetHeightAndProjectionKept(), c.projected ? 2.6f : -5.0f) << c.size << " " << int(c.on);
  }
  RENDEREFFECT_HeroShadow = 0;
}

// A skinned moby of the draw lists binds its materials with its own colour: white, or its colour
// word when it fades. The material colour was left by whatever model was bound before, so a
// skinned hero drew with the alpha of a faded model drawn earlier and showed translucent.
TEST_F(SkinScale, ASkinnedMobyBindsItsMaterialsWithItsOwnColour) {
  alignas(16) static uint32_t list[16384];
  alignas(16) static uint32_t bones[64 * ANIM_BONE_BLOCK_WORDS];
  struct Case {
    const char* what;
    uint32_t flags, colour, ambient, alpha;
  } cases[] = {
      {"no fade: white", MOBY_FLAG_ACTIVE, 0x40112233u, 0xFFFFFFu, 0xFFu},
      {"fading: its colour word", MOBY_FLAG_ACTIVE | MOBY_FLAG_FADE, 0x80604020u, 0x604020u, 0x80u},
  };
  constexpr uint32_t kLeftBefore = 0x9A123456u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneFormMoby one(Write(""), 0.0f);
    alignas(16) static ANIM_Mixer mixer;
    ANIM_InitMixer(&mixer);
    one.moby.mixer = &mixer;
    one.moby.palette = bones;
    one.moby.flags = c.flags;
    one.moby.colour = c.colour;
    MATERIAL_Colour = kLeftBefore;
    sceGuStart(GU_CALL, list, sizeof list);
    MOBY_DrawList(&one.moby, 1);
    const auto* end = static_cast<const uint32_t*>(sceGuGetCursor());
    sceGuFinish();
    EXPECT_EQ(MATERIAL_Colour, kLeftBefore) << "the caller's material colour comes back";
    // The last material ambient (0x55) and material alpha (0x58) words: the material's binding,
    // which follows the lighting block's own.
    const uint32_t *ambient = nullptr, *alpha = nullptr;
    for (const uint32_t* w = list; w < end; ++w) {
      if (*w >> 24 == 0x55) ambient = w;
      if (*w >> 24 == 0x58) alpha = w;
    }
    ASSERT_TRUE(ambient && alpha) << "no material was bound with colours";
    EXPECT_EQ(*ambient & 0xFFFFFFu, c.ambient);
    EXPECT_EQ(*alpha & 0xFFu, c.alpha);
  }
}

}  // namespace
