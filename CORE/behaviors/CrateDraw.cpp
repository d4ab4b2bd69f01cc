// The batched drawing half of the crate behaviour: cells, batches, cached fragments, the draw
// callback.
#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <vector>

#include "CORE/behaviors/CrateShared.h"
#include "ENGINE/camera.h"
#include "ENGINE/material.h"
#include "SHARED/maths.h"
#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/shadow.h"
#include "ENGINE/view.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"

namespace {

// Draws crates in batches, one per form, from GU command fragments cached per crate. Building a
// group lays a grid over its crates, sizes the batches and gathers the lights; a second step
// writes each crate's matrix and lights into its fragment. At draw time the camera picks a cell,
// that cell's crates fill the batches, and each visible crate calls its fragment and then the
// model's lists. The index in type->instances ties cells, entries and fragments together. A group
// must be built first, and a crate that moves must go through CrateShared_Moved, or its cached
// matrix and centre go stale.
constexpr char kPath[] = "CORE/behaviors/CrateShared";
constexpr uint32_t kWorldSelect = 0x3A000000u, kRet = 0x0B000000u, kAmbient = 0x5C000000u;
constexpr uint32_t kLightOn = 0x18000000u;
constexpr uint32_t kVertexType = 0x13A;  // the lightweight models' vertex format
// Light budget of a newly written fragment. The draw works with four light slots, so this leaves
// at least one for dynamic lights.
constexpr uint32_t kFragmentBudget = 3;
constexpr uint32_t kCategory = 0;

// The level's lights at half intensity, shared by every half-light group.
struct HalfLights {
  // Set even when the level has no lights, so that empty arrays are not taken for arrays still to
  // be built.
  bool built = false;
  std::vector<PointLight> points;
  std::vector<DirectionalLight> dirs;
};
HalfLights s_Half;
uint32_t s_LightsLeftOn = 0;

VEC3 Origin(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// Replaces both arrays, which ends the pointers that half-light groups hold into the old ones.
// BuildGroup therefore calls it only before the first build or while the group list is empty.
void BuildHalfLights() {
  s_Half = HalfLights{};
  s_Half.built = true;
  const BogInfo* b = BOG_Info;
  if (!b) return;
  const auto* points = static_cast<const PointLight*>(b->pointLights);
  for (uint32_t i = 0; points && i < b->pointLightCount; ++i) {
    PointLight p = points[i];
    // The shift halves all channels at once, and the mask drops the bit each channel passes to its
    // neighbour: 0xFF8040 shifts to 0x7FC020 and is masked to 0x7F4020.
    p.colour = (p.colour >> 1) & 0x7F7F7Fu;
    s_Half.points.push_back(p);
  }
  const auto* dirs = static_cast<const DirectionalLight*>(b->dirLights);
  for (uint32_t i = 0; dirs && i < std::min<uint32_t>(2, b->dirLightCount); ++i) {
    DirectionalLight d = dirs[i];
    d.colour = (d.colour >> 1) & 0x7F7F7Fu;
    s_Half.dirs.push_back(d);
  }
}

// The model's sphere centre in world space. The distance, frustum and light checks use this point,
// while the cell grid goes by the crate's origin.
VEC3 EntryCentre(const CrateFormBatch& batch, const Moby* crate) {
  const VEC3 c{batch.model.sphere.x, batch.model.sphere.y, batch.model.sphere.z};
  VEC3 out;
  MTX_TransformPoint(&out, &crate->matrix, &c);
  return out;
}

// Only the first component is read, and it scales all three axes. A scale of 0 counts as 1, as it
// would flatten the crate to a point.
float ModelScale(const CrateFormBatch& batch) { return batch.model.scale[0] != 0.0f ? batch.model.scale[0] : 1.0f; }

// Room for one more fragment in the group's buffer: the buffer grows in place while it is the
// pool's newest allocation, else a new buffer is started.
uint32_t* FragmentRoom(CrateGroup* g) {
  // Sizes are in bytes but the pointer steps in 32-bit words, hence the division: 112 bytes used
  // means word 28. The room is not claimed here; the caller adds what it wrote to fragmentUsed.
  if (g->fragmentBuffer && g->fragmentSize - g->fragmentUsed >= CRATE_FRAGMENT_BYTES)
    return g->fragmentBuffer + g->fragmentUsed / 4;
  if (g->fragmentBuffer && MEM_ExtendLast(g->fragmentBuffer, g->fragmentUsed + CRATE_FRAGMENT_BYTES)) {
    g->fragmentSize = g->fragmentUsed + CRATE_FRAGMENT_BYTES;
    return g->fragmentBuffer + g->fragmentUsed / 4;
  }
  auto* fresh = static_cast<uint32_t*>(MEM_AllocAligned(4, CRATE_FRAGMENT_BYTES, kCategory, kPath, __LINE__));
  if (!fresh) return nullptr;
  // The previous buffer is dropped from the group but not freed, because earlier fragments still
  // point into it.
  g->fragmentBuffer = fresh;
  g->fragmentUsed = 0;
  g->fragmentSize = CRATE_FRAGMENT_BYTES;
  return fresh;
}

bool InFrustum(const VEC3& c, float radius) {
  const VEC4 sphere{c.x, c.y, c.z, radius};
  return FRUSTUM_SphereVisible(&sphere) != 0;
}

}  // namespace

// Plain pointer subtraction, so the crate must be an element of this group's own instance array.
uint32_t CrateShared_Index(const CrateGroup* group, const Moby* crate) {
  return uint32_t(crate - group->type->instances);
}

// The count comes from the last draw that had something to draw; a draw with empty batches returns
// before updating it.
uint32_t CrateShared_LightsLeftOn() { return s_LightsLeftOn; }

bool CrateShared_CameraPosition(VEC3* out) {
  const MATRIX4* cam = CAM_GetViewCamera();
  if (!cam) return false;
  *out = {cam->m[12], cam->m[13], cam->m[14]};
  return true;
}

// Also false for a crate outside the selected cell, since only batched crates have an entry.
// Squared distances are compared, so no root is needed.
bool CrateShared_CameraWithin(const Moby* crate, float distance) {
  const CrateState* c = CrateShared_State(crate);
  VEC3 cam;
  if (!c || !c->entry || !CrateShared_CameraPosition(&cam)) return false;
  const float dx = c->entry->centre.x - cam.x, dy = c->entry->centre.y - cam.y, dz = c->entry->centre.z - cam.z;
  return dx * dx + dy * dy + dz * dz < distance * distance;
}

// Splits the x and z extent of the active crates into cells and gives each cell the indices of the
// crates in it or within cellSize of it. Draw takes the same cellSize as its draw distance, so one
// cell's list serves a camera anywhere inside that cell. A crate can therefore be listed in
// several cells.
void CrateShared_BuildCells(CrateCellGrid* cells, Moby* instances, uint32_t count, float cellSize) {
  *cells = CrateCellGrid{};
  float minX = 1e30f, minZ = 1e30f, maxX = -1e30f, maxZ = -1e30f;
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(instances[i].flags & MOBY_FLAG_ACTIVE)) continue;
    any = true;
    const VEC3 o = Origin(&instances[i]);
    minX = std::min(minX, o.x), maxX = std::max(maxX, o.x);
    minZ = std::min(minZ, o.z), maxZ = std::max(maxZ, o.z);
  }
  cells->offsets = static_cast<uint16_t*>(MEM_AllocZeroed(1, sizeof(uint16_t), kCategory, kPath, __LINE__));
  if (!any) return;  // no cells: a group without crates selects none
  // At least 1, so a single crate, whose extent is zero, still gets one column and the divisions
  // below stay defined.
  const float width = maxX - minX > 1.0f ? maxX - minX : 1.0f;
  const float depth = maxZ - minZ > 1.0f ? maxZ - minZ : 1.0f;
  // Rounded up, so cells come out no larger than cellSize: a width of 250 with a cellSize of 100
  // gives 3 columns of about 83.3.
  cells->columns = int32_t(std::ceil(width / cellSize));
  cells->rows = int32_t(std::ceil(depth / cellSize));
  cells->minX = minX, cells->minZ = minZ;
  cells->cellWidth = width / float(cells->columns);
  cells->cellDepth = depth / float(cells->rows);
  cells->invWidth = 1.0f / cells->cellWidth;
  cells->invDepth = 1.0f / cells->cellDepth;
  const uint32_t n = uint32_t(cells->columns * cells->rows);
  auto member = [&](uint32_t cell, const Moby& m) {
    const int32_t row = int32_t(cell) / cells->columns, col = int32_t(cell) % cells->columns;
    const VEC3 o = Origin(&m);
    return minX + float(col) * cells->cellWidth - cellSize <= o.x &&
           o.x <= minX + float(col + 1) * cells->cellWidth + cellSize &&
           minZ + float(row) * cells->cellDepth - cellSize <= o.z &&
           o.z <= minZ + float(row + 1) * cells->cellDepth + cellSize;
  };
  const uint32_t batched = std::min(count, CRATE_MAX_BATCHED);
  // The first pass counts what the second one stores. Both must apply the same test, or w would
  // run past the end of indices.
  uint32_t total = 0;
  for (uint32_t c = 0; c < n; ++c)
    for (uint32_t i = 0; i < batched; ++i)
      if ((instances[i].flags & MOBY_FLAG_ACTIVE) && member(c, instances[i])) ++total;
  // One offset more than there are cells, so that offsets[c] to offsets[c + 1] bounds the list of
  // the last cell too.
  cells->offsets = static_cast<uint16_t*>(MEM_AllocZeroed(n + 1, sizeof(uint16_t), kCategory, kPath, __LINE__));
  cells->indices = static_cast<uint8_t*>(MEM_AllocZeroed(total ? total : 1, 1, kCategory, kPath, __LINE__));
  if (!cells->offsets || !cells->indices) {
    // With no columns SelectCell settles on cell -1, so the missing arrays are not read.
    cells->columns = cells->rows = 0;
    return;
  }
  uint32_t w = 0;
  for (uint32_t c = 0; c < n; ++c) {
    cells->offsets[c] = uint16_t(w);
    for (uint32_t i = 0; i < batched; ++i)
      if ((instances[i].flags & MOBY_FLAG_ACTIVE) && member(c, instances[i])) cells->indices[w++] = uint8_t(i);
  }
  cells->offsets[n] = uint16_t(w);
}

void CrateShared_BuildGroup(CrateGroup* group, const CrateGroupParams* params, MobyType* type) {
  // Saved across the reset below, which would otherwise cut the rest of the list off behind this
  // group.
  const CrateGroup* next = group->next;
  *group = CrateGroup{};
  group->next = const_cast<CrateGroup*>(next);
  group->params = params;
  group->type = type;
  // Not 0, which is a real cell: SelectCell would take it as already selected and leave the
  // batches empty.
  group->currentCell = -1;
  if (!s_Half.built || !CrateShared_GroupList()) BuildHalfLights();
  if (type->instanceCount > CRATE_MAX_BATCHED) {
    // Instance indices are kept in one byte: the rest collide and break but are never drawn.
    ERR_SetContext(ERR_WARNING, "CrateShared_BuildGroup", kPath, __LINE__, "");
    ERR_Report("Crate type 0x%08X has %u instances; only the first %u are drawn.", unsigned(type->name),
               unsigned(type->instanceCount), unsigned(CRATE_MAX_BATCHED));
  }
  CrateShared_BuildCells(&group->cells, type->instances, type->instanceCount, params->cellSize);
  if (type->formCount) {
    group->batches = static_cast<CrateFormBatch*>(
        MEM_AllocZeroed(type->formCount, sizeof(CrateFormBatch), kCategory, kPath, __LINE__));
  }
  const uint32_t cellCount = uint32_t(group->cells.columns * group->cells.rows);
  for (uint32_t f = 0; group->batches && f < type->formCount; ++f) {
    CrateFormBatch& b = group->batches[f];
    LW_ModelCreate(&b.model, type->forms[f].model, 0xFFFF);
    // Only one cell is batched at a time, so the largest count of this form in one cell is enough:
    // cells holding 2, 5 and 3 need 5 entries.
    int32_t capacity = 0;
    for (uint32_t c = 0; c < cellCount; ++c) {
      int32_t n = 0;
      for (uint32_t k = group->cells.offsets[c]; k < group->cells.offsets[c + 1]; ++k)
        if (type->instances[group->cells.indices[k]].form == f) ++n;
      capacity = std::max(capacity, n);
    }
    b.capacity = capacity;
    if (capacity)
      b.entries = static_cast<CrateBatchEntry*>(
          MEM_AllocZeroed(uint32_t(capacity), sizeof(CrateBatchEntry), kCategory, kPath, __LINE__));
    // SelectCell stops at the capacity, so 0 keeps it from writing through a null pointer.
    if (!b.entries) b.capacity = 0;
  }
  if (type->instanceCount)
    group->fragments = static_cast<CrateFragment*>(
        MEM_AllocZeroed(type->instanceCount, sizeof(CrateFragment), kCategory, kPath, __LINE__));
  const uint32_t ambient = BOG_Info ? BOG_Info->colour : 0;
  if (params->halfLight) {
    group->ambient = (ambient >> 1) & 0x7F7F7Fu;
    // These point into the shared arrays rather than copy them, so they hold only until s_Half is
    // rebuilt.
    group->points = s_Half.points.data(), group->pointCount = uint32_t(s_Half.points.size());
    group->dirs = s_Half.dirs.data(), group->dirCount = uint32_t(s_Half.dirs.size());
  } else {
    group->ambient = ambient & 0xFFFFFFu;
    const BogInfo* b = BOG_Info;
    group->points = b ? static_cast<const PointLight*>(b->pointLights) : nullptr;
    group->pointCount = b && b->pointLights ? b->pointLightCount : 0;
    group->dirs = b ? static_cast<const DirectionalLight*>(b->dirLights) : nullptr;
    group->dirCount = b && b->dirLights ? std::min<uint32_t>(2, b->dirLightCount) : 0;
  }
}

// Writes the select command, twelve matrix words and the lights, and returns the position after
// them. The closing return is left out, so each caller must store kRet there before the list is
// called.
uint32_t* CrateShared_WriteFragment(uint32_t* dst, int32_t* lightsWritten, CrateGroup* group, CrateFormBatch* batch,
                                    Moby* crate, const VEC3* centre, int32_t budget) {
  MATRIX34 m;
  const float k = ModelScale(*batch);
  MTX_ScaleRowsTo34(&m, &crate->matrix, k, k, k);
  MATRIX3 r;
  r.row[0] = m.row[0], r.row[1] = m.row[1], r.row[2] = m.row[2];
  *dst++ = kWorldSelect;
  LW_WriteWorldMatrix(dst, &r, &m.row[3]);
  dst += 12;
  uint32_t written = 0;
  dst = LIGHT_WriteLevelAndNear(dst, &written, centre, uint32_t(budget), group->dirs, group->dirCount, group->points,
                                group->pointCount);
  *lightsWritten = int32_t(written);
  return dst;
}

// Covers each crate with a valid form, whichever cell is selected. Run again, it rewrites existing
// fragments in place instead of taking new room.
void CrateShared_BuildFragments(CrateGroup* group) {
  MobyType* type = group->type;
  for (uint32_t i = 0; group->fragments && group->batches && i < type->instanceCount; ++i) {
    Moby* crate = &type->instances[i];
    if (crate->form >= type->formCount) continue;
    CrateFragment& f = group->fragments[i];
    CrateFormBatch* batch = &group->batches[crate->form];
    f.dirty = 0;
    const VEC3 centre = EntryCentre(*batch, crate);
    int32_t lights = 0;
    if (!f.words) {
      uint32_t* w = FragmentRoom(group);
      if (!w) continue;
      uint32_t* end = CrateShared_WriteFragment(w, &lights, group, batch, crate, &centre, int32_t(kFragmentBudget));
      *end++ = kRet;
      f.words = w;
      // The number of lights written now is the limit for later rewrites, which must fit into the
      // same words. A crate that starts with 1 light is never given 2 in its cached fragment.
      f.budget = uint8_t(lights);
      f.lights = uint8_t(lights);
      // end already lies past the return command, so that is counted too: 20 words add 80 bytes.
      group->fragmentUsed += uint32_t(end - w) * 4;
    } else {
      uint32_t* end = CrateShared_WriteFragment(f.words, &lights, group, batch, crate, &centre, f.budget);
      *end = kRet;
      f.lights = uint8_t(lights);
    }
  }
}

// Must follow a change to a batched crate's matrix. The centre is corrected at once, while the
// fragment is only marked, and Draw brings it up to date over its next two passes.
void CrateShared_Moved(Moby* crate) {
  CrateState* c = CrateShared_State(crate);
  if (!c || !c->entry || !c->group) return;
  CrateGroup* g = c->group;
  if (g->fragments) g->fragments[CrateShared_Index(g, crate)].dirty = 2;
  if (g->batches && crate->form < g->type->formCount) c->entry->centre = EntryCentre(g->batches[crate->form], crate);
}

// Chooses the cell under the camera and refills the batches when it has changed. Without a camera
// or a grid the cell is -1 and the batches end up empty.
void CrateShared_SelectCell(CrateGroup* group) {
  CrateCellGrid& cells = group->cells;
  MobyType* type = group->type;
  VEC3 cam;
  int32_t cell = -1;
  if (cells.columns > 0 && cells.rows > 0 && CrateShared_CameraPosition(&cam)) {
    // Limited before the conversion: a camera far outside the extent uses the border cell.
    const float fc = std::clamp((cam.x - cells.minX) * cells.invWidth, 0.0f, float(cells.columns - 1));
    const float fr = std::clamp((cam.z - cells.minZ) * cells.invDepth, 0.0f, float(cells.rows - 1));
    // Cells are numbered row by row: with 4 columns, row 1 and column 2 give cell 6.
    cell = int32_t(fr) * cells.columns + int32_t(fc);
  }
  if (cell == group->currentCell) return;
  // Detaches the old cell's crates before their entries are reused; otherwise a crate left behind
  // would keep pointing at another crate's entry.
  for (uint32_t f = 0; group->batches && f < type->formCount; ++f) {
    CrateFormBatch& b = group->batches[f];
    for (int32_t e = 0; e < b.count; ++e) {
      const uint32_t index = b.entries[e].colour >> 24;
      if (index < type->instanceCount)
        if (CrateState* c = CrateShared_State(&type->instances[index])) c->entry = nullptr;
    }
    b.count = 0;
  }
  group->currentCell = cell;
  if (cell < 0 || !group->batches) return;
  for (uint32_t k = cells.offsets[cell]; k < cells.offsets[cell + 1]; ++k) {
    const uint32_t index = cells.indices[k];
    Moby* crate = &type->instances[index];
    if (!CrateShared_IsLive(crate) || crate->form >= type->formCount) continue;
    CrateFormBatch& b = group->batches[crate->form];
    if (b.count >= b.capacity) continue;
    CrateBatchEntry& e = b.entries[b.count++];
    // The instance index rides in the top byte above the ambient colour: index 5 with 0x404040
    // gives 0x05404040. Draw splits the two again.
    e.colour = index << 24 | (group->ambient & 0xFFFFFFu);
    e.centre = EntryCentre(b, crate);
    CrateShared_State(crate)->entry = &e;
  }
}

void CrateShared_RegisterDraw(CrateGroup* group) {
  MOBY_RegisterDrawCallback(group, [](void* g) { CrateShared_Draw(static_cast<CrateGroup*>(g)); }, 0);
}

void CrateShared_Draw(CrateGroup* group) {
  CrateShared_SelectCell(group);
  MobyType* type = group->type;
  bool any = false;
  for (uint32_t f = 0; group->batches && f < type->formCount; ++f) any = any || group->batches[f].count > 0;
  if (!any) return;
  SHADOW_BuildLightFrustum();
  sceGuDisable(GU_BLEND);
  sceGuEnable(GU_CULL_FACE);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuTexScale(16.0f, 16.0f);
  sceGuTexOffset(0.0f, 0.0f);
  // Each word holds a command in its top byte and the argument in the lower 24 bits, so 0x17000001
  // sends command 0x17 with 1.
  for (uint32_t word : {0x17000001u, 0x5E000000u, 0x557F7F7Fu, 0x580000FFu, 0x5D0000FFu})
    sceGuSendCommandi(int(word >> 24), int(word & 0xFFFFFFu));
  sceGuSendCommandi(0x12, int(kVertexType));
  MATERIAL_SetHalfLight(group->params->halfLight);
  VEC3 cam{0, 0, 0};
  CrateShared_CameraPosition(&cam);
  const float d = group->params->cellSize;
  // Assumes all four slots may be on, so the first crate drawn turns off those it does not use.
  uint32_t leftOn = 4;
  for (uint32_t f = 0; f < type->formCount; ++f) {
    CrateFormBatch& b = group->batches[f];
    if (!b.count) continue;
    const LW_Lod& lod = b.model.lods[0];
    // Bound once per form, from the first submesh, and shared by all crates in the batch.
    if (b.model.materials && lod.submeshCount) MATERIAL_Bind(&b.model.materials[lod.submeshes[0].material], 0, 0, 0);
    for (int32_t e = 0; e < b.count; ++e) {
      CrateBatchEntry& entry = b.entries[e];
      const uint32_t index = entry.colour >> 24;
      Moby* crate = &type->instances[index];
      CrateFragment& frag = group->fragments[index];
      const float dx = entry.centre.x - cam.x, dy = entry.centre.y - cam.y, dz = entry.centre.z - cam.z;
      const bool visible = dx * dx + dy * dy + dz * dz < d * d && InFrustum(entry.centre, b.model.sphere.w);
      uint32_t on = frag.lights;
      // The GU reads a called list after the CPU has moved on, so cached words called by the last
      // draw may still be in use. The countdown from 2 leaves them alone for one draw and rewrites
      // them on the next. A crate that moves before every draw is set back to 2 each time and
      // keeps using temporary lists.
      if (frag.dirty > 0) {
        const uint8_t was = frag.dirty--;
        // Done even when the crate is out of view, so that the cached fragment is correct once it
        // comes back.
        if (was == 1) {
          int32_t lights = 0;
          uint32_t* end = CrateShared_WriteFragment(frag.words, &lights, group, &b, crate, &entry.centre, frag.budget);
          *end = kRet;
          frag.lights = uint8_t(lights);
          on = frag.lights;
          if (visible) sceGuCallList(frag.words);
        } else if (visible) {
          // Memory from the current display list, good for this one use, which also allows the
          // full light budget instead of the cached one.
          auto* w = static_cast<uint32_t*>(sceGuGetMemory(int(CRATE_FRAGMENT_BYTES)));
          if (w) {
            int32_t lights = 0;
            uint32_t* end =
                CrateShared_WriteFragment(w, &lights, group, &b, crate, &entry.centre, int32_t(kFragmentBudget));
            *end = kRet;
            on = uint32_t(lights);
            sceGuCallList(w);
          }
        }
      } else if (visible && frag.words) {
        sceGuCallList(frag.words);
      }
      if (!visible) continue;
      sceGuSendCommandi(int(kAmbient >> 24), int(entry.colour & 0xFFFFFFu));
      // Dynamic lights take only the slots the fragment left free: with 3 lights on, one more can
      // be added.
      if (dynamicLightCount && on < 4) {
        auto* w = static_cast<uint32_t*>(sceGuGetMemory(int(4 * 6 * 4 + 8)));
        if (w) {
          uint32_t near = 0;
          uint32_t* end = LIGHT_WriteNearLights(w, &near, &entry.centre, on, 4 - on, dynamicLights, dynamicLightCount,
                                                sizeof(DynamicLight));
          *end = kRet;
          sceGuCallList(w);
          on += near;
        }
      }
      // Turns off only what the crate before left on: after one with 3 lights, a crate with 1
      // disables slots 1 and 2.
      for (uint32_t slot = on; slot < leftOn; ++slot) sceGuSendCommandi(int((kLightOn >> 24) + slot), 0);
      leftOn = on;
      for (uint32_t s = 0; s < lod.submeshCount; ++s)
        if (lod.submeshes[s].commandsInUse) sceGuCallList(lod.submeshes[s].commandsInUse);
      const VEC4 sphere{entry.centre.x, entry.centre.y, entry.centre.z, b.model.sphere.w};
      if (SHADOW_SphereInLightView(&sphere)) MOBY_QueueShadowReceiver(crate, type->forms[f].model, 0xFFFFFFFFu);
    }
  }
  s_LightsLeftOn = leftOn;
  // Put back because the setting is global and would carry over to whatever is drawn next.
  MATERIAL_SetHalfLight(0);
  sceGuEnable(GU_BLEND);
  sceGuDisable(GU_LIGHTING);
}
