// The hero skin: a mesh file and an optional texture file read from the disc into the launcher's
// two fixed buffers, which outlive every level run, then turned into a usable skinned mesh. The
// list of skins, the buffers and the number of the skin they hold are the launcher's
// (LauncherBlock); a skin already in the buffers is not read again, only finished again.
#pragma once
#include <cstdint>

struct GDE_Model;

// Reads the files of skin n; false after a warning (no skin is then marked as loaded).
bool HEROSKIN_BeginLoadSinglePlayerSkin(int8_t skin, int32_t option);
// Builds the mesh and its textures of the skin the last successful begin read; false without
// one, or when the mesh does not convert.
bool HEROSKIN_Finish();
// The mesh buffer while a skin is loaded, else null.
GDE_Model* HEROSKIN_GetMesh();
// "disc0:/PSP_GAME/USRDIR/ART/<name>" into out (size bytes, always terminated).
void HEROSKIN_BuildPath(char* out, uint32_t size, const char* name);
// Back to the state of a freshly loaded module (tests).
void HEROSKIN_ModuleReset();
