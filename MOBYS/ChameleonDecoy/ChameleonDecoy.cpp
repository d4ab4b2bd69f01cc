#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"

#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/hero_target.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr int32_t kGrinding = 55;
constexpr uint32_t kPublishBit = 0x400;  // the hero publishes itself as the target while set
constexpr int8_t kPublishPeriod = 5;
constexpr float kTargetScale = 2.0f;
constexpr float kSpriteSize = 0.3f;
constexpr uint32_t kBaseKey = 0x50007045;
constexpr uint32_t kTextureSlot = 158;
constexpr uint32_t kTextureMask = 0x7FFu << 16;

ChameleonDecoyPrivate* Priv(Moby* m) { return static_cast<ChameleonDecoyPrivate*>(m->privateData); }

}  // namespace

const uint8_t ChameleonDecoy_JointIndices[CHAMELEON_DECOY_JOINTS] = {
    2,  3,  4,  5,  6,  41, 42, 43,  44,  45,  46,  53,  55,  56,  60,  61,  62, 73, 75, 76,
    80, 81, 82, 92, 93, 94, 95, 96,  97,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
    110, 111, 7, 8, 9, 10, 16, 17, 18, 19, 20, 25, 26, 27, 28, 29, 30, 31, 32};
uint32_t ChameleonDecoy_SpriteKey = kBaseKey;

Moby* ChameleonDecoy_Spawn(Player* owner, float life) {
  if (!owner || owner->state == kGrinding) return nullptr;
  MobyType* type = WEAPON_FindLevelType(CHAMELEON_DECOY_SIG);
  if (!type) return nullptr;
  Moby* decoy = MOBY_SpawnMoby(type, CHAMELEON_DECOY_SIG, &owner->matrix, 255);
  if (!decoy) return nullptr;
  ChameleonDecoyPrivate* d = Priv(decoy);
  d->owner = owner;
  for (int32_t i = 0; i < CHAMELEON_DECOY_JOINTS; ++i) {
    d->joints[i] = VEC3{};
    // With no hero moby the joints stay at the zero written above, so Burst never reads unset
    // positions.
    if (owner->heroMoby) MOBY_GetJointWorldPos(owner->heroMoby, &d->joints[i], ChameleonDecoy_JointIndices[i]);
  }
  // The private copy keeps the full span while unk70 runs down; Burst needs both for its fade.
  d->life = life;
  decoy->unk70 = life;
  d->publishCounter = 0;
  return decoy;
}

void ChameleonDecoy_Burst(Moby* decoy) {
  ChameleonDecoyPrivate* d = Priv(decoy);
  // A life of zero or less gives share 0 and avoids the division.
  const float share = d->life > 0.0f ? decoy->unk70 / d->life : 0.0f;
  const uint32_t alpha = uint32_t(int32_t(share * 255.0f)) & 0xFF;
  DRAW_View* view = DRAW_GetView(0);
  for (const VEC3& at : d->joints) {
    // The random part runs from -34936 to 3316086 at most; the 24-bit mask wraps negatives, so
    // -34936 becomes 0xFF7788, and keeps them out of the alpha byte.
    const uint32_t colour = (uint32_t((std::rand() % 3351023) - 34936) & 0xFFFFFFu) | alpha << 24;
    DRAW_Billboard(view, &at, ChameleonDecoy_SpriteKey, colour, 0, kSpriteSize, kSpriteSize);
  }
}

int32_t ChameleonDecoy_Init(Moby* moby) {
  ChameleonDecoyPrivate* d = Priv(moby);
  d->owner = nullptr;
  d->life = 0.0f;
  d->publishCounter = 0;
  return MOBY_INIT_CREATED;
}

void ChameleonDecoy_Update(Moby* moby, float) {
  ChameleonDecoyPrivate* d = Priv(moby);
  // Tested before the decrement, so a life of 2 reaches 0 in two updates and the third destroys
  // the decoy.
  if (moby->unk70 <= 0.0f) {
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  moby->unk70 -= 1.0f;
  ++d->publishCounter;
  // Counts 1 to 4 take the target; count 5 gives the bit back and restarts the cycle.
  if (d->publishCounter < kPublishPeriod) {
    ChameleonDecoy_TakeTarget(moby);
  } else {
    if (d->owner) d->owner->flags |= kPublishBit;
    d->publishCounter = 0;
  }
}

void ChameleonDecoy_TakeTarget(Moby* decoy) {
  ChameleonDecoyPrivate* d = Priv(decoy);
  HERO_SetPosition(&decoy->matrix.row[3]);
  HERO_SetFrame(decoy->matrix.m);
  const VEC4 still{0.0f, 0.0f, 0.0f, 0.0f};
  HERO_SetVelocity(&still, 0.0f);
  HERO_SetTargetKind(1);
  HERO_SetTargetScale(kTargetScale);
  HERO_SetMoby(decoy);
  if (d->owner) d->owner->flags &= ~kPublishBit;
}

void ChameleonDecoy_Destroy(Moby* moby) {
  ChameleonDecoyPrivate* d = Priv(moby);
  // Needed when the decoy ends right after TakeTarget, which left the owner's bit cleared.
  if (d->owner) d->owner->flags |= kPublishBit;
}

// Every hit aimed at the decoy is ignored: nothing taken, never a kill.
int32_t ChameleonDecoy_Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 0; }

void ChameleonDecoy_TypeLoad(MobyType*) {
  // Starts from kBaseKey each time, so a second load can't mix two slots; the mask confines the
  // slot to bits 16 to 26.
  ChameleonDecoy_SpriteKey = (kBaseKey & ~kTextureMask) | ((uint32_t(TEXSIG_Slot(kTextureSlot)) << 16) & kTextureMask);
}

const MobyClass ChameleonDecoy_Class = {.name = "ChameleonDecoy",
                                        .init = ChameleonDecoy_Init,
                                        .destroy = ChameleonDecoy_Destroy,
                                        .update = ChameleonDecoy_Update,
                                        .damage = ChameleonDecoy_Damage,
                                        .privateSize = sizeof(ChameleonDecoyPrivate),
                                        .typeLoad = ChameleonDecoy_TypeLoad};
