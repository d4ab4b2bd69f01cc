// Empty functions of the renderer (display lists, draw queue, sort buckets, materials, lights,
// lightweight models, render effects), for the calls the game shell makes before the
// renderer is built. Each reports to the stub recorder (CORE/stub_recorder.h) and does nothing
// else, but for the memory manager's start and release.
#pragma once
#include <cstdint>

#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/maths.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/sort.h"
#include "ENGINE/draw.h"
#include "ENGINE/rendereffect.h"
#include "CORE/Lightweight/LW_Model.h"




// ---- What the moby, tie and shrub drawing calls ----------------------------------------------
// Each records its name (and a summary of its arguments) with the stub recorder; the recorder's
// answer is the result (a view class, a record's address).

struct GDE_Model;






// The material flag of a moby's first material.
struct Moby;
void MOBY_SetFirstMaterialFlag(Moby* moby, uint32_t flag);

// The texture binder's half-light drawing flag (models drawn with halved light colours).
void MATERIAL_SetHalfLight(uint32_t on);
