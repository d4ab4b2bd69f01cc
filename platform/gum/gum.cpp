/*
 * Keeps four stacks of 4x4 matrices and passes the top of each changed one to sceGuSetMatrix.
 * sceGumMatrixMode picks the stack that loads, transforms, pushes and pops act on; each transform
 * builds a matrix and hands it to Apply. Nothing is sent until sceGumUpdateMatrix runs, so it has
 * to come after the changes and before anything that relies on them. The state is global and has
 * no lock.
 */
#include "platform/gum/gum.h"

#include <cmath>
#include <cstring>

#include "platform/gu/gu.h"

namespace {

// Indexed by GumMode. No entry may exceed the 32 matrices that Stack::m holds.
constexpr int kMaxDepth[4] = {8, 8, 32, 8};

struct Stack {
  float m[32][16];
  int top = 0;
  int depth = 8;
  bool dirty = true;
};

Stack g_stacks[4];
int g_mode = GUM_MODEL;
bool g_mirror = false;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives each stack its base identity matrix; upper entries need none, since a push fills them
// first.
struct InitStacks {
  InitStacks() {
    for (int s = 0; s < 4; ++s) {
      g_stacks[s].depth = kMaxDepth[s];
      std::memcpy(g_stacks[s].m[0], kIdentity, sizeof kIdentity);
    }
  }
} g_initStacks;

Stack& Cur() { return g_stacks[g_mode]; }
float* Top() { return Cur().m[Cur().top]; }

void Mul(const float* a, const float* b, float* out) {
  // Apply passes the same matrix as b and out, so the product is built aside; writing straight to
  // out would spoil b midway.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
  std::memcpy(out, r, sizeof r);
}

// current = n x current: n applies first.
void Apply(const float* n) {
  Mul(n, Top(), Top());
  Cur().dirty = true;
}

void Normalize(float* v) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

}  // namespace

void sceGumSetStackDepths(int projection, int view, int model, int texture) {
  const int d[4] = {projection, view, model, texture};
  for (int s = 0; s < 4; ++s) {
    int v = d[s] < 1 ? 1 : (d[s] > kMaxDepth[s] ? kMaxDepth[s] : d[s]);
    g_stacks[s].depth = v;
    // Keeps top below depth: a model stack at top 6 cut to 4 deep drops to entry 3, a different
    // matrix, hence dirty.
    if (g_stacks[s].top >= v) g_stacks[s].top = v - 1;
    g_stacks[s].dirty = true;
  }
}

void sceGumMatrixMode(int mode) { g_mode = mode & 3; }
int sceGumGetMatrixMode() { return g_mode; }

void sceGumLoadIdentity() { sceGumLoadMatrix(kIdentity); }

void sceGumLoadMatrix(const float m[16]) {
  std::memcpy(Top(), m, sizeof(float) * 16);
  Cur().dirty = true;
}

void sceGumMultMatrix(const float m[16]) { Apply(m); }
void sceGumStoreMatrix(float out[16]) { std::memcpy(out, Top(), sizeof(float) * 16); }

void sceGumPushMatrix() {
  Stack& s = Cur();
  // With depth 8 the seventh push is the last to fit. dirty stays as it is, because the copy
  // equals the old top.
  if (s.top + 1 >= s.depth) return;
  std::memcpy(s.m[s.top + 1], s.m[s.top], sizeof s.m[0]);
  ++s.top;
}

void sceGumPopMatrix() {
  Stack& s = Cur();
  if (s.top == 0) return;
  --s.top;
  s.dirty = true;
}

void sceGumScale(const float v[3]) {
  float m[16] = {v[0], 0, 0, 0, 0, v[1], 0, 0, 0, 0, v[2], 0, 0, 0, 0, 1};
  Apply(m);
}

void sceGumTranslate(const float v[3]) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, v[0], v[1], v[2], 1};
  Apply(m);
}

void sceGumRotateX(float a) {
  float c = std::cos(a), s = std::sin(a);
  float m[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  Apply(m);
}

void sceGumRotateY(float a) {
  float c = std::cos(a), s = std::sin(a);
  float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  Apply(m);
}

void sceGumRotateZ(float a) {
  float c = std::cos(a), s = std::sin(a);
  float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Apply(m);
}

void sceGumPerspective(float fovy, float aspect, float near, float far) {
  float f = 1.f / std::tan(fovy / 2.f);
  // With near 1 and far 3 the z terms are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3
  // / 3 = 1.
  float m[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1,
                 0, 0, 2.f * far * near / (near - far), 0};
  Apply(m);
}

void sceGumOrtho(float l, float r, float b, float t, float n, float f) {
  float m[16] = {2.f / (r - l), 0, 0, 0, 0, 2.f / (t - b), 0, 0, 0, 0, -2.f / (f - n), 0,
                 -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
  Apply(m);
}

void sceGumLookAt(const float eye[3], const float center[3], const float up[3]) {
  // View space: x right, y up, looking down -z.
  float fwd[3] = {center[0] - eye[0], center[1] - eye[1], center[2] - eye[2]};
  Normalize(fwd);
  float side[3] = {fwd[1] * up[2] - fwd[2] * up[1], fwd[2] * up[0] - fwd[0] * up[2], fwd[0] * up[1] - fwd[1] * up[0]};
  Normalize(side);
  // Needs no Normalize: side and fwd are perpendicular and of unit length, provided up is not
  // parallel to fwd, which would make side zero.
  float u[3] = {side[1] * fwd[2] - side[2] * fwd[1], side[2] * fwd[0] - side[0] * fwd[2], side[0] * fwd[1] - side[1] * fwd[0]};
  float m[16] = {side[0], u[0], -fwd[0], 0, side[1], u[1], -fwd[1], 0, side[2], u[2], -fwd[2], 0,
                 -(side[0] * eye[0] + side[1] * eye[1] + side[2] * eye[2]),
                 -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
                 fwd[0] * eye[0] + fwd[1] * eye[1] + fwd[2] * eye[2], 1};
  Apply(m);
}

void sceGumUpdateMatrix() {
  static const int kType[4] = {GU_PROJECTION, GU_VIEW, GU_MODEL, GU_TEXTURE};
  for (int s = 0; s < 4; ++s) {
    Stack& st = g_stacks[s];
    if (!st.dirty) continue;
    const float* m = st.m[st.top];
    if (s == GUM_PROJECTION && g_mirror) {
      float t[16];
      std::memcpy(t, m, sizeof t);
      // Column 0 makes x' for row vectors, so its sign flips x. Working on a copy keeps the
      // stacked matrix, and what sceGumStoreMatrix returns, unmirrored.
      for (int r = 0; r < 4; ++r) t[r * 4] = -t[r * 4];
      sceGuSetMatrix(kType[s], t);
    } else {
      sceGuSetMatrix(kType[s], m);
    }
    st.dirty = false;
  }
}

void sceGumForceUpdate() {
  for (Stack& s : g_stacks) s.dirty = true;
}

void sceGumMirrorProjection(int on) {
  // Only a real change of state causes a resend.
  if ((on != 0) != g_mirror) g_stacks[GUM_PROJECTION].dirty = true;
  g_mirror = on != 0;
}
