/*
 * Spins a weapon model, draws its two glows and gives the hero the weapon once he is close enough
 * on the ground plane. Init matches the moby's form to a row of the form table and keeps the row's
 * index in the pvars; each update reads weapon, glow height and reach through that index. The
 * moby's state selects between giving one weapon and giving back the reserved ones, and both ways
 * end in a message, a sound and the pickup's removal. The message buffer and the sound are shared
 * by all pickups, and the sound is looked up at type load.
 */
#include "MOBYS/WeaponPickup/WeaponPickup.h"

#include <cmath>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/draw.h"
#include "SHARED/maths.h"
#include "ENGINE/sound/sound.h"
#include "HUD/panels.h"
#include "HUD/screen.h"
#include "HUD/locdb.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"

// Columns are weapon id, glow height, squared reach and form signature. The row number is what
// Init stores as formId: form 0x580418C2 is row 4 and gives weapon 2.
const WeaponPickupForm WeaponPickupForms[5] = {
    {10, 0.35f, 1.0f, 0x1BD21ADAu}, {3, 0.4f, 1.0f, 0x2E65951Du}, {4, 0.1f, 1.0f, 0x3CDD82D6u},
    {0, 0.5f, 1.0f, 0x7367AAD1u},  {2, 0.0f, 1.0f, 0x580418C2u},
};

namespace {

constexpr char kPath[] = "MOBYS/WeaponPickup/WeaponPickup";
constexpr float kPi = 3.14159265f;
// Radians per update, about 3 degrees, so a full turn takes 120 updates whatever the time step.
constexpr float kSpin = 0.05235988f;
constexpr uint32_t kGlowKey = (44u << 16) | 0x80007045u;
constexpr uint32_t kGlowColour[2] = {0x7FFF0000u, 0x7F00FF00u};
constexpr Signature kSound = 0x28C985A4u;
constexpr int32_t kTextSize = 64;

GDE_Sound* s_Sound = nullptr;
char s_Text[256];

// The spin about y, built once.
const MATRIX3 kSpinMatrix = [] {
  MATRIX3 m{};
  const float c = std::cos(kSpin), s = std::sin(kSpin);
  m.row[0] = {c, 0.0f, -s};
  m.row[1] = {0.0f, 1.0f, 0.0f};
  m.row[2] = {s, 0.0f, c};
  return m;
}();

WeaponPickupPvars* Pv(Moby* m) { return static_cast<WeaponPickupPvars*>(m->pvars); }
WeaponPickupState* St(Moby* m) { return static_cast<WeaponPickupState*>(m->privateData); }

// Takes off or adds one turn at most, which is enough for an angle that was in range before a
// small step: 3.2 becomes about -3.083.
float Wrap(float a) { return a > kPi ? a - 2.0f * kPi : a < -kPi ? a + 2.0f * kPi : a; }

// The localised format with its first "%s" replaced by the argument; every other character,
// '%' included, stays as it stands (the format is level data, never handed to printf).
void FormatOne(char* out, size_t size, const char* format, const char* arg) {
  size_t n = 0;
  bool done = false;
  // The test n + 1 < size keeps one byte for the terminator, so long text is cut, not overrun. A
  // null format gives an empty string; arg must not be null.
  for (const char* f = format; f && *f && n + 1 < size; ++f) {
    if (!done && f[0] == '%' && f[1] == 's') {
      for (const char* a = arg; *a && n + 1 < size; ++a) out[n++] = *a;
      done = true;
      ++f;
      continue;
    }
    out[n++] = *f;
  }
  out[n] = '\0';
}

void Glows(Moby* m, const WeaponPickupForm& form) {
  const VEC3 at{m->matrix.m[12], m->matrix.m[13] + form.glowHeight, m->matrix.m[14]};
  for (int32_t i = 0; i < 2; ++i) {
    OrbitParams& o = St(m)->glow[i].orbit;
    o.firstAngle = Wrap(o.firstAngle + o.firstRate);
    o.secondAngle = Wrap(o.secondAngle + o.secondRate);
    const float size = o.bandCentre + o.bandHalfWidth * std::sin(o.secondAngle);
    const float c = std::cos(o.firstAngle);
    // The sine is rebuilt from the cosine, and fmax keeps rounding from putting a negative number
    // under the root. The root is never negative, so the next line takes the sign from the angle,
    // which works because Wrap keeps it between -pi and pi.
    float s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
    if (o.firstAngle < 0.0f) s = -s;
    DRAW_AllocQuadEx(&at, kGlowKey, kGlowColour[i], -100, size, size, c, s);
  }
}

}  // namespace

const MobyClass WeaponPickup_Class = {
    "WeaponPickup", WeaponPickup_Init, [](Moby*) {}, WeaponPickup_Update, nullptr,
    "Toggle bRegainPickup; u8 formId; Toggle bEquipOnPickup; Toggle bFullAmmo; u8 pad[ 12 ];",
    sizeof(WeaponPickupPvars), sizeof(WeaponPickupState), nullptr, nullptr, nullptr, nullptr, WeaponPickup_TypeLoad,
    nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void WeaponPickup_TypeLoad(MobyType*) { s_Sound = LOADER_FixupSound(kSound); }

int32_t WeaponPickup_Init(Moby* m) {
  WeaponPickupState* s = St(m);
  FX_RandomOrbit(&s->glow[0].orbit, 0.1047198f, 1.0f, 1.5f, 0.05235988f);
  FX_RandomOrbit(&s->glow[1].orbit, -0.1570796f, 0.75f, 1.0f, 0.03141593f);
  const MobyForm* form = MOBY_GetForm(m);
  // 255 marks that no row matched. A null form skips the loop and ends in the same refusal.
  Pv(m)->formId = 255;
  for (uint8_t i = 0; form && i < 5; ++i)
    if (WeaponPickupForms[i].form == form->name) {
      Pv(m)->formId = i;
      break;
    }
  if (Pv(m)->formId == 255) {
    ERR_SetContext(ERR_WARNING, "WeaponPickup_Init", kPath, __LINE__, "");
    ERR_Report("WeaponPickup \"%s\" has an unsupported formId", BOG_SignatureName(m->uid));
    return 0;
  }
  m->updateDistance = m->drawDistance = 20;
  m->unk46 = 0;
  return 1;
}

void WeaponPickup_Update(Moby* m, float) {
  WeaponPickupPvars* p = Pv(m);
  if (p->formId >= 5) return;
  const WeaponPickupForm& form = WeaponPickupForms[p->formId];
  Glows(m, form);
  const bool regain = m->state == WEAPONPICKUP_REGAIN;
  if (!regain) {
    MATRIX4 turned;
    MTX_MulRotation(&turned, &m->matrix, &kSpinMatrix);
    // Only the first 12 floats are copied back, so the position in m[12] to m[14] stays untouched
    // by the spin.
    for (int32_t i = 0; i < 12; ++i) m->matrix.m[i] = turned.m[i];
    // WEAPON_IsOwnedFull is true for a weapon held in reserve. A weapon the hero already has in
    // normal use makes its pickup vanish without message or sound, while a reserved one leaves it
    // to be collected.
    if (WEAPON_IsOwned(form.weapon, -1) && !WEAPON_IsOwnedFull(int32_t(form.weapon), -1)) {
      MOBY_DestroyMoby(m, 1);
      return;
    }
  }
  const float dx = m->matrix.m[12] - heroObject.matrix.m[12], dz = m->matrix.m[14] - heroObject.matrix.m[14];
  // Height plays no part, and the squares are compared directly: 0.9 away gives 0.81, inside a
  // squared reach of 1.0. Standing exactly at the reach does not collect.
  if (dx * dx + dz * dz >= form.collectRadiusSq) return;
  if (regain) {
    for (int32_t id = 2; id <= 15; ++id) {
      if (!WEAPON_IsOwnedFull(id, -1)) continue;
      WEAPON_SetOwned(uint32_t(id), 1, -1, 1);
      // Weapon 12 is given back like the others but its ammo is left as it was.
      if (p->bFullAmmo && id != 12) WEAPON_FillAmmo(id, -1);
    }
    const char* text = LOCDBAS_GetString(393);
    std::strncpy(s_Text, text ? text : "", sizeof s_Text - 1);
    // strncpy writes no terminator when the text fills the space it was given.
    s_Text[sizeof s_Text - 1] = '\0';
  } else {
    WEAPON_SetOwned(form.weapon, 1, -1, 1);
    char name[kTextSize] = {};
    WEAPON_GetCurrentText(&heroObject, name, int32_t(form.weapon), kTextSize);
    FormatOne(s_Text, sizeof s_Text, LOCDBAS_GetString(342), name);
    if (p->bFullAmmo) WEAPON_FillAmmo(int32_t(form.weapon), -1);
    if (p->bEquipOnPickup) heroObject.weapon.pending = int32_t(form.weapon);
  }
  HUD_ClearOneLiner();
  HUD_ShowOneLiner(s_Text, 0, 90);
  if (s_Sound)
    MOBY_PlaySound(m, s_Sound, nullptr, 0, 0, 0, 0, 1, s_Sound->volume, s_Sound->nearDist, s_Sound->farDist,
                   s_Sound->pitch);
  MOBY_DestroyMoby(m, 1);
}

const char* WeaponPickup_LastText() { return s_Text; }
