// The model table: every GDE model of the level, addressed by its slot (0 to 255) from the time it
// is loaded; and the load-time helpers that move model data into video memory so that drawing
// sends only prebuilt command lists (docs/formats/gde.md names the records they work on).
#pragma once
#include <cstdint>

struct GDE_Model;

enum { MODEL_SLOTS = 256 };

// Forgets every model (level boot).
void MODEL_Reset(void);
// The next slot, handed out in order 0, 1, 2 ..., or -1 when all 256 are used.
int32_t MODEL_NextSlot(void);
// Gives the most recently handed-out slot back (a load that failed after taking it).
void MODEL_ReleaseSlot(int32_t slot);
// Enters a model into a slot that MODEL_NextSlot gave.
void MODEL_SetSlot(int32_t slot, GDE_Model* model);
// The model of a slot; null for an id above 255 or a slot not filled.
GDE_Model* MODEL_GetById(uint32_t id);
// The slot that holds the model, or -1.
int32_t MODEL_FindSlot(const GDE_Model* model);
// Slots handed out so far.
uint32_t MODEL_UsedSlots(void);

// Load helpers. Each takes one block of video memory for a record's data and command blocks
// (each command block 4-byte aligned behind the data), copies them there and points the record's
// "in use" words at the copies; when video memory is full the record keeps its main-memory blocks.
// MODEL_CopyTextureToVram: a static mesh item (+4 u16 command size, +6 u16 data size, +8 command
// block, +12 command block in use, +16 data block, +20 data block in use); always 1.
int32_t MODEL_CopyTextureToVram(void* item);
// MODEL_CopyMeshDataToVram: a tie row (+12 vertex size, +16 vertices, +20 vertices in use, +24
// submesh count, +28 submeshes whose +4 size, +8 block, +12 block in use); 1 when copied.
int32_t MODEL_CopyMeshDataToVram(void* row);
// MODEL_CopyShrubToVram: shrub type data (+36 command size, +40 command block, +44 in use, +48
// data size, +52 data block, +56 in use); 1 when copied.
int32_t MODEL_CopyShrubToVram(void* typeData);
