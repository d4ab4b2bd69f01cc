/*
 * Moves resting bolts between the actor pool and a compact grid store as the camera travels, and
 * draws the bolts that are awake. BoltActor_SetAreaCentre records the camera position, and
 * BoltActor_FrameArea turns it into a rectangle of cells; when that changes, uncovered cells are
 * woken at once and a sleep pass is requested, in which BoltActor_SleepOutside packs away what now
 * lies outside. All of this shares s_Store, where sleeping bolts lie in cells outside the current
 * area. For drawing, BoltActor_DrawGlows has to run before BoltActor_DrawModels, because it
 * measures the camera distances that the model pass reads.
 */
#include "MOBYS/BoltController/BoltStore.h"

#include <cmath>
#include <cstring>

#include "ENGINE/actor.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/draw.h"
#include "SHARED/maths.h"
#include "ENGINE/view.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"

namespace {

constexpr float kCell = 16.0f;
constexpr float kModelFar = 35.0f;
constexpr float kModelOpaque = 30.0f;
constexpr float kGlowFar = 30.0f;
constexpr float kGlowFull = 20.0f;
constexpr uint32_t kGlowKey = 0x80007044u;
constexpr int32_t kModelList = 256;
constexpr int32_t kGlowVertices = 4096;  // the frame's sprite space
constexpr int32_t kInstanceBlocks = 512;  // the frame's lightweight instance buffer
constexpr uint16_t kGlowTextureSize = 64;  // stands in for level texture slot 7's size
// A form's position here is the model index that BoltDenominations refers to.
const Signature kModelForms[3] = {0x5B5510B3u, 0x2E8F4524u, 0x9BC6D3EFu};
constexpr Signature kBoltType = 0x5B5510B3u;

// Each record is on one list at a time, either the free list from freeHead or the list of one
// cell, chained through the upper 12 bits of its link. heads holds the first record of each cell,
// row by row; it is null when there is no grid, and the loops over cells test for that.
struct Store {
  VEC3 min{};
  float sizeY = 1.0f;
  int32_t columns = 0, rows = 0;
  uint16_t* heads = nullptr;
  BoltSleepRecord records[BOLT_STORE_RECORDS];
  uint16_t freeHead = BOLT_STORE_END;
  BoltAreaRect area{};
  VEC3 centre{};
  bool centreKnown = false;
} s_Store;

struct BoltModel {
  GDE_Model* model = nullptr;
  LW_Model lw{};
  float radius = 0.5f;
  float scale = 1.0f;
};
BoltModel s_Models[3];

BoltGlowVertex s_Glows[kGlowVertices];
BoltActor* s_Lists[3][kModelList];
uint8_t s_Alphas[3][kModelList];
uint32_t s_InstanceBlocks[kInstanceBlocks][16];
BoltDrawStats s_Stats;

// Screen pixels to 1/16 pixel steps (sprites are culled before they can leave the range).
int16_t Sub16(float pixels) {
  const float v = pixels * 16.0f;
  // Steps past the int16_t range, about 2048 pixels from the centre, saturate instead of wrapping
  // to the other side of the screen.
  return int16_t(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : std::lround(v));
}

BoltAreaRect WholeGrid() { return {0, s_Store.columns - 1, 0, s_Store.rows - 1}; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool Inside(const BoltAreaRect& r, int32_t column, int32_t row) {
  return column >= r.firstColumn && column <= r.lastColumn && row >= r.firstRow && row <= r.lastRow;
}

// Rebuilds the position from the cell's corner and the packed offsets, so a bolt can return up to
// 1/16 unit off in x and z. The record itself is left as it is, because the caller still follows
// its link and frees the whole list afterwards.
void Wake(uint16_t index, int32_t column, int32_t row) {
  const BoltSleepRecord& r = s_Store.records[index];
  const VEC3 p{s_Store.min.x + float(column) * kCell + float(r.x) / 16.0f,
               s_Store.min.y + float(r.height) * s_Store.sizeY / 65536.0f,
               s_Store.min.z + float(row) * kCell + float(r.z) / 16.0f};
  const int32_t denomination = (r.link >> 1) & 7;
  if (!(r.link & 1)) {
    BoltActor_SpawnResting(denomination, &p, nullptr);
    return;
  }
  const uint16_t mask = uint16_t(BoltActor_Params()->mask | 1u);
  // The record keeps no pointer to the moby the bolt lay on, so the moby is searched for again
  // below the bolt. If none is found there now, the bolt is dropped instead of resting in mid-air.
  if (Moby* m = COLL_FindMobyOnDownSegment(&p, mask, 0, 0xFFFFFFFFu, 0, 0.4f))
    BoltActor_SpawnResting(denomination, &p, m);
  else
    BoltActor_SpawnDropped(denomination, &p);
}

// Packs the bolt into a free record of its cell: false when the store is full.
bool Sleep(const BoltActor* b) {
  if (s_Store.freeHead == BOLT_STORE_END || !s_Store.heads) return false;
  const uint16_t index = s_Store.freeHead;
  BoltSleepRecord& r = s_Store.records[index];
  // The free list must advance before the link is overwritten below, since the link holds the next
  // free record.
  s_Store.freeHead = r.link >> 4;
  const int32_t column = b->rest.column, row = b->rest.row;
  uint16_t& head = s_Store.heads[row * s_Store.columns + column];
  // Clamps before converting, so that a bolt on or past the cell's edge cannot wrap round to the
  // opposite side: an offset of 16 units would be 256 steps and is stored as 255. For the height,
  // 8 units above the floor of a 32 unit high level give 16384, which Wake turns back into 8.
  const auto pack = [](float v, float scale, int32_t top) {
    const float f = v * scale;
    return f <= 0.0f ? 0 : f >= float(top) ? top : int32_t(f);
  };
  r.x = uint8_t(pack(b->position.x - (s_Store.min.x + float(column) * kCell), 16.0f, 255));
  r.z = uint8_t(pack(b->position.z - (s_Store.min.z + float(row) * kCell), 16.0f, 255));
  r.height = uint16_t(pack(b->position.y - s_Store.min.y, 65536.0f / s_Store.sizeY, 65535));
  // The old head becomes the next record, so the bolt goes to the front of its cell. In an empty
  // cell, denomination 2 on a moby gives 0xFFF5: end mark 4095, then 2 in bits 1-3 and the moby
  // bit.
  r.link = uint16_t((head << 4) | ((b->denomination & 7) << 1) | (b->carrier ? 1 : 0));
  head = index;
  return true;
}

}  // namespace

void BoltActor_InitStore() {
  s_Store.heads = nullptr;
  s_Store.columns = s_Store.rows = 0;
  if (const ColMesh* mesh = COL_GetWorldMesh()) {
    s_Store.min = mesh->boundsMin;
    // A flat level has no height: its bolts keep the floor's height with a unit scale.
    s_Store.sizeY = mesh->extent.y > 0.0f ? mesh->extent.y : 1.0f;
    // Rounded up so that a partly covered cell at the border still exists: an extent of 100 units
    // needs 7 columns.
    s_Store.columns = int32_t(std::ceil(mesh->extent.x / kCell));
    s_Store.rows = int32_t(std::ceil(mesh->extent.z / kCell));
    if (s_Store.columns > 0 && s_Store.rows > 0)
      s_Store.heads = static_cast<uint16_t*>(MEM_Alloc(uint32_t(s_Store.columns * s_Store.rows) * 2u, 0,
                                                        "MOBYS/BoltController/BoltActor", __LINE__));
    // Without heads the grid is empty and Sleep refuses each bolt, so they simply stay awake.
    if (!s_Store.heads) s_Store.columns = s_Store.rows = 0;
  }
  BoltActor_ResetStore();
}

void BoltActor_ResetStore() {
  for (int32_t i = 0; s_Store.heads && i < s_Store.columns * s_Store.rows; ++i) s_Store.heads[i] = BOLT_STORE_END;
  // Chains all records into the free list in index order, which also drops whatever they held.
  for (int32_t i = 0; i < BOLT_STORE_RECORDS; ++i)
    s_Store.records[i].link = uint16_t((i + 1 < BOLT_STORE_RECORDS ? i + 1 : BOLT_STORE_END) << 4);
  s_Store.freeHead = 0;
  // Nothing sleeps yet, so the whole grid counts as awake. The first real area then lies within
  // it, has no cell to wake, and if it is smaller its change starts the sleep pass.
  s_Store.area = WholeGrid();
}

BoltAreaRect BoltActor_AreaRect(const VEC3* point, float radius) {
  // Keeps the upper bound at 0 for an empty grid, so that no cell index comes out as -1.
  const int32_t cHi = s_Store.columns - 1 < 0 ? 0 : s_Store.columns - 1;
  const int32_t rHi = s_Store.rows - 1 < 0 ? 0 : s_Store.rows - 1;
  // A point 100 units from the minimum with a radius of 35 covers 65 to 135 units, which is
  // columns 4 to 8 if the grid is that wide. Points beyond the grid end up in its border cells.
  return {Clamp(int32_t((point->x - s_Store.min.x - radius) / kCell), 0, cHi),
          Clamp(int32_t((point->x - s_Store.min.x + radius) / kCell), 0, cHi),
          Clamp(int32_t((point->z - s_Store.min.z - radius) / kCell), 0, rHi),
          Clamp(int32_t((point->z - s_Store.min.z + radius) / kCell), 0, rHi)};
}

void BoltActor_CellOf(const VEC3* p, int32_t* column, int32_t* row) {
  const BoltAreaRect r = BoltActor_AreaRect(p, 0.0f);
  *column = r.firstColumn;
  *row = r.firstRow;
}

int32_t BoltActor_UpdateArea(const VEC3* centre) {
  const BoltAreaRect next = BoltActor_AreaRect(centre, BOLT_AREA_RADIUS);
  if (next == s_Store.area) return 0;
  for (int32_t row = next.firstRow; s_Store.heads && row <= next.lastRow; ++row) {
    for (int32_t column = next.firstColumn; column <= next.lastColumn; ++column) {
      // Cells that were already in the area hold no sleeping bolts, so just the newly uncovered
      // ones are searched.
      if (Inside(s_Store.area, column, row)) continue;
      uint16_t& head = s_Store.heads[row * s_Store.columns + column];
      if (head == BOLT_STORE_END) continue;
      uint16_t last = head;
      for (uint16_t i = head; i != BOLT_STORE_END; i = s_Store.records[i].link >> 4) {
        Wake(i, column, row);
        last = i;
      }
      // The whole list goes to the front of the free list.
      BoltSleepRecord& tail = s_Store.records[last];
      // One write joins the lists, whatever their length: with cell list 5, 9 and free head 20,
      // record 9 now leads to 20 and the free list starts 5, 9, 20. The low four bits are kept but
      // have no meaning in a free record.
      tail.link = uint16_t((s_Store.freeHead << 4) | (tail.link & 0xF));
      s_Store.freeHead = head;
      head = BOLT_STORE_END;
    }
  }
  // Set after the loop, which needs the old area to tell which cells are new.
  s_Store.area = next;
  return 1;
}

void BoltActor_SleepOutside() {
  ActorClass* cls = BoltActor_Class();
  for (ActorBlock* block = cls->firstBlock; block; block = block->next) {
    for (int32_t i = 0; i < block->used;) {
      auto* b = static_cast<BoltActor*>(ACTOR_Element(cls, block, i));
      // A bolt that finds no free record stays awake: its money is never thrown away.
      if (b->state != BOLT_RESTING || Inside(s_Store.area, b->rest.column, b->rest.row) || !Sleep(b)) {
        ++i;
        continue;
      }
      // The block's last actor fills the gap, and i stays put so that this actor is tested too. A
      // BoltActor pointer held across this call may therefore refer to another bolt afterwards.
      --block->used;
      if (i != block->used) *b = *static_cast<BoltActor*>(ACTOR_Element(cls, block, block->used));
    }
  }
  // The sweep is done, so the pass requested by BoltActor_FrameArea ends here.
  BoltActor_SetSleepPass(0);
}

void BoltActor_SetAreaCentre(MobyType*) {
  const MATRIX4* cam = CAM_GetViewCamera();
  if (!cam) return;  // no camera built yet
  s_Store.centre = {cam->m[12], cam->m[13], cam->m[14]};
  s_Store.centreKnown = true;
}

void BoltActor_FrameArea() {
  // An unchanged area returns 0 and so requests no sweep.
  if (s_Store.centreKnown) BoltActor_SetSleepPass(BoltActor_UpdateArea(&s_Store.centre));
}

void BoltActor_ClearSleepPass(void*) { BoltActor_SetSleepPass(0); }
// Until a new centre is recorded, BoltActor_FrameArea does nothing and the current area stays in
// force.
void BoltActor_ForgetAreaCentre() { s_Store.centreKnown = false; }

int32_t BoltActor_SleepingCount() {
  int32_t n = 0;
  for (int32_t c = 0; s_Store.heads && c < s_Store.columns * s_Store.rows; ++c)
    for (uint16_t i = s_Store.heads[c]; i != BOLT_STORE_END; i = s_Store.records[i].link >> 4) ++n;
  return n;
}
BoltAreaRect BoltActor_CurrentArea() { return s_Store.area; }

// ---- Drawing ---------------------------------------------------------------------------------

void BoltActor_InitModels() {
  for (BoltModel& m : s_Models) m = BoltModel{};
  // Called from a type load: the level's types are those of the BOG data being loaded.
  const BogInfo* info = BOG_Info;
  for (uint32_t t = 0; info && info->mobyTypes && t < info->mobyTypeCount; ++t) {
    const MobyType& type = info->mobyTypes[t];
    if (type.name != kBoltType) continue;
    for (uint32_t f = 0; type.forms && f < type.formCount; ++f)
      for (int32_t k = 0; k < 3; ++k)
        if (type.forms[f].name == kModelForms[k] && type.forms[f].model) {
          s_Models[k].model = type.forms[f].model;
          LW_ModelCreate(&s_Models[k].lw, type.forms[f].model, 0xFFFF);
          // A model built from a tie knows its bounding radius and its vertex factor.
          if (s_Models[k].lw.kind == 0 && s_Models[k].lw.sphere.w > 0.0f) s_Models[k].radius = s_Models[k].lw.sphere.w;
          if (s_Models[k].lw.scale[0] > 0.0f) s_Models[k].scale = s_Models[k].lw.scale[0];
        }
    break;
  }
}

void BoltActor_DrawGlows() {
  const MATRIX4* cam = CAM_GetViewCamera();
  s_Stats.glowVertices = 0;
  s_Stats.glows = s_Glows;
  if (!cam) return;  // no camera built yet: nothing to measure from
  const VEC3 eye{cam->m[12], cam->m[13], cam->m[14]};
  const MATRIX4& view = *VIEW_GetViewMatrix();
  const MATRIX4& projection = *VIEW_GetProjectionMatrix();
  // Converts view coordinates to pixels from the screen centre; 240 and 136 are the half width and
  // half height that sprites are culled against below.
  const float scaleX = projection.m[0] * 240.0f, scaleY = projection.m[5] * 136.0f;
  int32_t used = 0;
  DRAW_View* drawView = DRAW_BuffersReady() ? DRAW_GetView(0) : nullptr;
  bool full = false;
  BoltActor_ForEach([&](BoltActor* b) {
    const float dx = b->position.x - eye.x, dy = b->position.y - eye.y, dz = b->position.z - eye.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Stored before any early return, because models are drawn out to 35 units and need the
    // distance of bolts whose glow is too far away or no longer fits.
    b->cameraDistance = d;
    if (full || d > kGlowFar) return;
    const BoltDenomination& den = BoltDenominations[b->denomination];
    const int32_t n = int32_t(den.glowCount);
    float s = den.glowSize, ds = den.glowSizeStep;
    if (d > kGlowFull) {
      // Glows shrink instead of turning transparent: full size up to 20 units, half at 25, nothing
      // at 30.
      const float k = 1.0f - (d - kGlowFull) / (kGlowFar - kGlowFull);
      s *= k;
      ds *= k;
    }
    // A glow takes two vertices, and a bolt gets room for all its glows or none. Once one bolt
    // does not fit, later ones get no glow this frame either, though their distances are still
    // measured.
    if (kGlowVertices - used < 2 * n) {
      full = true;
      return;
    }
    float offset = den.glowOffset;
    for (int32_t k = 0; k < n; ++k, offset += den.glowOffsetStep) {
      const VEC3 p{b->position.x + b->forward.x * offset, b->position.y + b->forward.y * offset,
                   b->position.z + b->forward.z * offset};
      const float vx = p.x * view.m[0] + p.y * view.m[4] + p.z * view.m[8] + view.m[12];
      const float vy = p.x * view.m[1] + p.y * view.m[5] + p.z * view.m[9] + view.m[13];
      const float vz = p.x * view.m[2] + p.y * view.m[6] + p.z * view.m[10] + view.m[14];
      const float w = -vz;
      // The view looks along negative z, so w is the depth in front of the camera. Glows behind it
      // or almost at it are skipped before the divisions by w.
      if (w < 0.1f) continue;
      const float size = s + float(k) * ds;
      const float r = size * scaleX / w;
      const float sx = vx * scaleX / w, sy = vy * scaleY / w;
      // The radius widens the limits, so a glow whose centre is off screen is kept while its edge
      // may still show.
      if (std::fabs(sx) > 240.0f + r || std::fabs(sy) > 136.0f + r) continue;
      s_Glows[used++] = {0, 0, 0, Sub16(sx - r), Sub16(sy - r), w};
      s_Glows[used++] = {kGlowTextureSize, kGlowTextureSize, den.glowColour, Sub16(sx + r), Sub16(sy + r), w};
      // The frame's draw queue gets the glow as a screen sprite of the same size.
      if (drawView) DRAW_Billboard(drawView, &p, kGlowKey, den.glowColour, 0, size, size);
    }
  });
  s_Stats.glowVertices = used;
  s_Stats.glows = s_Glows;
}

void BoltActor_DrawModels() {
  int32_t count[3] = {0, 0, 0};
  BoltActor_ForEach([&](BoltActor* b) {
    if (b->cameraDistance >= kModelFar) return;
    const uint32_t model = BoltDenominations[b->denomination].model;
    if (count[model] >= kModelList) return;
    const VEC4 sphere{b->position.x, b->position.y, b->position.z, s_Models[model].radius};
    if (!FRUSTUM_SphereVisible(&sphere)) return;  // the five side planes of the view
    s_Lists[model][count[model]++] = b;
  });
  const uint32_t ambient = MOBY_GetLevel() ? MOBY_GetLevel()->ambient & 0xFFFFFFu : 0xFFFFFFu;
  // The three models share the blocks, and each finishes its two runs before the next begins,
  // which keeps them contiguous for queueing. Two opaque bolts and one translucent one of the
  // first model take blocks 0, 1 and 511; the second model goes on from 2 upwards and 510
  // downwards. When the ends meet, the remaining listed bolts are not drawn.
  int32_t front = 0, back = kInstanceBlocks;  // opaque blocks from the front, translucent from the back
  for (int32_t k = 0; k < 3; ++k) {
    s_Stats.listed[k] = count[k];
    s_Stats.opaque[k] = 0;
    s_Stats.alphas[k] = s_Alphas[k];
    const int32_t firstOpaque = front, lastTranslucent = back;
    for (int32_t i = 0; i < count[k] && front < back; ++i) {
      const BoltActor* b = s_Lists[k][i];
      const float d = b->cameraDistance;
      // At 32.5 units the fade is halfway and alpha is 127. The list ends before 35 units, so the
      // factor stays above zero, and a bolt just past 30 that still rounds to 255 is treated as
      // opaque.
      const uint8_t alpha = d < kModelOpaque ? 255 : uint8_t(int32_t((1.0f - (d - kModelOpaque) / 5.0f) * 255.9f));
      s_Alphas[k][i] = alpha;
      const float sc = s_Models[k].scale;
      MATRIX3 rows;
      const float r[9] = {b->right.x * sc,   b->right.y * sc,   b->right.z * sc,
                          b->up.x * sc,      b->up.y * sc,      b->up.z * sc,
                          b->forward.x * sc, b->forward.y * sc, b->forward.z * sc};
      std::memcpy(rows.m, r, sizeof r);
      const VEC3 at{b->position.x, b->position.y, b->position.z};
      uint32_t* block = alpha == 255 ? s_InstanceBlocks[front++] : s_InstanceBlocks[--back];
      LW_BuildInstanceBlock(block, &s_Models[k].lw, &rows, &at, (uint32_t(alpha) << 24) | ambient);
      if (alpha == 255) ++s_Stats.opaque[k];
    }
    // Bolts of a model the level lacks are counted and take blocks, but are not queued.
    if (!s_Models[k].model) continue;
    if (front > firstOpaque)
      LW_QueueModel(0, s_InstanceBlocks[firstOpaque], uint32_t(front - firstOpaque), &s_Models[k].lw, 0, 0);
    if (back < lastTranslucent)
      LW_QueueModel(1, s_InstanceBlocks[back], uint32_t(lastTranslucent - back), &s_Models[k].lw, 0, 0);
  }
}

const BoltDrawStats* BoltActor_GetDrawStats() { return &s_Stats; }
