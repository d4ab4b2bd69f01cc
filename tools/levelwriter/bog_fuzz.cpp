// Fuzz target of the BOG level description: any bytes as a BOG file must be taken whole or refused
// with nothing converted, and a file that is taken must leave only pointers that lie in it: the
// walk below reads every record the moby, tie and shrub code and the lighting will read, and the
// pvars block of every moby whose type declares one.
#include <cstdint>
#include <cstring>

#include "ENGINE/moby.h"
#include "ENGINE/moby_links.h"
#include "SHARED/BOG/bog.h"
#include "tools/levelwriter/fuzz_support.h"

namespace {

void Walk(const BogInfo& i, const uint8_t* base, size_t size) {
  auto inFile = [&](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (n && (b < base || b + n > base + size)) __builtin_trap();
    if (n) lvlfuzz::Touch(b + n - 1);
  };
  inFile(i.pointLights, 24u * i.pointLightCount * (i.pointLights != nullptr));
  inFile(i.dirLights, 20u * i.dirLightCount * (i.dirLights != nullptr));
  for (uint32_t t = 0; i.shrubTypes && t < i.shrubTypeCount; t++) {
    ShrubInstance* s = i.shrubTypes[t].instances;
    for (uint32_t k = 0; k < i.shrubTypes[t].instanceCount; k++, s = SHRUB_NextInstance(s)) inFile(s, sizeof *s + 8u * s->lightCount);
  }
  for (uint32_t t = 0; i.tieTypes && t < i.tieTypeCount; t++) {
    TieInstance* s = i.tieTypes[t].instances;
    for (uint32_t k = 0; k < i.tieTypes[t].instanceCount; k++, s = TIE_NextInstance(s)) inFile(s, sizeof *s + 8u * s->lightCount);
  }
  for (uint32_t t = 0; i.mobyTypes && t < i.mobyTypeCount; t++) {
    const MobyType& type = i.mobyTypes[t];
    if (type.forms) inFile(type.forms, sizeof(MobyForm) * type.formCount);
    if (type.defaultPvars) inFile(type.defaultPvars, type.pvarsSize);
    if (type.instances) inFile(type.instances, sizeof(Moby) * type.instanceCount);
  }
  for (uint32_t m = 0; i.mobys && m < i.mobyCount; m++) {
    const Moby& moby = i.mobys[m];
    // A class reads the pvars its type declares without asking whether they are there.
    if (moby.type && moby.type->pvarsSize && !moby.pvars) __builtin_trap();
    if (moby.type && moby.pvars) inFile(moby.pvars, moby.type->pvarsSize);
    // Every pvars word, taken as a link the way the classes' fix-ups take it: a moby link reaches
    // only a moby record whose type is one of the types, a curve link only a curve whose points
    // were turned into addresses in the file.
    for (uint32_t w = 0; moby.type && moby.pvars && w + 4 <= moby.type->pvarsSize; w += 4) {
      uint32_t offset;
      std::memcpy(&offset, static_cast<const uint8_t*>(moby.pvars) + w, 4);
      uint8_t* data = const_cast<uint8_t*>(base);
      if (auto* t = static_cast<Moby*>(MOBY_LinkTarget(data, uint32_t(size), offset, sizeof(Moby)));
          t && MOBY_IsRecordOf(t, i.mobys, i.mobyCount, sizeof(Moby)) && t->type &&
          !MOBY_IsRecordOf(t->type, i.mobyTypes, i.mobyTypeCount, sizeof(MobyType))) {
        __builtin_trap();
      }
      if (auto* c = static_cast<BogCurve*>(MOBY_LinkTarget(data, uint32_t(size), offset, BOG_CURVE_SIZE));
          c && MOBY_IsRecordOf(c, i.curves, i.curveCount, BOG_CURVE_SIZE)) {
        inFile(c->points, 16u * c->pointCount);
      }
    }
  }
  for (uint32_t c = 0; i.curves && c < i.curveCount; c++) {
    inFile(i.curves[c].points, 16u * i.curves[c].pointCount);
    if (i.curves[c].extra) inFile(i.curves[c].extra, 1);
  }
  for (uint32_t k = 0; i.table3 && k < i.table3Count; k++) {
    if (i.table3[k].target) inFile(i.table3[k].target, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000000) return 0;
  lvlfuzz::ResetPool();
  uint8_t* copy = lvlfuzz::Copy(data, size, 0);
  BOG_Reset();
  if (BOG_LoadFile(copy, uint32_t(size), 0, 0)) {
    if (BOG_Info) Walk(*BOG_Info, copy, size);
  } else if (size && std::memcmp(copy, data, size) != 0) {
    __builtin_trap();  // a refused file was changed
  }
  lvlfuzz::Release(copy);
  return 0;
}
