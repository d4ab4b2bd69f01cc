// The follow camera's arm sweep: the arm (from a start near the pivot above the hero to the
// camera) swept through the level as a tapered volume, radius endRadius at the camera end and
// startRadius at the start. Every world triangle, tie and shrub triangle, moby box and moby sphere
// near it is handed to an obstacle test that decides whether it intrudes into the arm's cone and,
// if so, how the arm must swing (its start sliding within the carry range, the camera end keeping
// the arm's length) to just clear it. The best candidate over all obstacles is handed back; when
// there is none, the start falls back to the largest carry change any test tried.
//
// Positions handed to the cone tests and obstacle tests are relative to the camera end t, in
// world axes. The sweep frame has the rows side, up and armDir (the unit vector from t toward
// the start). Equal start and end radii sweep a cylinder (apexDistInv 0).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct ColMesh;
struct MobyCollPrim;

struct CameraSweepRequest {
  VEC3 pivot;
  VEC3 armStart;     // in/out
  VEC3 armEnd;       // in/out
  float startRadius;
  float endRadius;
  VEC3 hitOffset;    // out, on a hit: the winning contact's offset from the arm's axis
  float carryUp;     // in/out: the start's offset from the pivot along upAxis
  float carrySide;   // in/out: along sideAxis
  VEC3 upAxis;
  VEC3 sideAxis;
  float carryUpMin, carryUpMax;
  float carrySideMax;
  VEC3 escapeDir;    // the preferred direction to dodge in
};

struct CameraSweep {
  MATRIX3 frame;  // rows side, up, armDir
  VEC3 armDelta;  // armStart - armEnd
  VEC3 back;      // -armDir
  float endRadiusSq;
  float maxRadius;
  float apex, apexInv;
  float armLength, armLengthInv;
  float apexDist, apexDistInv;  // radius at x from the end: endRadius (1 + x apexDistInv)
  VEC3 boxMin, boxMax;
  // Results of the obstacle tests.
  VEC3 endShift;
  VEC3 newArmStart;
  float newCarryUp, newCarrySide;
  VEC3 fallbackStart;
  float fallbackMove;  // squared carry change of the fallback; -1 at set-up
  float fallbackCarryUp, fallbackCarrySide;
  VEC3 hitOffset;
  float bestScore;  // 1e30: none
  float bestReach;
};

// A triangle relative to the camera end, with (when the sweep built them) its corners turned into
// the sweep frame.
struct CameraSweepTriangle {
  VEC3 v[3];
  VEC3 inFrame[3];
};
struct CameraSweepBox {
  VEC3 axis[3];  // unit
  VEC3 centre;
  VEC3 half;
};
struct CameraSweepSphere {
  VEC3 centre;
  float radius;
};

// ---- The sweep ----------------------------------------------------------------------------------
// 1 when a test found a candidate (end, start, carries and hitOffset updated); 0 with the fallback
// start and carries applied, or with everything untouched when no test recorded one (and for an
// arm of no length). Grid objects take part when (their grid flags & mask) == value.
int32_t CAM_SweepArm(CameraSweepRequest* request, uint16_t mask, uint16_t value);
// 0 (the record unusable) for an arm of no length.
int32_t CAM_SweepBegin(CameraSweep* sweep, const CameraSweepRequest* request);
void CAM_SweepLevel(CameraSweep* sweep, CameraSweepRequest* request, const ColMesh* world);
void CAM_SweepMesh(CameraSweep* sweep, CameraSweepRequest* request, const ColMesh* mesh, const MATRIX4* objectMatrix);
void CAM_SweepPrims(CameraSweep* sweep, CameraSweepRequest* request, const MobyCollPrim* prims, uint8_t count,
                    const MATRIX4* objectMatrix);

// ---- Obstacle tests (each may improve the sweep's result) ----------------------------------------
void CAM_SweepArmVsTriangle(CameraSweep* sweep, const CameraSweepRequest* request, const CameraSweepTriangle* tri);
void CAM_SweepArmVsBox(CameraSweep* sweep, const CameraSweepRequest* request, const CameraSweepBox* box);
void CAM_SweepArmVsSphere(CameraSweep* sweep, const CameraSweepRequest* request, const CameraSweepSphere* sphere);

// ---- Cone tests ----------------------------------------------------------------------------------
// The cone runs from the camera end along row 2 of frame over length, radius `radius` (1 + x
// apexDistInv) at x (radiusSq its square at 0). 1 on contact: point (t-relative, world axes),
// normal, and offAxis 0 when the axis itself meets the obstacle, else a positive measure.
int32_t CAM_ConeVsTriangle(float* offAxis, VEC3* point, VEC3* normal, const CameraSweepTriangle* tri,
                           const MATRIX3* frame, uint8_t inFrame, float length, float radiusSq, float radius,
                           float apexDist, float apexDistInv);
int32_t CAM_ConeVsBox(float* offAxis, VEC3* point, VEC3* normal, const CameraSweepBox* box, const MATRIX3* frame,
                      uint8_t inFrame, float length, float radiusSq, float radius, float apexDist, float apexDistInv);
int32_t CAM_ConeVsSphere(float* offAxis, VEC3* point, VEC3* normal, const CameraSweepSphere* sphere,
                         const MATRIX3* frame, uint8_t inFrame, float length, float radiusSq, float radius,
                         float apexDist, float apexDistInv);

// ---- Polygon helpers (sweep-frame coordinates, the axis along z) -------------------------------
// The polygon clipped to near <= z <= far (out holds up to 2 count vertices); its vertex count.
int32_t CAM_ClipPolygonDepth(VEC3* out, const VEC3* poly, int32_t count, float near, float far);
// The polygon's point nearest the z axis in x and y, and its squared distance; 0 with (0, 0, z on
// the plane normal.p + d = 0) when the axis passes through it.
float CAM_PolygonNearestToAxis(VEC3* out, const VEC3* poly, int32_t count, const VEC3* normal, float d);
// The polygon clipped to [0, far] with the taper undone: 1 with the nearest point and its squared
// (untapered) distance when below radiusSq. scratch holds 2 count vertices.
int32_t CAM_ClipPolygonClosest(float* dist, VEC3* out, VEC3* scratch, const VEC3* poly, int32_t count,
                               const VEC3* normal, float d, float far, float radiusSq, float apexDist,
                               float apexDistInv);
// One box face against the cone: 1 when it replaced the best.
int32_t CAM_ConeVsQuad(float* best, VEC3* bestPoint, VEC3* bestNormal, const VEC3 quad[4], const VEC3* normal,
                       float length, float radiusSq, float apexDist, float apexDistInv);

// ---- Swing constructions --------------------------------------------------------------------------
// The point in the plane through contact with the unit normal, at distance rb from the contact and
// ra from the centre's projection, on the side of reference (of hint when reference lies within
// 0.01 of the line). 0 (out untouched) when there is no such point.
int32_t CAM_SwingToContact(VEC3* out, const VEC3* centre, const VEC3* reference, const VEC3* contact,
                           const VEC3* normal, const VEC3* hint, float rb, float ra);
// The point on the circle around centre in the plane through it with normal circleNormal, of
// radius sqrt(rc^2 - (centre . circleNormal)^2), where a sphere of radius b touches the plane
// planeNormal . x = a from its positive side. 0 when there is none.
int32_t CAM_SwingToPlane(VEC3* out, const VEC3* centre, const VEC3* planeNormal, const VEC3* circleNormal, float a,
                         float b, float rc);
// unit(v x first), else unit(v x the triangle's plane normal), else unit(v x last); 0 when all fail.
int32_t CAM_TriangleSwingNormal(VEC3* out, const CameraSweepTriangle* tri, const VEC3* v, const VEC3* first,
                                const VEC3* last);
