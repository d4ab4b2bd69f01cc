/*
 * Init resolves the member links into a leading run and fails when none resolves. Update then
 * polls the flags of those members, records each departure in a bit mask and raises the state byte
 * with it. A full mask ends the group, so Update depends on the count that Init stored.
 */
#include "MOBYS/MobyGroup/MobyGroup.h"

#include "ENGINE/motion.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"

namespace {

MobyGroupPvars* Pv(Moby* m) { return static_cast<MobyGroupPvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

}  // namespace

const MobyClass MobyGroup_Class = {
    "MobyGroup", MobyGroup_Init, Nothing, MobyGroup_Update, nullptr,
    "MobyLink mobysToCheck[ 8 ]; u8 destroyed; u8 count; u8 pad[ 14 ];", sizeof(MobyGroupPvars), 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr};

int32_t MobyGroup_Init(Moby* m) {
  MobyGroupPvars* p = Pv(m);
  static_assert(sizeof(MobyLink) == sizeof(uint32_t));
  p->count = uint8_t(MOTION_FixMobyLinkList(reinterpret_cast<uint32_t*>(p->mobysToCheck), 8));
  m->state = 0;
  if (p->count == 0) {
    ERR_SetContext(ERR_FATAL, "MobyGroup_Init", "MOBYS/MobyGroup/MobyGroup", __LINE__, "");
    ERR_Report("Moby group \"%s\" has no mobys in it. Failing creation", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  return MOBY_INIT_CREATED;
}

void MobyGroup_Update(Moby* m, float) {
  MobyGroupPvars* p = Pv(m);
  for (uint8_t i = 0; i < p->count && i < 8; ++i) {
    const Moby* member = p->mobysToCheck[i];
    const bool gone = (member->flags & MOBY_FLAG_DYING) != 0 || (member->flags & MOBY_FLAG_ACTIVE) == 0;
    // The bit is never cleared, so a member counts once even if its flags later look alive again.
    if (gone && !(p->destroyed & (1u << i))) {
      p->destroyed = uint8_t(p->destroyed | (1u << i));
      ++m->state;
    }
  }
  // Three members give (1 << 3) - 1 = 7; eight give 255, which still fits the byte.
  if (p->destroyed == uint8_t((1u << p->count) - 1)) MOBY_DestroyMoby(m, 1);
}
