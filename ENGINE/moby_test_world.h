// For tests and benchmarks: a level's moby data built in memory, laid out as the BOG loader
// leaves it (one block holding the type array, the forms and the moby array, so that links are
// offsets from its start), handed to the engine with MOBY_SetLevel.
#pragma once
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ENGINE/moby.h"

class MobyTestWorld {
 public:
  // dataBytes: room for other level data (trigger volumes, curves) handed out by AddData.
  MobyTestWorld(uint32_t maxTypes, uint32_t maxMobys, uint32_t pvarsBytes = 16, uint32_t dataBytes = 0)
      : maxTypes_(maxTypes), maxMobys_(maxMobys), pvarsBytes_(pvarsBytes), dataBytes_(dataBytes) {
    size_t bytes = TypesOffset() + sizeof(MobyType) * maxTypes + sizeof(MobyForm) * 4 * maxTypes +
                   sizeof(Moby) * maxMobys + pvarsBytes * (2 * maxMobys + maxTypes) + dataBytes + 256;
    block_.assign(bytes / 16 + 1, Quad{});
  }
  ~MobyTestWorld() { MOBY_SetLevel(nullptr); }

  uint8_t* Base() { return reinterpret_cast<uint8_t*>(block_.data()); }
  uint32_t Size() const { return uint32_t(block_.size() * sizeof(Quad)); }
  uint32_t OffsetOf(const void* p) { return uint32_t(static_cast<const uint8_t*>(p) - Base()); }
  MobyType* Types() { return reinterpret_cast<MobyType*>(Base() + TypesOffset()); }
  Moby* Mobys() { return reinterpret_cast<Moby*>(Base() + MobysOffset()); }

  // A type of count instances (all free, on form 0) with up to 4 forms named 1, 2, ...; each
  // form gets a non-null model unless noModel. Instances get pvars and private blocks of
  // pvarsBytes each (the class's private size must fit).
  MobyType* AddType(const MobyClass* cls, uint32_t count, uint8_t kind = 0, uint32_t formCount = 1) {
    assert(!cls || cls->privateSize <= pvarsBytes_);
    MobyType* type = &Types()[typeCount_++];
    *type = MobyType{};
    type->mobyClass = cls;
    if (cls) {
      type->init = cls->init;
      type->destroy = cls->destroy;
      type->update = cls->update;
      type->damage = cls->damage;
    }
    type->kind = kind;
    type->instanceCount = count;
    type->pvarsSize = pvarsBytes_;
    type->defaultPvars = Pvars(maxMobys_ * 2 + typeCount_ - 1);
    type->formCount = uint8_t(formCount);
    type->forms = formCount ? &Forms()[(typeCount_ - 1) * 4] : nullptr;
    for (uint32_t f = 0; f < formCount; ++f) {
      type->forms[f] = MobyForm{};
      type->forms[f].name = f + 1;
      type->forms[f].model = reinterpret_cast<GDE_Model*>(&fakeModel_);
    }
    type->instances = &Mobys()[mobyCount_];
    for (uint32_t i = 0; i < count; ++i) {
      Moby* m = &Mobys()[mobyCount_];
      *m = Moby{};
      m->type = type;
      m->matrix.m[0] = m->matrix.m[5] = m->matrix.m[10] = m->matrix.m[15] = 1.0f;
      m->pvars = Pvars(mobyCount_);
      if (cls && cls->privateSize) m->privateData = Pvars(maxMobys_ + mobyCount_);
      ++mobyCount_;
    }
    return type;
  }
  // A record of no type in the moby array.
  Moby* AddUntyped() {
    Moby* m = &Mobys()[mobyCount_++];
    *m = Moby{};
    return m;
  }

  void Install(uint32_t ambient = 0xFF808080u) {
    MobyLevel level{Base(), Size(), Types(), typeCount_, Mobys(), mobyCount_, ambient};
    MOBY_SetLevel(&level);
  }

  // A zeroed record of level data inside the block (so links to it are offsets), 16-aligned.
  template <class T>
  T* AddData() {
    size_t at = (dataUsed_ + 15) / 16 * 16;
    if (at + sizeof(T) > dataBytes_) return nullptr;
    dataUsed_ = at + sizeof(T);
    T* p = reinterpret_cast<T*>(Base() + DataOffset() + at);
    std::memset(static_cast<void*>(p), 0, sizeof(T));
    return p;
  }

  // Places an instance as the level file does: active with a uid.
  static void Place(Moby* m, Signature uid, float x = 0, float y = 0, float z = 0) {
    m->uid = uid;
    m->flags |= MOBY_FLAG_ACTIVE;
    m->matrix.m[12] = x;
    m->matrix.m[13] = y;
    m->matrix.m[14] = z;
  }

 private:
  struct alignas(16) Quad {
    uint8_t b[16];
  };
  static size_t TypesOffset() { return 64; }  // offset 0 stays unused: a link of 0 is none
  size_t FormsOffset() const { return TypesOffset() + sizeof(MobyType) * maxTypes_; }
  size_t MobysOffset() const { return FormsOffset() + sizeof(MobyForm) * 4 * maxTypes_; }
  size_t PvarsOffset() const { return MobysOffset() + sizeof(Moby) * maxMobys_; }
  size_t DataOffset() const { return (PvarsOffset() + size_t(pvarsBytes_) * (2 * maxMobys_ + maxTypes_) + 15) / 16 * 16; }
  MobyForm* Forms() { return reinterpret_cast<MobyForm*>(Base() + FormsOffset()); }
  void* Pvars(uint32_t i) { return Base() + PvarsOffset() + size_t(pvarsBytes_) * i; }

  uint32_t maxTypes_, maxMobys_, pvarsBytes_, dataBytes_;
  size_t dataUsed_ = 0;
  uint32_t typeCount_ = 0, mobyCount_ = 0;
  std::vector<Quad> block_;
  uint8_t fakeModel_[0x40] = {};
};
