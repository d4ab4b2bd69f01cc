/*
 * Lays out a level description as one BOG file in a Blob and returns its bytes. The header and the
 * fixed-size record tables are reserved first; forms, instances, pvars and curve data are then
 * appended behind them and their offsets patched into the records. Positions are gathered in a
 * BogLayout as they become known, and later steps read them from there to resolve links, so the
 * order of the steps matters. Offsets go in through PutOffset, which also notes where each one
 * stands. Mobys are written sorted by type, while the layout lists them by their number in the
 * description.
 */
#include "tools/levelwriter/bogwriter.h"

#include <algorithm>
#include <cmath>

namespace lvlw {

namespace {

// Fills 64 bytes that must already be reserved: Blob's Put functions throw past the end and do not
// grow the buffer.
void PutMatrix(Blob& b, uint32_t at, const Matrix& m) {
  for (int i = 0; i < 16; i++) b.PutF(at + 4 * i, m[i]);
}

// Inverse of an affine matrix in the row-vector convention (rows 0 to 2 the axes, row 3 the
// translation).
Matrix AffineInverse(const Matrix& m) {
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  // Cofactors of the first row; they give the determinant here and, times 1 / det, the first
  // column of the inverse below.
  float co0 = e * i - f * h, co1 = f * g - d * i, co2 = d * h - e * g;
  float det = a * co0 + b * co1 + c * co2;
  Matrix r = Identity();
  // A matrix flattened to almost no volume has no usable inverse, so the plain identity is
  // returned, without the translation. A uniform scale of 1e-7 has a determinant of about 1e-21
  // and ends here.
  if (std::fabs(det) < 1e-20f) return r;
  float s = 1.0f / det;
  r[0] = co0 * s;
  r[1] = (c * h - b * i) * s;
  r[2] = (b * f - c * e) * s;
  r[4] = co1 * s;
  r[5] = (a * i - c * g) * s;
  r[6] = (c * d - a * f) * s;
  r[8] = co2 * s;
  r[9] = (b * g - a * h) * s;
  r[10] = (a * e - b * d) * s;
  // The inverse translation is the negated translation taken through the inverted axes, so `r`'s
  // upper rows must be complete by now. With scale 2 and translation x = 10, r[0] is 0.5 and r[12]
  // is -5: x = 1 goes to 12, and 12 * 0.5 - 5 is 1 again.
  for (int k = 0; k < 3; k++) r[12 + k] = -(m[12] * r[k] + m[13] * r[4 + k] + m[14] * r[8 + k]);
  r[3] = r[7] = r[11] = 0;
  r[15] = 1;
  return r;
}

}  // namespace

// The translation sits in elements 12 to 14, the last row, as the row-vector convention has it.
Matrix Identity(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// `out` and `layoutOut` are assigned only at the end, so a refused level leaves both as they were.
// `error` and `layoutOut` may be null, `out` may not.
bool WriteBog(const BogLevel& lv, std::vector<uint8_t>* out, std::string* error, BogLayout* layoutOut) {
  std::string dummy;
  if (!error) error = &dummy;
  BogLayout L;
  Blob b;
  // Must be the first reservation, so that the header lies at offset 0. No record can then have
  // offset 0, which leaves 0 free to mean "none" in the layout and in the file's offset words.
  b.Reserve(kBogHeaderSize, 16);
  // An override must point to at least four readable characters; a terminating zero is not looked
  // for.
  const char* tag = lv.overrides.tag ? lv.overrides.tag : "BOG ";
  for (int k = 0; k < 4; k++) b.Put8(uint32_t(k), uint8_t(tag[k]));
  b.Put32(4, lv.overrides.version >= 0 ? uint32_t(lv.overrides.version) : kBogVersion);
  b.Put32(12, lv.nogSignature);
  b.Put32(16, lv.colour);

  // Reserves a zeroed table and writes its header pair, offset then count: for headerAt 0x34 the
  // offset goes to 0x34 and the count to 0x38. An empty table keeps offset 0, which is not noted
  // as an offset word.
  auto table = [&](uint32_t headerAt, uint32_t count, uint32_t recordSize, uint32_t* where) {
    uint32_t at = count ? b.Reserve(count * recordSize, 16) : 0;
    if (count) b.PutOffset(headerAt, at);
    b.Put32(headerAt + 4, count);
    *where = at;
    return at;
  };

  // Moby order: each type's instances back to back, in type order; records of no type last.
  for (const BogMoby& m : lv.mobys) {
    // Checked before anything uses the type as an index. A negative type passes: it marks a moby
    // of no type.
    if (m.type >= int32_t(lv.mobyTypes.size())) {
      *error = "a moby names a type past the moby types";
      return false;
    }
  }
  // order[w] is the description number of the moby written as record w.
  std::vector<uint32_t> order(lv.mobys.size());
  for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
  // Stable, so mobys of one type keep the order of the description. A negative type sorts as
  // 0xFFFFFFFF and so comes last: types {1, -1, 0, 1} give the order {2, 0, 3, 1}.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    uint32_t tx = lv.mobys[x].type < 0 ? 0xFFFFFFFFu : uint32_t(lv.mobys[x].type);
    uint32_t ty = lv.mobys[y].type < 0 ? 0xFFFFFFFFu : uint32_t(lv.mobys[y].type);
    return tx < ty;
  });

  uint32_t tieInstCount = 0, shrubInstCount = 0;
  for (const BogTieType& t : lv.tieTypes) tieInstCount += uint32_t(t.instances.size());
  for (const BogShrubType& t : lv.shrubTypes) shrubInstCount += uint32_t(t.instances.size());

  // All tables are reserved before a record is filled, so a record may point to any other table.
  // The order of these calls is the order of the tables in the file.
  table(0x14, uint32_t(lv.pointLights.size()), kPointLightSize, &L.pointLights);
  table(0x1C, uint32_t(lv.dirLights.size()), kDirLightSize, &L.dirLights);
  table(0x24, lv.table1Count, lv.table1RecordSize, &L.table1);
  table(0x2C, uint32_t(lv.mobyTypes.size()), kMobyTypeSize, &L.mobyTypes);
  table(0x34, uint32_t(lv.mobys.size()), kMobySize, &L.mobys);
  table(0x3C, uint32_t(lv.triggers.size()), kTriggerSize, &L.triggers);
  table(0x44, uint32_t(lv.table3.size()), kTable3Size, &L.table3);
  table(0x4C, uint32_t(lv.curves.size()), kCurveSize, &L.curves);
  table(0x54, uint32_t(lv.tieTypes.size()), kBogTypeSize, &L.tieTypes);
  // Instances vary in size and have no table of their own, so only their total goes in here; the
  // offset word before it, 0x5C, is set when the first instance is placed. 0x6C and 0x70 do the
  // same for shrubs.
  b.Put32(0x60, tieInstCount);
  table(0x64, uint32_t(lv.shrubTypes.size()), kBogTypeSize, &L.shrubTypes);
  b.Put32(0x70, shrubInstCount);

  for (size_t i = 0; i < lv.pointLights.size(); i++) {
    const BogPointLight& p = lv.pointLights[i];
    uint32_t r = L.pointLights + uint32_t(i) * kPointLightSize;
    b.PutF(r, p.x);
    b.PutF(r + 4, p.y);
    b.PutF(r + 8, p.z);
    b.Put32(r + 16, p.colour);
    b.PutF(r + 20, p.radius);
  }
  for (size_t i = 0; i < lv.dirLights.size(); i++) {
    const BogDirLight& d = lv.dirLights[i];
    uint32_t r = L.dirLights + uint32_t(i) * kDirLightSize;
    b.PutF(r, d.x);
    b.PutF(r + 4, d.y);
    b.PutF(r + 8, d.z);
    b.Put32(r + 16, d.colour);
  }

  // Forms, then the moby records.
  for (size_t t = 0; t < lv.mobyTypes.size(); t++) {
    const BogMobyType& mt = lv.mobyTypes[t];
    // The count is stored in one byte of the type record, where 256 would become 0.
    if (mt.forms.size() > 255) {
      *error = "a moby type has more than 255 forms";
      return false;
    }
    uint32_t forms = mt.forms.empty() ? 0 : b.Reserve(kFormSize * uint32_t(mt.forms.size()), 16);
    L.formsAt.push_back(forms);
    for (size_t f = 0; f < mt.forms.size(); f++) {
      const BogForm& fm = mt.forms[f];
      uint32_t r = forms + uint32_t(f) * kFormSize;
      b.Put32(r + 0x04, fm.modelSignature);
      b.Put32(r + 0x08, fm.animSignature);
      b.Put32(r + 0x0C, fm.pcolSignature);
      b.Put32(r + 0x14, fm.collisionSignature);
      b.Put32(r + 0x18, fm.meshGameDataSignature);
      b.Put32(r + 0x20, fm.nameSignature);
      b.PutF(r + 0x28, fm.aimHeight);
      b.PutF(r + 0x2C, fm.aimRadius);
    }
  }
  // Indexed by description number, as links name their targets, not by place in the file. In the
  // order {2, 0, 3, 1}, mobyAt[2] is the first record.
  L.mobyAt.assign(lv.mobys.size(), 0);
  L.pvarsAt.assign(lv.mobys.size(), 0);
  for (uint32_t w = 0; w < order.size(); w++) L.mobyAt[order[w]] = L.mobys + w * kMobySize;

  // Instances of ties and shrubs, type by type.
  auto instances = [&](uint32_t typesAt, uint32_t headerAt, auto& types, uint32_t base, uint32_t lightAt,
                       std::vector<uint32_t>& where, auto&& fill) {
    // Set by the first instance of any type, so leading types without instances do not matter; the
    // header's offset word stays 0 if no type has one.
    uint32_t first = 0;
    for (size_t t = 0; t < types.size(); t++) {
      uint32_t tr = typesAt + uint32_t(t) * kBogTypeSize;
      b.Put32(tr, types[t].modelSignature);
      b.Put32(tr + 4, types[t].gdeSignature);
      b.Put32(tr + 8, types[t].collisionSignature);
      b.Put32(tr + 20, uint32_t(types[t].instances.size()));
      for (size_t i = 0; i < types[t].instances.size(); i++) {
        const auto& inst = types[t].instances[i];
        // The lights follow the fixed part of the record at 8 bytes each, so an instance with two
        // lights is 16 bytes longer than one with none.
        uint32_t size = base + 8 * uint32_t(inst.lights.size());
        uint32_t at = b.Reserve(size, 4);
        if (first == 0) {
          first = at;
          b.PutOffset(headerAt, at);
        }
        // A type points to its first instance only; the others follow it in the file and are found
        // by stepping over each record's lights.
        if (i == 0) b.PutOffset(tr + 16, at);
        where.push_back(at);
        PutMatrix(b, at, inst.matrix);
        fill(at, inst);
        for (size_t k = 0; k < inst.lights.size(); k++) {
          for (int j = 0; j < 8; j++) b.Put8(at + lightAt + 8 * uint32_t(k) + uint32_t(j), inst.lights[k].bytes[j]);
        }
      }
    }
  };
  // Puts the first instance on a 16-byte boundary; the ones after it are aligned to 4 bytes only.
  if (lv.tieTypes.size()) b.Align(16);
  instances(L.tieTypes, 0x5C, lv.tieTypes, kTieInstanceBase, 0x64, L.tieInstanceAt,
            [&](uint32_t at, const BogTieInstance& t) {
              b.PutF(at + 0x44, t.scale);
              b.PutF(at + 0x48, t.nearDistance);
              b.PutF(at + 0x50, t.fadeLength);
              b.Put32(at + 0x5C, t.ambient);
              b.Put8(at + 0x60, t.groupBit);
              b.Put8(at + 0x61, t.flags);
              b.Put8(at + 0x62, uint8_t(t.lights.size()));
              b.Put8(at + 0x63, t.groupMask);
            });
  // The shared lambda does not touch word 12 of a type record, so the ties' value is added here.
  for (size_t t = 0; t < lv.tieTypes.size(); t++) b.Put32(L.tieTypes + uint32_t(t) * kBogTypeSize + 12, lv.tieTypes[t].meshGameDataSignature);
  L.tieInstances = L.tieInstanceAt.empty() ? 0 : L.tieInstanceAt[0];
  if (lv.shrubTypes.size()) b.Align(16);
  instances(L.shrubTypes, 0x6C, lv.shrubTypes, kShrubInstanceBase, 0x54, L.shrubInstanceAt,
            [&](uint32_t at, const BogShrubInstance& s) {
              b.Put32(at + 0x44, s.colour);
              b.Put8(at + 0x50, s.drawDistance);
              b.Put8(at + 0x51, uint8_t(s.lights.size()));
              b.Put8(at + 0x52, s.groupBit);
              b.Put8(at + 0x53, s.flags);
            });
  L.shrubInstances = L.shrubInstanceAt.empty() ? 0 : L.shrubInstanceAt[0];

  // Moby types: default pvars and their run of mobys.
  std::vector<uint32_t> firstOfType(lv.mobyTypes.size(), 0), countOfType(lv.mobyTypes.size(), 0);
  // Works only because `order` keeps a type's mobys together: a first offset and a count then
  // describe them all. For the order {2, 0, 3, 1} above, type 1 starts at record 1 and has two.
  for (uint32_t w = 0; w < order.size(); w++) {
    int32_t t = lv.mobys[order[w]].type;
    if (t < 0) continue;
    if (countOfType[t]++ == 0) firstOfType[t] = L.mobys + w * kMobySize;
  }
  for (size_t t = 0; t < lv.mobyTypes.size(); t++) {
    const BogMobyType& mt = lv.mobyTypes[t];
    uint32_t r = L.mobyTypes + uint32_t(t) * kMobyTypeSize;
    if (L.formsAt[t]) b.PutOffset(r + 0x04, L.formsAt[t]);
    // Defaults shorter than pvarsSize are padded with zeros, so a reader that takes pvarsSize
    // bytes stays inside the block: 8 bytes for a size of 32 get 24 zeros. A type without defaults
    // keeps offset 0.
    if (!mt.defaultPvars.empty()) {
      std::vector<uint8_t> block = mt.defaultPvars;
      block.resize(std::max<size_t>(block.size(), mt.pvarsSize), 0);
      b.PutOffset(r + 0x08, b.Append(block, 16));
    }
    if (countOfType[t]) b.PutOffset(r + 0x0C, firstOfType[t]);
    b.Put32(r + 0x30, mt.nameSignature);
    b.Put32(r + 0x34, mt.pvarsSignature);
    b.Put32(r + 0x38, mt.pvarsSize);
    b.Put32(r + 0x3C, countOfType[t]);
    b.Put32(r + 0x40, uint32_t(mt.experienceA));
    b.Put32(r + 0x44, uint32_t(mt.experienceB));
    b.Put8(r + 0x48, uint8_t(mt.forms.size()));
    b.Put8(r + 0x49, mt.thirdTrack);
    b.Put8(r + 0x4A, mt.defaultState);
    b.Put8(r + 0x4B, mt.kind);
  }

  // Curves and triggers (their records first, since links point at them).
  for (size_t i = 0; i < lv.curves.size(); i++) L.curveAt.push_back(L.curves + uint32_t(i) * kCurveSize);
  for (size_t i = 0; i < lv.triggers.size(); i++) L.triggerAt.push_back(L.triggers + uint32_t(i) * kTriggerSize);

  // Placed mobys with their pvars and links.
  for (uint32_t w = 0; w < order.size(); w++) {
    const BogMoby& m = lv.mobys[order[w]];
    uint32_t r = L.mobys + w * kMobySize;
    PutMatrix(b, r, m.matrix);
    if (m.type >= 0) b.PutOffset(r + 0x40, L.mobyTypes + uint32_t(m.type) * kMobyTypeSize);
    b.Put8(r + 0x44, m.form);
    b.Put8(r + 0x45, m.state);
    b.Put8(r + 0x47, m.materialByte);
    b.Put32(r + 0x5C, m.uid);
    b.Put32(r + 0x60, m.switchKey);
    b.Put32(r + 0x64, m.flags);
    b.Put32(r + 0x68, m.colour);
    b.Put32(r + 0x6C, m.drawWord);
    b.Put8(r + 0x78, m.texU);
    b.Put8(r + 0x79, m.texV);
    b.Put8(r + 0x7A, m.shadow);
    // The type decides the size of its mobys' pvars; a moby of no type brings its own size.
    uint32_t size = m.type >= 0 ? lv.mobyTypes[m.type].pvarsSize : uint32_t(m.pvars.size());
    // The pvars pointer stays 0 here, and the moby's links are passed over too, since they would
    // be written into the pvars.
    if (!m.hasPvars || size == 0) continue;
    std::vector<uint8_t> block = m.pvars;
    if (block.size() > size) {
      *error = "a moby's pvars are longer than its type's pvars";
      return false;
    }
    // The rest is filled with zeros, not with the type's default pvars.
    block.resize(size, 0);
    uint32_t at = b.Append(block, 16);
    L.pvarsAt[order[w]] = at;
    b.PutOffset(r + 0x54, at);
    for (const BogLink& link : m.links) {
      const std::vector<uint32_t>* targets = nullptr;
      switch (link.kind) {
        case LinkKind::Moby: targets = &L.mobyAt; break;
        case LinkKind::Trigger: targets = &L.triggerAt; break;
        case LinkKind::Curve: targets = &L.curveAt; break;
        case LinkKind::Tie: targets = &L.tieInstanceAt; break;
        case LinkKind::Shrub: targets = &L.shrubInstanceAt; break;
      }
      // A link is a whole word inside the block: with 16 bytes of pvars the offsets 0, 4, 8 and 12
      // are taken, while 14 and 16 are refused.
      if (link.target >= targets->size() || link.offset + 4 > size || link.offset % 4) {
        *error = "a pvars link names a target that does not exist or lies outside the pvars";
        return false;
      }
      // Replaces whatever the description's pvars held in this word.
      b.PutOffset(at + link.offset, (*targets)[link.target]);
    }
  }

  for (size_t i = 0; i < lv.curves.size(); i++) {
    const BogCurve& c = lv.curves[i];
    uint32_t r = L.curveAt[i];
    uint32_t pts = b.Reserve(16 * uint32_t(c.points.size()), 16);
    for (size_t k = 0; k < c.points.size(); k++) {
      for (int j = 0; j < 4; j++) b.PutF(pts + 16 * uint32_t(k) + 4 * uint32_t(j), c.points[k][j]);
    }
    b.PutOffset(r + 4, pts);
    // The width comes from the first point's values alone, so all points must carry equally many.
    const uint8_t perPoint = c.values.empty() ? 0 : uint8_t(c.values[0].size());
    // Bytes given by the description are written as they are, in place of the computed block.
    if (!c.extra.empty()) {
      b.PutOffset(r + 8, b.Append(c.extra, 16));
    } else if (!c.points.empty()) {
      // Segment lengths (the last point's 0), the total, then each point's values.
      std::vector<float> block;
      float total = 0.0f;
      // Points (0, 0, 0), (3, 4, 0) and (3, 4, 12) give the lengths 5, 12, 0 and the total 17.
      // With one value per point the block is seven floats, 28 bytes. The fourth number of a point
      // plays no part in the length.
      for (size_t k = 0; k < c.points.size(); k++) {
        float len = 0.0f;
        if (k + 1 < c.points.size()) {
          const float dx = c.points[k + 1][0] - c.points[k][0], dy = c.points[k + 1][1] - c.points[k][1],
                      dz = c.points[k + 1][2] - c.points[k][2];
          len = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        block.push_back(len);
        total += len;
      }
      block.push_back(total);
      for (const std::vector<float>& v : c.values) block.insert(block.end(), v.begin(), v.end());
      const uint32_t at = b.Reserve(4 * uint32_t(block.size()), 16);
      for (size_t k = 0; k < block.size(); k++) b.PutF(at + 4 * uint32_t(k), block[k]);
      b.PutOffset(r + 8, at);
    }
    b.Put16(r + 20, uint16_t(c.points.size()));
    b.Put8(r + 22, perPoint);
  }
  for (size_t i = 0; i < lv.triggers.size(); i++) {
    const BogTrigger& t = lv.triggers[i];
    uint32_t r = L.triggerAt[i];
    // The matrix fills 0x04 to 0x43 and its inverse 0x44 to 0x83. A trigger flattened to no volume
    // gets the identity as its inverse.
    PutMatrix(b, r + 0x04, t.world);
    PutMatrix(b, r + 0x44, AffineInverse(t.world));
    b.Put32(r + 0x84, t.nameSignature);
    b.Put8(r + 0x88, t.kind);
  }
  for (size_t i = 0; i < lv.table3.size(); i++) {
    const BogTable3Record& t = lv.table3[i];
    uint32_t r = L.table3 + uint32_t(i) * kTable3Size;
    for (int k = 0; k < 3; k++) b.Put32(r + 4 * uint32_t(k), t.words[k]);
    if (!t.target.empty()) b.PutOffset(r + 12, b.Append(t.target, 16));
  }

  // Done before the size is taken, so that the size word counts the padding: data ending at 1001
  // gives a file of 1008 bytes. L.size keeps the true size even when an override changes the word.
  b.Align(16);
  L.size = b.size();
  b.Put32(8, lv.overrides.sizeWord >= 0 ? uint32_t(lv.overrides.sizeWord) : b.size());
  *out = b.bytes();
  if (layoutOut) *layoutOut = L;
  return true;
}

}  // namespace lvlw
