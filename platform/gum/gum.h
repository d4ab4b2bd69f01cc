// The matrix stacks: projection (8 deep), view (8), model (32) and texture (8).
//
// Matrices are 4x4 floats, row-major, used with row vectors (p' = p x M), like the game's MATRIX4.
// Every operation composes so that the new transform applies first, in the space of the current
// one: sceGumMultMatrix(N) makes current = N x current, and sceGumScale, sceGumTranslate, the
// rotations, sceGumPerspective, sceGumOrtho and sceGumLookAt do the same with their matrix.
// sceGumUpdateMatrix writes only the stacks changed since the last send into the current list.
#pragma once

enum GumMode : int { GUM_PROJECTION = 0, GUM_VIEW = 1, GUM_MODEL = 2, GUM_TEXTURE = 3 };

void sceGumSetStackDepths(int projection, int view, int model, int texture);  // at most 8, 8, 32, 8
void sceGumMatrixMode(int mode);
int sceGumGetMatrixMode();
void sceGumLoadIdentity();
void sceGumLoadMatrix(const float m[16]);
void sceGumMultMatrix(const float m[16]);
void sceGumStoreMatrix(float out[16]);  // reads the current matrix back
void sceGumPushMatrix();                // ignored when the stack is full
void sceGumPopMatrix();                 // ignored when only the base matrix is left
void sceGumScale(const float v[3]);
void sceGumTranslate(const float v[3]);
void sceGumRotateX(float angle);
void sceGumRotateY(float angle);
void sceGumRotateZ(float angle);
void sceGumPerspective(float fovyRadians, float aspect, float near, float far);
void sceGumOrtho(float left, float right, float bottom, float top, float near, float far);
void sceGumLookAt(const float eye[3], const float center[3], const float up[3]);
void sceGumUpdateMatrix();
// Forgets what was sent, so the next update sends every stack.
void sceGumForceUpdate();
// While on, the projection is sent with x mirrored.
void sceGumMirrorProjection(int on);
