// The weapon table: the constant weapon, level and mod records and the live fields that the game
// state carries from one level run to the next.
#include <array>
#include <cstring>
#include <utility>

#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "SHARED/error.h"

namespace {

// The type and form columns name moby types; their signatures are computed at compile time the
// way SIG_CalcCaseInsensitiveSignature computes them at run time.
constexpr Signature Sig(const char* name) {
  // This is the reflected CRC-32: it starts from all ones and the result is complemented at the
  // end. Any change here or in SIG_CalcCaseInsensitiveSignature must be made in both, or types
  // named in the table are no longer found.
  uint32_t crc = 0xFFFFFFFFu;
  for (const char* c = name; *c; ++c) {
    uint8_t b = uint8_t(*c);
    // Letter case and slash direction are folded before hashing, so "a/b" and "A\B" give one
    // signature.
    if (b >= 'a' && b <= 'z') b = uint8_t(b - 'a' + 'A');
    if (b == '/') b = '\\';
    crc ^= b;
    // The subtraction makes a mask from the low bit: all ones when it is 1, zero when it is 0. The
    // polynomial is thus applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One weapon's level columns; a level record is made from it per level.
struct LevelRow {
  // MakeInfo publishes only this many level pointers; the rest stay null, although MakeLevels
  // builds eight records for each weapon.
  int32_t count;  // number of levels
  Signature cls, form;
  int32_t holdKind;
  float scale;
  uint32_t scaleOn;
  // Entries a row leaves out are zero, so {0, 0, 0, 250000} gives a price at level 3 only.
  int32_t price[8];
  uint32_t exp[8];
  int32_t maxAmmo[8];
  int32_t perPickup[8];
  int32_t ammoPriceLow, ammoPriceHigh;  // levels 0 to 3, levels 4 to 7
  Signature pickupForm, altForm;
  Signature preview;                     // previewClass = previewForm
  // The blaster has 3 here, so its levels 0 to 2 carry a preview of 0 and levels 3 to 7 carry the
  // signature.
  int32_t previewFrom;                   // first level with the preview
  int32_t n, d, icon, a, t;              // text ids
};

// Writes one value for all eight levels; a plain {v} would set level 0 and leave the others zero.
#define SAME8(v) {v, v, v, v, v, v, v, v}
// The row position is the weapon id, and kHeads uses the same order, so a row must be moved or
// inserted in both tables together. A row too few still compiles and leaves a zeroed last weapon.
constexpr LevelRow kRows[WEAPON_COUNT] = {
    {1, 0, 0, 0, 1, 0, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, Sig("Wrench"), Sig("WrenchDefault"), 1, 1, 0, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 92, 0, 0, 0, 0},
    {8, Sig("Blaster"), Sig("Blaster"), 2, 0.9f, 1, {0, 0, 0, 250000}, {3000, 9000, 15000, 0, 27000, 55000, 205000, 0},
     {60, 70, 80, 120, 120, 120, 120, 120}, {10, 10, 10, 20, 20, 20, 20, 20}, 2, 15, 0x41E793DF, 0x580418C2,
     Sig("DualBlasterHUD"), 3, 32, 550, 94, 704, 810},
    {8, Sig("ScatterGun"), 0x1FF18D44, 3, 1, 0, {10000, 0, 0, 250000}, {6000, 9000, 12000, 0, 50000, 78000, 158000, 0},
     {25, 25, 30, 30, 25, 25, 25, 25}, SAME8(5), 8, 85, 0x305ACF2F, 0x2E65951D, 0, 0, 44, 556, 95, 728, 822},
    {8, Sig("Acidglove"), 0x6CA211F1, 4, 0.9f, 1, {0, 0, 0, 250000}, {3000, 6000, 9000, 0, 27000, 55000, 55000, 0},
     {5, 7, 9, 10, 8, 8, 8, 8}, SAME8(1), 35, 275, 0xCE38A266, 0x3CDD82D6, Sig("AcidGloveHUD"), 0, 36, 552, 91, 712,
     814},
    {8, Sig("AgentsGlove"), 0x6CA211F1, 4, 0.9f, 1, {25000, 0, 0, 250000},
     {6000, 9000, 12000, 0, 27000, 100000, 250000, 0}, {6, 8, 10, 10, 10, 10, 10, 10}, {1, 1, 1, 2, 2, 2, 2, 2}, 100,
     500, 0x1A99016C, 0xCE003BCA, Sig("VaduvUdUzov"), 0, 40, 554, 92, 720, 818},
    {8, Sig("HiveMineGlove"), Sig("HiveMineGlove"), 4, 1, 0, {50000, 0, 0, 250000},
     {6000, 7500, 9000, 0, 50000, 142000, 225000, 0}, {8, 8, 8, 8, 8, 8, 10, 12}, SAME8(2), 50, 300, 0x37218C5F,
     0x25FDFC3C, Sig("HiveMineGloveHUD"), 0, 52, 560, 93, 744, 830},
    // The shield caster's ammunition price steps at level 3 and only level 0 names a pickup form.
    {8, Sig("ShieldCaster"), 0xE1C88EE9, 2, 1, 0, {65000, 0, 0, 2500000}, {15000, 18000, 21000, 0, 24000, 27000, 30000, 0},
     SAME8(5), SAME8(0), 200, 5000, 0x9857B510, 0, Sig("StaticBarrierBelt"), 0, 60, 564, 103, 752, 834},
    {8, Sig("ShockRocket"), Sig("ShockRocket"), 3, 1, 0, {55000, 0, 0, 1250000},
     {15000, 19000, 42000, 0, 60000, 145000, 250000, 0}, {20, 20, 22, 22, 18, 20, 22, 24}, SAME8(4), 80, 1000,
     0x25321B26, 0x7E192DF1, 0, 0, 64, 566, 104, 760, 838},
    {8, Sig("CrossbowGun"), Sig("CrossbowGun"), 3, 1, 0, {50000, 0, 0, 500000}, {4000, 5500, 7000, 0, 50000, 142000, 225000, 0},
     {8, 8, 10, 10, 8, 8, 8, 8}, SAME8(2), 75, 500, 0x02EDE8FA, 0x8816B434, 0, 0, 56, 562, 96, 792, 854},
    {8, Sig("Flamethrower"), 0x848209C9, 3, 1, 0, {20000, 0, 0, 250000}, {7000, 8500, 10000, 0, 27000, 55000, 205000, 0},
     {60, 90, 90, 90, 90, 90, 90, 90}, SAME8(12), 2, 15, 0x7AF4EDEC, 0x1BD21ADA, 0, 0, 48, 558, 107, 736, 826},
    {8, Sig("VeruvEvizez"), Sig("VeruvEvizez"), 6, 1, 0, {85000, 0, 0, 3000000},
     {15000, 27000, 45000, 0, 65000, 225000, 350000, 0}, {200, 200, 300, 300, 300, 300, 300, 300}, SAME8(25), 10, 75,
     0x21AE91E0, 0, 0, 0, 72, 570, 97, 768, 842},
    {8, Sig("VacuumCannon"), Sig("VacuumCannon"), 3, 1, 0, {30000, 0, 0, 300000}, {3500, 5000, 7000, 0, 12500, 43000, 67500, 0},
     {8, 10, 12, 16, 10, 12, 14, 16}, SAME8(0), 0, 0, 0, 0, 0, 0, 68, 568, 106, 0, 0},
    {8, Sig("Bovinator"), Sig("Bovinator"), 2, 1, 0, {0, 0, 0, 1500000}, {12000, 14000, 16000, 0, 50000, 142000, 225000, 0},
     SAME8(0), SAME8(0), 0, 0, 0, 0x2D003737, 0, 0, 76, 572, 99, 0, 0},
    {1, Sig("miniturretglove"), Sig("miniturretglove"), 4, 1, 0, {}, {}, {30}, {}, 0, 0, 0, 0, 0, 0, 80, 574, 71, 776, 846},
    {4, Sig("Barrage"), Sig("Barrage"), 3, 1, 0, {9999000}, {85000, 350000, 999000, 0}, {30, 30, 40, 50}, {5, 5, 5, 5},
     5000, 5000, 0xD3C36FB0, 0, 0, 0, 88, 578, 102, 800, 858},
    {1, Sig("Tethershot"), Sig("Tethershot"), 7, 1, 1, {5000}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 95, 580, 24, 0, 0},
    {1, Sig("Vozudirozizu"), 0xDC1BFEC5, 2, 1, 1, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 96, 581, 28, 0, 0},
    {1, Sig("Polarizer"), Sig("Polarizer"), 8, 1, 0, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 97, 582, 101, 0, 0},
    {1, 0x06330CA5, 0x06330CA5, 8, 1, 0, {50000}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 98, 583, 26, 0, 0},
    {1, Sig("ShrinkRayGadwick"), Sig("ShrinkRayGadwick"), 8, 1, 0, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 104, 589, 27, 0, 0},
    {1, Sig("BoltGrabber"), Sig("BoltGrabber"), 0, 1, 0, {5000}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 106, 590, 22, 0, 20000},
    {1, 0, 0, 0, 1, 0, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 102, 588, 0, 0, 0},
    {1, Sig("MapScannerGadget"), Sig("MapScannerGadget"), 0, 1, 0, {50000}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 105, 591, 25, 0, 0},
    {1, Sig("CrateCrusher"), Sig("CrateCrusher"), 0, 1, 0, {20000}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 107, 592, 23, 0, 0},
};
#undef SAME8

// Text ids: levels 4 to 7 repeat level 3's; an id column of 0 has no text at any level.
constexpr int32_t TextId(int32_t base, int32_t step) { return base ? base + step : 0; }

// Builds the record of one level from a row. For the blaster at level 5, l3 is 3, so the text ids
// are 32 + 3 = 35, 550 + 1 = 551, 704 + 6 = 710, 704 + 7 = 711 and 810 + 3 = 813. Prices,
// experience and ammunition use the true level 5: 0, 55000 and 120.
constexpr WeaponLevel MakeLevel(const LevelRow& r, int32_t level) {
  int32_t l3 = level < 3 ? level : 3;
  // Ammunition prices change at level 4, one level after the texts stop changing: the scattergun
  // costs 8 at level 3 and 85 at level 4. The shield caster has its own test below and already
  // costs 5000 at level 3.
  bool low = level < 4;
  Signature preview = r.preview && level >= r.previewFrom ? r.preview : 0;
  bool crossbowFirst = r.cls == Sig("CrossbowGun") && level == 0;  // the crossbow is scaled at level 0 only
  // The values are positional, so their order must follow the field order of WeaponLevel. Many
  // neighbours are plain integers, and a swap among them would still compile.
  return WeaponLevel{r.cls,
                     r.form,
                     crossbowFirst ? 1.15f : r.scale,
                     crossbowFirst ? 1u : r.scaleOn,
                     TextId(r.n, l3),
                     r.d ? r.d + (level >= 3 ? 1 : 0) : 0,
                     r.icon,
                     r.price[level],
                     r.exp[level],
                     r.holdKind,
                     TextId(r.a, 2 * l3),
                     TextId(r.a, 2 * l3 + 1),
                     TextId(r.t, l3),
                     r.cls == Sig("ShieldCaster") ? (level < 3 ? r.ammoPriceLow : r.ammoPriceHigh)
                                                  : (low ? r.ammoPriceLow : r.ammoPriceHigh),
                     r.maxAmmo[level],
                     r.perPickup[level],
                     r.cls == Sig("ShieldCaster") && level > 0 ? 0u : r.pickupForm,
                     r.altForm,
                     preview,
                     preview};
}

template <size_t... L>
constexpr auto MakeLevels(const LevelRow& r, std::index_sequence<L...>) {
  // The pack expands to one MakeLevel call per index, which fills the array in level order. Levels
  // past the row's count are built as well, from whatever the columns hold there.
  return std::array<WeaponLevel, 8>{MakeLevel(r, int32_t(L))...};
}
template <size_t... W>
constexpr auto MakeAll(std::index_sequence<W...>) {
  // The outer index is the weapon id and the inner one the level, which is how MakeInfo reads it.
  return std::array<std::array<WeaponLevel, 8>, WEAPON_COUNT>{MakeLevels(kRows[W], std::make_index_sequence<8>())...};
}
// These records are constant and live as long as the program, so the pointers kept in WeaponInfo
// never dangle.
constexpr auto kLevels = MakeAll(std::make_index_sequence<WEAPON_COUNT>());

constexpr WeaponMod M(int32_t a, int32_t b, int32_t name, int32_t desc, int32_t icon, uint32_t colour, int32_t price) {
  return WeaponMod{a, b, name, desc, icon, colour, price};
}
// Fills entry 0 of the mod table. WEAPON_GetMod refuses index 0, and MakeInfo reads a 0 in a mod
// slot as an empty slot, so neither hands this record out.
constexpr WeaponMod kModZero{};
// A record's position here is not its mod index; kModIndex gives that, entry by entry. The third
// record, for example, is mod 4. Insert or remove in both arrays at the same position.
constexpr WeaponMod kMods[] = {
    M(1, 1, 108, 593, 59, 0xFF00D8FF, 30000),      M(25, 25, 138, 623, 60, 0xFF00D8FF, 5000),
    M(3, 5, 114, 599, 59, 0xFFFFAA78, 15000),      M(4, 6, 115, 600, 60, 0xFFFFAA78, 50000),
    M(26, 38, 139, 623, 61, 0xFFFFAA78, 5000),     M(7, 7, 110, 595, 59, 0xFF03F1A2, 30000),
    M(8, 8, 111, 596, 60, 0xFF03F1A2, 50000),      M(21, 21, 112, 597, 59, 0xFFAFB2B6, 450000),
    M(22, 22, 113, 598, 60, 0xFFAFB2B6, 20000),    M(23, 23, 118, 603, 59, 0xFF30BFE3, 5000),
    M(24, 24, 119, 604, 60, 0xFF30BFE3, 300000),   M(13, 15, 122, 607, 59, 0xFFF6D2A2, 250000),
    M(14, 16, 123, 608, 60, 0xFFF6D2A2, 1250000),  M(9, 11, 124, 609, 59, 0xFF6281EC, 25000),
    M(10, 12, 125, 610, 60, 0xFF6281EC, 2000000),  M(31, 39, 140, 623, 61, 0xFF6281EC, 5000),
    M(32, 34, 120, 605, 59, 0xFFF9A1B6, 25000),    M(33, 35, 121, 606, 60, 0xFFF9A1B6, 750000),
    M(17, 19, 116, 601, 59, 0xFF5962DF, 200000),   M(18, 20, 117, 602, 60, 0xFF5962DF, 15000),
    M(27, 29, 128, 613, 59, 0xFF6363E8, 1250000),  M(28, 29 + 1, 129, 614, 60, 0xFF6363E8, 500000),
    M(36, 37, 126, 611, 59, 0xFFFCD9B8, 600000),
};
// Mod index of each record above.
constexpr int32_t kModIndex[] = {1, 2, 4, 5, 6, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 21, 22, 23, 25, 26, 28, 29, 31};
// Catches a record added without its index or the reverse. It compares lengths only, so two
// entries in the wrong order pass.
static_assert(sizeof kMods / sizeof kMods[0] == sizeof kModIndex / sizeof kModIndex[0]);

// Turns the two parallel arrays into a table addressed by mod index. Indexes that kModIndex
// doesn't list, such as 3 and 9, stay null, so a lookup within range can still find nothing.
constexpr auto MakeModTable() {
  std::array<const WeaponMod*, WEAPON_MOD_COUNT> t{};
  t[0] = &kModZero;
  for (size_t i = 0; i < sizeof kModIndex / sizeof kModIndex[0]; ++i) t[size_t(kModIndex[i])] = &kMods[i];
  return t;
}
constexpr auto kModTable = MakeModTable();

// The columns that don't vary with the weapon's level. MakeInfo copies them into the live record.
struct Head {
  const char* name;
  int32_t kind;
  // The weapon's wall probe reaches clearance below level 3 and upgradedClearance from level 3 on:
  // 1.3 and then 1.4 for the scattergun.
  float clearance, upgradedClearance;
  // Mod indexes by slot; 0 marks an empty slot.
  int32_t mods[3];
  // A 0 leaves the value open for WEAPON_SetIntroLevel to fill in; any other value is kept by it.
  int32_t introLevel;
};
constexpr Head kHeads[WEAPON_COUNT] = {
    {nullptr, 0, 0, 0, {}, 0},
    {nullptr, 2, 0, 0, {}, 0},
    {"blaster", 2, 0.7f, 0.7f, {1, 2}, 1},
    {"scattergun", 2, 1.3f, 1.4f, {4, 5, 6}, 2},
    {"acidglove", 2, 0.5f, 0.5f, {7, 8}, 1},
    {"agentsglove", 2, 0.5f, 0.5f, {10, 11}, 3},
    {"hivemineglove", 2, 0.5f, 0.5f, {13, 14}, 6},
    {"shieldcaster", 2, 0, 0, {16, 17}, 20},
    {"shockrocket", 2, 1.4f, 1.4f, {19, 20, 21}, 8},
    {"crossbowgun", 2, 1.3f, 1.3f, {22, 23}, 7},
    {"flamethrower", 2, 1.45f, 1.5f, {25, 26}, 3},
    {"veruvevizez", 2, 1.4f, 1.4f, {28, 29}, 10},
    {"vacuumcannon", 2, 1.1f, 1.2f, {31}, 5},
    {"bovinator", 2, 1.2f, 1.3f, {}, 8},
    {"miniturretglove", 2, 0, 0, {}, 0},
    {"barrage", 2, 1.2f, 1.2f, {}, 20},
    {"tethershot", 1, 0, 0, {}, 0},
    {"vozudirozizu", 1, 0, 0, {}, 0},
    {"polarizer", 1, 0, 0, {}, 0},
    {"pda", 1, 0, 0, {}, 0},
    {"shrinkray", 3, 0, 0, {}, 0},
    {"boltgrabber", 3, 0, 0, {}, 0},
    {"railboots", 3, 0, 0, {}, 0},
    {"mapscanner", 3, 0, 0, {}, 0},
    {"cratecrusher", 3, 0, 0, {}, 0},
};

// Joins the constant tables into one live record. The value initialisation matters: level,
// ammunition and ownership start at zero, and level and mod slots without an entry stay null.
WeaponInfo MakeInfo(uint32_t id) {
  const Head& h = kHeads[id];
  WeaponInfo w{};
  w.name = h.name;
  w.kind = h.kind;
  w.clearance = h.clearance;
  w.upgradedClearance = h.upgradedClearance;
  // The barrage has a count of 4, so its levels 4 to 7 remain null and lookups there return null.
  for (int32_t l = 0; l < kRows[id].count; ++l) w.levels[l] = &kLevels[id][size_t(l)];
  // Must follow the loop, which would otherwise overwrite the shared pointer with the separate
  // level 6 record.
  if (id == 4) w.levels[6] = w.levels[5];  // the acid glove's levels 5 and 6 are one record
  for (int s = 0; s < 3; ++s) w.mods[s] = h.mods[s] ? kModTable[size_t(h.mods[s])] : nullptr;
  w.introLevel = h.introLevel;
  return w;
}

// Fills the records at start-up by running code, unlike the constexpr tables they point to. A
// static initialiser in another source file can't count on them being filled yet.
struct Table {
  WeaponInfo records[WEAPON_COUNT];
  Table() {
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) records[id] = MakeInfo(id);
  }
};
Table s_table;
uint32_t s_badLevelReported;  // one bit per weapon id whose level was reported out of range

}  // namespace

// The one bounds check that the lookups below build on. Slot -1 is the only one accepted. A
// negative id cast to uint32_t becomes very large and is refused too. The pointer leads into the
// live table, so writes through it last.
WeaponInfo* WEAPON_GetInfo(uint32_t id, int32_t slot) {
  return id < WEAPON_COUNT && slot == -1 ? &s_table.records[id] : nullptr;
}

// Reads any level's constants, whatever level the weapon has now. The result is also null for a
// level past the weapon's count.
const WeaponLevel* WEAPON_GetLevelStats(uint32_t id, int32_t level, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  if (!w || level < 0 || level > 7) return nullptr;
  return w->levels[level];
}

const WeaponLevel* WEAPON_GetLevelInfo(uint32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  if (!w) return nullptr;
  // A level from a saved game is checked: out of range it finds no record, reported once a weapon.
  if (w->level < 0 || w->level > 7) {
    if (!(s_badLevelReported & (1u << id))) {
      // The shift is in range because WEAPON_GetInfo has already refused ids from WEAPON_COUNT up.
      s_badLevelReported |= 1u << id;
      ERR_SetContext(ERR_WARNING, "WEAPON_GetLevelInfo", "CORE/weapon", __LINE__, "");
      ERR_Report("Weapon %u has level %d outside 0 to 7.", unsigned(id), int(w->level));
    }
    return nullptr;
  }
  // Can still be null for a level within 0 to 7, for example the wrench at level 1, so callers
  // must test the result.
  return w->levels[w->level];
}

// An unknown id or slot gives -1, which no valid level equals.
int32_t WEAPON_GetLevel(uint32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  return w ? w->level : -1;
}

// The level is unsigned, so a negative argument fails the upper bound. The weapon's own level
// count isn't consulted: a level without a record is stored, and WEAPON_GetLevelInfo then returns
// null.
int WEAPON_SetLevel(uint32_t id, uint32_t level, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  if (!w || level > 7) return 0;
  w->level = int32_t(level);
  return 1;
}

WeaponInfo* WEAPON_GetLevelledInfo(uint32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  return w && w->kind == 2 ? w : nullptr;
}

WeaponInfo* WEAPON_GetIfKind3(uint32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  return w && w->kind == 3 ? w : nullptr;
}

// Starts at level 4 and needs kind 2, while WEAPON_IsUpgraded starts at level 3 for any kind. A
// blaster at level 3 is upgraded but not above 3.
bool WEAPON_IsLevelAbove3(uint32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetLevelledInfo(id, slot);
  return w && w->level >= 4;
}

int32_t WEAPON_IsUpgraded(int32_t id, int32_t slot) { return WEAPON_GetLevel(uint32_t(id), slot) >= 3 ? 1 : 0; }

// State 2, which WEAPON_IsWithheld reports, counts as owned here.
int WEAPON_IsOwned(uint32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  return w && (w->owned == 1 || w->owned == 2) ? 1 : 0;
}

bool WEAPON_IsWithheld(int32_t id, int32_t slot) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), slot);
  return w && w->owned == 2;
}
bool WEAPON_IsOwnedFull(int32_t id, int32_t slot) { return WEAPON_IsWithheld(id, slot); }

// Stores the state and keeps the lists in step: 0 and 2 take the weapon off quick select, 1 marks
// it acquired and adds it there only on request. Other values are just stored.
bool WEAPON_SetOwned(uint32_t id, int32_t state, int32_t slot, uint8_t addToQuickSelect) {
  WeaponInfo* w = WEAPON_GetInfo(id, slot);
  if (!w) return false;
  w->owned = state;
  if (state == 0 || state == 2) {
    GS_RemoveQuickSelect(int32_t(id));
  } else if (state == 1) {
    WEAPON_MarkAcquired(id, 1);
    if (addToQuickSelect) GS_AddQuickSelect(int32_t(id));
  }
  return true;
}

bool WEAPON_MarkAcquired(uint32_t id, uint8_t on) {
  // The list calls below take the id directly, without WEAPON_GetInfo, so the range is checked
  // here.
  if (id >= WEAPON_COUNT) return false;
  if (on) {
    GS_AddVendorWeapon(int32_t(id));
    WEAPON_SetIntroLevel(int32_t(id), GS_GetCurrentLevel());
  } else {
    // Only the vendor entry goes; an introduction level already recorded stays.
    GS_RemoveVendorWeapon(int32_t(id));
  }
  return true;
}

void WEAPON_SetIntroLevel(int32_t id, int32_t levelNumber) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), -1);
  // The first nonzero value wins. Level 3 is stored as 3, or as 13 in challenge mode, and later
  // calls leave it alone.
  if (w && w->introLevel == 0) w->introLevel = levelNumber + (GS_IsChallengeMode() ? 10 : 0);
}

bool WEAPON_IsInVendorList(uint32_t id) {
  if (id >= WEAPON_COUNT || WEAPON_IsOwned(id, -1)) return false;
  const GameStateBlock* b = GS_GetBlock();
  if (!b) return false;
  // The count comes from the game state, so it is capped at the array size before the loop reads
  // that many entries.
  uint32_t n = b->vendorCount < GS_VENDOR_SLOTS ? b->vendorCount : GS_VENDOR_SLOTS;
  for (uint32_t i = 0; i < n; ++i)
    if (b->vendorList[i] == int32_t(id)) return true;
  return false;
}

const WeaponMod* WEAPON_GetMod(uint32_t index) {
  return index >= 1 && index < WEAPON_MOD_COUNT ? kModTable[index] : nullptr;
}

int32_t WEAPON_GetKind(int32_t id) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), -1);
  return w ? w->kind : 0;
}

int32_t WEAPON_GetAmmo(int32_t id) {
  WeaponInfo* w = WEAPON_GetInfo(uint32_t(id), -1);
  return w ? w->ammo : 0;
}

int32_t WEAPON_GetHoldKind(int32_t id) {
  // Weapon 0 skips the lookup and reads as hold kind 0, the same answer as a level without a
  // record.
  const WeaponLevel* l = id != 0 ? WEAPON_GetLevelInfo(uint32_t(id), -1) : nullptr;
  return l ? l->holdKind : 0;
}
