// Empty functions of the hero, for the calls the game shell makes before the hero is built.
// Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GDE_Model;

// The one hero object, as far as the shell reads it: its world matrix comes first (row 3 is the
// hero's position), which the full record keeps.
struct Player {
  MATRIX4 matrix;
};
extern Player heroObject;

void PLAYER_FrameStart();
void PLAYER_FrameUpdate(float dt);
void PLAYER_DrawHeroScreenTint();

// The hero skin mesh the launcher keeps (a converted skinned GDE), or null when there is none.
GDE_Model* HEROSKIN_GetMesh();
