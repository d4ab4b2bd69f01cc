/*
 * Moves level ties by writing straight into their matrices, and keeps a grid entry for a tie-like
 * moby. TieManipulator_Init packs the linked ties to the front of the arrays, records their starts
 * and turns level speeds into steps per frame; TieManipulator_Update applies those steps and then
 * advances the counters that the ties share. The GenericTieForm functions use none of this: they
 * hold one grid node in the private block and relink it through GenericTieForm_Link.
 */
#include "MOBYS/TieManipulator/TieManipulator.h"

#include <algorithm>
#include <cmath>

#include "ENGINE/tie.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/matrix.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
// Turns degrees per second into radians per frame at 30 updates a second: 90 becomes about 0.0524,
// which is 3 degrees.
constexpr float kDegreesPerFrame = kFrame * 3.14159265f / 180.0f;

TieManipulatorPvars* Pv(Moby* m) { return static_cast<TieManipulatorPvars*>(m->pvars); }

MATRIX4 Identity4() {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// One correction is enough for a counter within -1 to 1 plus an offset of at most 1: 0.8 + 0.5 =
// 1.3 becomes 0.3.
float Wrap(float phase) {
  if (phase > 1.0f) return phase - 1.0f;
  if (phase < -1.0f) return phase + 1.0f;
  return phase;
}

// Places tie k's position on its three swings, link i giving the phase offsets.
void Place(TieManipulatorPvars* p, uint32_t k) {
  MATRIX4& m = *p->pMat[k];
  const float span[3] = {p->xSpan, p->ySpan, p->zSpan};
  const float counter[3] = {p->xCounter, p->yCounter, p->zCounter};
  const float par[3] = {p->xPar[k], p->yPar[k], p->zPar[k]};
  const float start[3] = {p->xStart[k], p->yStart[k], p->zStart[k]};
  for (int a = 0; a < 3; ++a) m.m[12 + a] = start[a] + TieManipulator_Ease(span[a], Wrap(counter[a] + par[a]), p->curvPar);
}

// The turn multiplies from the left, so the tie turns about its own axis, not the world's: 90
// degrees on axis 2 puts the old row 1 into row 0.
void Rotate(MATRIX4* m, int axis, float angle) {
  MATRIX4 r;
  r = Identity4();
  const float c = std::cos(angle), s = std::sin(angle);
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  r.m[a * 4 + a] = c;
  r.m[a * 4 + b] = s;
  r.m[b * 4 + a] = -s;
  r.m[b * 4 + b] = c;
  // Only the rotation rows turn: the tie keeps its position.
  MATRIX4 out = *m;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      out.m[row * 4 + col] = r.m[row * 4 + 0] * m->m[0 + col] + r.m[row * 4 + 1] * m->m[4 + col] + r.m[row * 4 + 2] * m->m[8 + col];
  *m = out;
}

const float kNoShares[11] = {};

}  // namespace

// The layout string lists the fields of TieManipulatorPvars in order; change the two together.
const MobyClass TieManipulator_Class = {
    "TieManipulator", TieManipulator_Init, TieManipulator_Destroy, TieManipulator_Update, nullptr,
    "TieLink tie[ 8 ]; f32 xAxis; f32 yAxis; f32 zAxis; f32 xRot; f32 yRot; f32 zRot; f32 xSpan; f32 ySpan; f32 zSpan; "
    "f32 xCounter; f32 yCounter; f32 zCounter; f32 speed; f32 speedPerFrame; f32 curviness; f32 curvPar; f32 scaleSpeed; "
    "f32 scaleSpeedPerFrame; f32 scaleMax; f32 scaleCounter; f32 xPerc[8]; f32 yPerc[8]; f32 zPerc[8]; f32 xPar[8]; f32 "
    "yPar[8]; f32 zPar[8]; f32 xStart[8]; f32 yStart[8]; f32 zStart[8]; MATRIX4 *pMat[8]; MATRIX4 scaleMatrix; f32 "
    "drawDistance; f32 updateDistance; f32 inverseScale; u32 linkCount;",
    sizeof(TieManipulatorPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const MobyClass GenericTieForm_Class = {
    "GenericTieForm", GenericTieForm_Init, GenericTieForm_Destroy, GenericTieForm_Update, nullptr, nullptr, 0,
    sizeof(GenericTieFormState), nullptr, nullptr, GenericTieForm_Moved, nullptr, nullptr, kNoShares, kNoShares,
    0x1198, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// With w = 0 the motion slows at both ends: span 2 at t = 0.125 gives b = 0.25 and 0.3125, where w
// = 1 gives 0.5.
float TieManipulator_Ease(float span, float t, float w) {
  const float b = t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f);
  return span * (w * b + (1.0f - w) * (3.0f * b * b - 2.0f * b * b * b));
}

int32_t TieManipulator_Init(Moby* m) {
  TieManipulatorPvars* p = Pv(m);
  p->curvPar = std::clamp(p->curviness, 0.0f, 1.0f);
  // The count starts afresh: a level value would place ties past the eight entries.
  p->linkCount = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    MOBY_FixTieLink(&p->tie[i]);
    TieInstance* tie = p->tie[i];
    if (!tie) continue;
    // Percentages are read by link i but stored by packed entry k, so empty links leave no gaps
    // for Update.
    const uint32_t k = p->linkCount;
    TIE_RemoveFromGrid(tie);
    // A percentage of 0 leaves the phase offset as the level data has it.
    if (p->xPerc[i] != 0.0f) p->xPar[k] = std::clamp(p->xPerc[i] * 0.01f, 0.0f, 1.0f);
    if (p->yPerc[i] != 0.0f) p->yPar[k] = std::clamp(p->yPerc[i] * 0.01f, 0.0f, 1.0f);
    if (p->zPerc[i] != 0.0f) p->zPar[k] = std::clamp(p->zPerc[i] * 0.01f, 0.0f, 1.0f);
    p->pMat[k] = &tie->matrix;
    // The start must be read before Place, which overwrites the position.
    p->xStart[k] = tie->matrix.m[12];
    p->yStart[k] = tie->matrix.m[13];
    p->zStart[k] = tie->matrix.m[14];
    Place(p, k);
    p->linkCount = k + 1;
  }
  if (p->linkCount == 0) return MOBY_INIT_FAILED;
  p->xRot = p->xAxis * kDegreesPerFrame;
  p->yRot = p->yAxis * kDegreesPerFrame;
  p->zRot = p->zAxis * kDegreesPerFrame;
  // The widest span sets one step for all three axes, so they finish a cycle together. Span 2 at
  // speed 2 takes 30 frames one way, a step of 1/60.
  const float s = std::max({std::fabs(p->xSpan), std::fabs(p->ySpan), std::fabs(p->zSpan)});
  const float v = std::max(p->speed, 0.01f);
  const float cycle = s / (v / 30.0f);
  if (cycle != 0.0f) p->speedPerFrame = 0.5f / cycle;
  // scaleMax 1.5 at scaleSpeed 1 gives q = 15 and a step of 1/30. A scaleMax of 1 gives q = 0 and
  // skips the division.
  const float q = (p->scaleMax - 1.0f) / (std::max(p->scaleSpeed, 0.0001f) / 30.0f);
  if (q != 0.0f) p->scaleSpeedPerFrame = 0.5f / q;
  p->scaleMatrix = Identity4();
  p->scaleMatrix.m[0] = p->scaleMatrix.m[5] = p->scaleMatrix.m[10] = 1.0f + p->scaleSpeedPerFrame;
  p->inverseScale = 1.0f / (1.0f + p->scaleSpeedPerFrame);
  // Clamped first because converting a float outside the byte's range is undefined; 300 becomes
  // 255.
  m->drawDistance = uint8_t(std::clamp(p->drawDistance, 0.0f, 255.0f));
  m->updateDistance = uint8_t(std::clamp(p->updateDistance, 0.0f, 255.0f));
  return MOBY_INIT_CREATED;
}

void TieManipulator_Destroy(Moby*) {}

void TieManipulator_Update(Moby* m, float) {
  TieManipulatorPvars* p = Pv(m);
  const float rates[3] = {p->xAxis, p->yAxis, p->zAxis};
  const float steps[3] = {p->xRot, p->yRot, p->zRot};
  for (uint32_t k = 0; k < p->linkCount && k < 8; ++k) {
    MATRIX4* mat = p->pMat[k];
    if (!mat) continue;
    // Turn and scale build on the matrix of the last update, while Place rewrites the position
    // from the recorded start, so the swing does not drift.
    for (int a = 0; a < 3; ++a)
      if (rates[a] != 0.0f) Rotate(mat, a, steps[a]);
    Place(p, k);
    MATRIX4 scaled;
    MTX_Mul(&scaled, mat, &p->scaleMatrix);
    *mat = scaled;
  }
  // Advanced after the loop, so all ties see one phase, and the first update places them where
  // Init did.
  p->xCounter = Wrap(p->xCounter + p->speedPerFrame);
  p->yCounter = Wrap(p->yCounter + p->speedPerFrame);
  p->zCounter = Wrap(p->zCounter + p->speedPerFrame);
  p->scaleCounter += p->scaleSpeedPerFrame;
  if (!(p->scaleCounter < p->scaleMax - 1.0f)) {
    const float grow = 1.0f + p->scaleSpeedPerFrame;
    // The exact comparison works because m[0] was set from this same expression. Swapping to the
    // inverse lets the shrinking phase undo the growth.
    const float next = p->scaleMatrix.m[0] == grow ? p->inverseScale : grow;
    p->scaleMatrix.m[0] = p->scaleMatrix.m[5] = p->scaleMatrix.m[10] = next;
    p->scaleCounter = 0.0f;
  }
}

int32_t GenericTieForm_Init(Moby* m) {
  // The node must be initialised before GenericTieForm_Link, which begins by unlinking it.
  ENEMYGRID_InitNode(&static_cast<GenericTieFormState*>(m->privateData)->grid, m);
  GenericTieForm_Link(m);
  m->flags |= MOBY_FLAG_OWNER_UPDATES;
  return MOBY_INIT_CREATED;
}

// The node lives in the moby's private block, so it leaves the grid before the block goes.
void GenericTieForm_Destroy(Moby* m) { ENEMYGRID_Unlink(&static_cast<GenericTieFormState*>(m->privateData)->grid); }
void GenericTieForm_Update(Moby*, float) {}

void GenericTieForm_Link(Moby* m) {
  GridNode* node = &static_cast<GenericTieFormState*>(m->privateData)->grid;
  ENEMYGRID_Unlink(node);
  // The state is read at link time, so a change of state shows in the grid from the next relink.
  ENEMYGRID_Link(node, m, m->state == 1 ? 0x1000 : 0);
}

void GenericTieForm_Moved(Moby* m) { GenericTieForm_Link(m); }
