// Ammunition, experience, mods and the weapon texts: the rules on the live fields of the
// weapon records.
#include <cstdio>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "HUD/helpbox.h"
#include "HUD/locdb.h"

namespace {

// Changes the live fields of the weapon records and turns the records into text for the player.
// Experience runs from WEAPON_AddExperience through WEAPON_CanLevelUp to WEAPON_LevelUp, and a new
// level changes the maximum that the ammunition rules read. The mod functions share OfferingSlot,
// which turns a mod index into the slot whose installed and offered bytes they use. Level texts
// for 4 to 7 are shared formats filled with the weapon's level 3 name, and FormatBounded keeps
// them inside the buffer.
constexpr int32_t kVacuumCannon = 12;
constexpr int32_t kShieldCaster = 7;
constexpr uint32_t kStateWeaponsSetUp = 0x1;  // bit 0 of the block's state word
// Ammunition messages of levels 4 to 7: for an amount of 1, then for any other amount.
constexpr int32_t ammoLevelTextIds[8] = {692, 693, 694, 695, 696, 697, 698, 699};

// ---- Ammunition

}  // namespace

int WEAPON_IsOwnedByPlayer(const Player* player, int32_t id) {
  return player ? WEAPON_IsOwned(uint32_t(id), player->playerSlot) : 0;
}

int32_t WEAPON_CheckAmmo(Player* player) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(player->weapon.current), -1);
  // A missing record counts as empty, so it also brings up the help message.
  int32_t ammo = w ? w->ammo : 0;
  if (ammo == 0) HUD_ShowHelp("hd46_buy_ammo", -61, -1);
  return ammo;
}

// Asks whether the current level can hold ammunition at all, not whether there is some left. The
// vacuum cannon answers false whatever its maximum is.
bool WEAPON_HasAmmoFlag(int32_t id, int32_t slot) {
  if (id == kVacuumCannon) return false;
  const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), slot);
  return l && l->maxAmmo != 0;
}

bool WEAPON_UsesAmmo(uint32_t id) {
  // An id past the table counts as using ammunition, so 25 gives true here while
  // WEAPON_HasAmmoPrice(25) gives false.
  if (id >= WEAPON_COUNT) return true;
  const WeaponLevel* l = WEAPON_GetLevelInfo(id, -1);
  // Stricter than WEAPON_HasAmmoFlag: the level also needs a pickup form and an amount per pickup.
  // The shield caster holds ammunition but gets none per pickup, so it fails here.
  return l && l->maxAmmo && l->ammoPickupForm && l->ammoPerPickup;
}

bool WEAPON_HasAmmoPrice(uint32_t id) {
  const WeaponLevel* l = WEAPON_GetLevelInfo(id, -1);
  return l && l->ammoPrice != 0;
}

void WEAPON_FillAmmo(int32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), slot);
  // The maximum belongs to the current level, so a level change has to come before the fill.
  if (w && l) w->ammo = l->maxAmmo;
}

void WEAPON_RefillAmmo(bool emptyVacuumCannon, bool includeShieldCaster) {
  for (int32_t id = 0; id < int32_t(WEAPON_COUNT); ++id) {
    WeaponInfo* w = WEAPON_GetLevelledInfo(uint32_t(id), -1);
    if (!w || (id == kShieldCaster && !includeShieldCaster)) continue;
    // The vacuum cannon is never filled: it is emptied on request or keeps what it has.
    if (id == kVacuumCannon) {
      if (emptyVacuumCannon) w->ammo = 0;
      continue;
    }
    WEAPON_FillAmmo(id, -1);
  }
}

int WEAPON_SetLevelAndRefill(uint32_t id, uint32_t level, int32_t slot, bool refill) {
  if (!WEAPON_SetLevel(id, level, slot)) return 0;
  // Filling after the level change uses the new maximum: the blaster goes from 60 at level 0 to
  // 120 at level 3.
  if (refill) WEAPON_FillAmmo(int32_t(id), slot);
  return 1;
}

// ---- Experience and levels

bool WEAPON_CanLevelUp(int32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), slot);
  // A zero threshold means that experience cannot raise this level, as at the blaster's level 3.
  // Level 7 is the last, since 7 + 1 is not below 8.
  return w && l && l->experienceToNext != 0 && w->level + 1 < 8;
}

// Gives 1 when the weapon rises and 0 otherwise. A call raises it by one level at most, so a very
// large gain can leave experience above the next threshold until a later call.
int32_t WEAPON_AddExperience(int32_t id, uint32_t amount, int32_t slot) {
  if (!WEAPON_CanLevelUp(id, slot)) return 0;
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  const uint32_t t = WEAPON_GetLevelInfo(uint32_t(id), slot)->experienceToNext;
  uint32_t gain = amount;
  if (!WEAPON_IsLevelAbove3(uint32_t(id), slot)) {
    // A weapon that came to the hero levels ago and is still low earns faster, at most a third of
    // the level a kill.
    int32_t levelNumber = GS_GetCurrentLevel() + (GS_IsChallengeMode() ? 10 : 0);
    int32_t m = 1;
    if (w->introLevel != 0) {
      // The weapon's own level is subtracted, so the bonus shrinks as it catches up. On level 6
      // with introLevel 1 and weapon level 0, m is 5; challenge mode adds 10 and makes it 15.
      m = levelNumber - w->introLevel - w->level;
      if (m <= 1) m = 1;
    }
    const float third = [] {
      uint32_t bits = 0x3EAAAA9Fu;
      float f;
      memcpy(&f, &bits, sizeof f);
      return f;
    }();
    // The factor lies just under one third and the cast cuts the fraction off, so a threshold of
    // 3000 gives a cap of 999. Three capped gains make 2997 and the fourth, 3996, raises the level
    // with 996 left over.
    uint32_t cap = uint32_t(float(t) * third);
    // The product is unsigned and may wrap for a huge amount; capping it afterwards still bounds
    // the gain.
    gain = amount * uint32_t(m);
    if (gain > cap) gain = cap;
  }
  w->experience += gain;
  // Reaching the threshold exactly is not enough: at 27000 of 27000 the weapon stays, and one more
  // point raises it with 1 left. t was read before the rise, so the old level's threshold is what
  // gets subtracted.
  if (w->experience > t) {
    w->experience -= t;
    WEAPON_LevelUp(id, slot);
    return 1;
  }
  return 0;
}

// Checks no experience and leaves ammunition alone. From level 7 it asks for level 8, which
// WEAPON_SetLevel refuses.
void WEAPON_LevelUp(int32_t id, int32_t slot) {
  int32_t level = WEAPON_GetLevel(uint32_t(id), slot);
  if (level >= 0) WEAPON_SetLevel(uint32_t(id), uint32_t(level + 1), slot);
}

float WEAPON_GetExperienceFraction(int32_t id, int32_t slot) {
  // A weapon that cannot rise reads as 0, not as full.
  if (!WEAPON_CanLevelUp(id, slot)) return 0.0f;
  const WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  float f = float(w->experience) / (float(WEAPON_GetLevelInfo(uint32_t(id), slot)->experienceToNext) + 0.000001f);
  // Experience may stand above the threshold, so the result is held at 1: 4500 of 9000 gives 0.5,
  // 20000 of 9000 gives 1.
  return f < 1.0f ? f : 1.0f;
}

void WEAPON_ClearExperience() {
  // The result is used without a null check, so each id below WEAPON_COUNT must have a record in
  // slot -1.
  for (uint32_t id = 0; id < WEAPON_COUNT; ++id) WEAPON_GetInfo(id, -1)->experience = 0;
}

void WEAPON_InitNewGame() {
  GameStateBlock* b = GS_GetBlock();
  if (!b) return;
  // Once the bit is set, the saved fields are the truth and are loaded over the records; refilling
  // here would wipe the progress of a running game.
  if (b->stateBits & kStateWeaponsSetUp) {
    GS_LoadWeaponState();
    return;
  }
  b->stateBits |= kStateWeaponsSetUp;
  // After a reset in play the cleared fields must be loaded before the refill, so that the maximum
  // is that of the reset level. The scattergun then gets 25, its level 0 maximum.
  if (GS_IsResetInPlayPending()) {
    GS_ClearResetInPlayPending();
    GS_LoadWeaponState();
  }
  WEAPON_RefillAmmo(true, true);
  WEAPON_ClearExperience();
  // Stored last, so that the block holds the refilled values when a later call loads them.
  GS_StoreWeaponState();
}

// ---- Mods

bool WEAPON_ModInSlot(int32_t id, int32_t modIndex, int32_t modSlot, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  // An empty mod slot is turned away before the comparison; otherwise it would match any index for
  // which WEAPON_GetMod gives null.
  if (!w || modSlot < 0 || modSlot > 2 || !w->mods[modSlot]) return false;
  return w->mods[modSlot] == WEAPON_GetMod(uint32_t(modIndex));
}

namespace {
// The first mod slot of the weapon that offers the mod, or -1.
int32_t OfferingSlot(int32_t id, int32_t modIndex, int32_t slot) {
  for (int32_t s = 0; s < 3; ++s)
    if (WEAPON_ModInSlot(id, modIndex, s, slot)) return s;
  return -1;
}
}  // namespace

bool WEAPON_OffersMod(int32_t id, int32_t modIndex, int32_t slot) { return OfferingSlot(id, modIndex, slot) >= 0; }

int32_t WEAPON_GetSlotModId(int32_t id, int32_t modSlot) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), -1);
  if (!w || modSlot < 0 || modSlot > 2 || !w->mods[modSlot]) return 0;
  // Finds the index by comparing record addresses. It starts at 1 because 0 is the answer for no
  // mod.
  for (uint32_t i = 1; i < WEAPON_MOD_COUNT; ++i)
    if (WEAPON_GetMod(i) == w->mods[modSlot]) return int32_t(i);
  return 0;
}

bool WEAPON_HasMod(int32_t id, int32_t modIndex, int32_t slot) {
  int32_t s = OfferingSlot(id, modIndex, slot);
  // A slot of 0 or more means that WEAPON_ModInSlot found the record, so it needs no second null
  // check. The functions below rely on the same.
  return s >= 0 && WEAPON_GetInfo(uint32_t(id), slot)->modInstalled[s] != 0;
}

int WEAPON_InstallMod(int32_t id, int32_t modIndex, int32_t slot) {
  int32_t s = OfferingSlot(id, modIndex, slot);
  if (s < 0) return 0;
  // The offered mark is left as it was; WEAPON_GetModMark skips installed mods, so it no longer
  // counts.
  WEAPON_GetInfo(uint32_t(id), slot)->modInstalled[s] = 1;
  return 1;
}

bool WEAPON_SetModMark(int32_t id, int32_t modIndex, uint8_t value, int32_t slot) {
  int32_t s = OfferingSlot(id, modIndex, slot);
  if (s < 0) return false;
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  if (w->modInstalled[s]) return false;
  w->modOffered[s] = value;
  return true;
}

bool WEAPON_GetModMark(int32_t modIndex) {
  for (int32_t id = 0; id < int32_t(WEAPON_COUNT); ++id) {
    if (!WEAPON_IsOwned(uint32_t(id), -1)) continue;
    int32_t s = OfferingSlot(id, modIndex, -1);
    if (s < 0) continue;
    const WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), -1);
    if (w->modInstalled[s]) continue;
    // The first owned weapon that offers the mod and lacks it decides, even with a mark of 0;
    // later weapons are not asked.
    return w->modOffered[s] != 0;
  }
  return false;
}

// ---- Texts

namespace {

// One value a text format may take.
struct FormatArg {
  const char* text;  // a %s value; null for a number
  int32_t number;    // a %d or %i value
};

// Writes the format into out (size counts the terminator). The %d, %i and %s conversions take
// the given values in order while they match; every other % sequence is copied as it stands, so
// a localised text can never read values the call did not give.
void FormatBounded(char* out, int32_t size, const char* format, const FormatArg* args, int32_t argCount) {
  if (!out || size <= 0) return;
  int32_t n = 0, next = 0;
  auto put = [&](const char* s, size_t len) {
    // Stops one short of size to keep room for the terminator; the rest is dropped.
    for (size_t i = 0; i < len && n < size - 1; ++i) out[n++] = s[i];
  };
  for (const char* f = format ? format : ""; *f;) {
    // A value is used up only by a conversion of its own kind. With a number first, "%s: %d" keeps
    // its %s as text and fills only the %d.
    if (f[0] == '%' && next < argCount) {
      const FormatArg& a = args[next];
      if ((f[1] == 'd' || f[1] == 'i') && !a.text) {
        // The longest 32-bit number takes 11 characters and a terminator, so 16 is enough.
        char digits[16];
        int len = snprintf(digits, sizeof digits, "%d", int(a.number));
        put(digits, size_t(len));
        ++next;
        f += 2;
        continue;
      }
      if (f[1] == 's' && a.text) {
        put(a.text, strlen(a.text));
        ++next;
        f += 2;
        continue;
      }
    }
    put(f, 1);
    ++f;
  }
  out[n] = 0;
}

const char* Text(int32_t id) {
  const char* s = LOCDBAS_GetString(id);
  // Never null: FormatArg reads a null text as a number, and WEAPON_GetText calls strlen on the
  // result.
  return s ? s : "";
}

const char* Level3Name(int32_t id) {
  const WeaponLevel* l3 = WEAPON_GetLevelStats(uint32_t(id), 3, -1);
  return Text(l3 ? l3->nameText : 0);
}

}  // namespace

void WEAPON_GetText(Player*, char* out, int32_t id, uint32_t level, int32_t length) {
  if (!out || length < 0 || level > 7) return;
  if (level <= 3) {
    const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), -1);
    const char* name = Text(l ? l->nameText : 0);
    size_t len = strlen(name);
    // length leaves out the terminator, so out needs length + 1 bytes: a length of 3 turns
    // "Blaster" into "Bla" and a zero.
    if (len > size_t(length)) len = size_t(length);
    memcpy(out, name, len);
    out[len] = 0;
    return;
  }
  FormatArg name{Level3Name(id), 0};
  // Levels 4 to 7 map to texts 143 to 146. The bound grows by one because FormatBounded counts the
  // terminator.
  FormatBounded(out, length + 1, Text(143 + int32_t(level) - 4), &name, 1);
}

void WEAPON_GetCurrentText(Player* player, char* out, int32_t id, int32_t length) {
  int32_t level = WEAPON_GetLevel(uint32_t(id), -1);
  if (level >= 0) WEAPON_GetText(player, out, id, uint32_t(level), length);
}

void WEAPON_GetLevelText(Player*, char* out, int32_t id, uint32_t level, int32_t size) {
  if (!out || level > 7) return;
  if (level <= 3) {
    const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), -1);
    FormatArg text{Text(l ? l->levelText : 0), 0};
    // The text goes in as a value, not as the format, so a % inside it is copied unchanged.
    FormatBounded(out, size, "%s", &text, 1);
    return;
  }
  FormatArg name{Level3Name(id), 0};
  FormatBounded(out, size, Text(700 + int32_t(level) - 4), &name, 1);
}

void WEAPON_GetCurrentLevelText(Player* player, char* out, int32_t id, int32_t size) {
  int32_t level = WEAPON_GetLevel(uint32_t(id), -1);
  if (level >= 0) WEAPON_GetLevelText(player, out, id, uint32_t(level), size);
}

void WEAPON_FormatAmmoText(Player*, char* out, int32_t id, uint32_t level, int32_t amount, int32_t size) {
  if (!out || level > 7) return;
  if (level <= 3) {
    const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), -1);
    FormatArg count{nullptr, amount};
    // Only exactly 1 takes the singular; 0 takes the other form.
    FormatBounded(out, size, Text(l ? (amount == 1 ? l->ammoNameOne : l->ammoNameMany) : 0), &count, 1);
    return;
  }
  // The first four entries are for an amount of 1. Level 5 with amount 3 gives 4 + 5 - 4 = 5, text
  // 697.
  int32_t textId = ammoLevelTextIds[(amount == 1 ? 0 : 4) + int32_t(level) - 4];
  FormatArg name{Level3Name(id), 0}, count{nullptr, amount};
  uint32_t language = GS_GetLanguage();
  FormatArg args[2] = {count, name};
  // Values are matched in order, so for these two languages, whose formats name the weapon first,
  // the name must come before the amount.
  if (language == 8 || language == 9) {
    args[0] = name;
    args[1] = count;
  }
  FormatBounded(out, size, Text(textId), args, 2);
}
