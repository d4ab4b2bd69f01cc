// Minimal first cut: a neutral pad.
#include "platform/ctrl/ctrl.h"

#include <cstring>

namespace {
void Neutral(CtrlData* d) {
  std::memset(d, 0, sizeof(*d));
  d->lx = d->ly = 128;
}
}  // namespace

extern "C" {
int32_t sceCtrlSetSamplingCycle(int32_t) { return 0; }
int32_t sceCtrlGetSamplingCycle(int32_t* c) { if (c) *c = 0; return 0; }
int32_t sceCtrlSetSamplingMode(int32_t) { return 0; }
int32_t sceCtrlGetSamplingMode(int32_t* m) { if (m) *m = 0; return 0; }
int32_t sceCtrlPeekBufferPositive(CtrlData* d, int32_t n) { for (int i = 0; i < n; ++i) Neutral(&d[i]); return n; }
int32_t sceCtrlReadBufferPositive(CtrlData* d, int32_t n) { for (int i = 0; i < n; ++i) Neutral(&d[i]); return n; }
int32_t sceCtrlPeekLatch(CtrlLatch* l) { *l = {0, 0, 0, 0xFFFFFFFFu}; return 0; }
int32_t sceCtrlReadLatch(CtrlLatch* l) { *l = {0, 0, 0, 0xFFFFFFFFu}; return 0; }
}

namespace plat {
void CtrlSetLiveSource(CtrlLiveSourceFn) {}
bool CtrlParsePadScript(const std::string&, std::string* e) { if (e) *e = "not yet"; return false; }
bool CtrlLoadPadScript(const char*, std::string* e) { if (e) *e = "not yet"; return false; }
void CtrlClearPadScript() {}
bool CtrlHasPadScript() { return false; }
void CtrlScriptFrame(uint32_t, uint32_t* b, uint8_t* x, uint8_t* y) { *b = 0; *x = *y = 128; }
uint32_t CtrlCurrentScriptFrame() { return 0; }
void CtrlSample() {}
void CtrlReset() {}
}  // namespace plat
