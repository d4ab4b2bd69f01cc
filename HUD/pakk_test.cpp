// test-labels: hudframe faults
// PAKK packages made by the package writer, attached in memory and read from a file.
#include "HUD/pakk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "SHARED/IO/test_disc.h"
#include "SHARED/error_capture.h"
#include "tools/hudtool/w3dwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Sizes and fill bytes all differ, so a mixed-up entry shows in its size and in its contents.
const std::vector<Bytes> kFiles = {Bytes(20, 1), Bytes(3, 2), Bytes(40, 3)};

uint32_t& Word(Bytes& b, uint32_t at) { return reinterpret_cast<uint32_t*>(b.data())[at / 4]; }

TEST(Pakk, AttachInMemoryOnceWithOrWithoutTheExtraWord) {
  for (bool extra : {false, true}) {
    Bytes pack = hudw::BuildPakk(kFiles, extra);
    PakkReader r;
    ASSERT_EQ(PAKK_Attach(&r, pack.data()), pack.data());
    EXPECT_EQ(PAKK_GetCount(&r), 3);
    EXPECT_TRUE(PAKK_IsFixedUp(&r));
    EXPECT_FALSE(PAKK_IsFileBacked(&r));
    EXPECT_EQ(r.path, nullptr);
    // Entries count from 1: 0 and 4 are the numbers just outside a package of three.
    EXPECT_EQ(PAKK_GetEntry(&r, 0), nullptr);
    EXPECT_EQ(PAKK_GetEntry(&r, 4), nullptr);
    EXPECT_EQ(PAKK_GetEntrySize(&r, 4), 0u);
    EXPECT_EQ(PAKK_GetFileEntry(&r, 1), nullptr);
    for (int n = 1; n <= 3; ++n) {
      const auto* e = static_cast<const uint8_t*>(PAKK_GetEntry(&r, n));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(PAKK_GetEntrySize(&r, n), kFiles[n - 1].size());
      EXPECT_EQ(Bytes(e, e + kFiles[n - 1].size()), kFiles[n - 1]) << "entry " << n << (extra ? " extra" : "");
    }
    // The base is already in the table, so a second attach must skip the fix-up; adding it again
    // would move the first entry.
    void* first = PAKK_GetEntry(&r, 1);
    ASSERT_EQ(PAKK_Attach(&r, pack.data()), pack.data());
    EXPECT_EQ(PAKK_GetEntry(&r, 1), first) << "a second attach changes nothing";
  }
}

// An entry whose offset lies inside the package's own header and table would hand out the table
// as a picture: it is left out (no entry, size 0) with one report naming the package, in memory
// and from a file; the other entries stay.
TEST(Pakk, AnEntryInsideItsOwnTableIsLeftOut) {
  TestDisc disc;
  ASSERT_TRUE(disc.Make({"ART"}));
  for (bool file : {false, true}) {
    for (bool extra : {false, true}) {
      SCOPED_TRACE(testing::Message() << (file ? "file" : "memory") << (extra ? " extra" : ""));
      Bytes pack = hudw::BuildPakk(kFiles, extra);
      // The bool can stand for the flag word because the extra-word flag is bit 0. With the extra
      // word the table is 16 + 4 + 24 = 44 bytes and entry 2's offset is at byte 28; without it
      // they are 40 and 24.
      const uint32_t table = PAKK_TableBytes(extra, 3), second = 16 + 4 * extra + 8;
      ASSERT_EQ(Word(pack, 8), table);
      Word(pack, second) = table - 4;  // entry 2 starts on the table's last word
      ErrCapture reports;
      PakkReader r;
      alignas(16) static uint8_t buffer[256];
      if (file) {
        ASSERT_TRUE(disc.Write("ART/IN.PAK", pack));
        // Reads the header and table alone, which is enough: loading does not touch the entries'
        // own bytes.
        ASSERT_EQ(PAKK_LoadFile(&r, buffer, table, "ART/IN.PAK"), buffer);
      } else {
        ASSERT_EQ(PAKK_Attach(&r, pack.data()), pack.data());
      }
      ASSERT_EQ(reports.size(), 1u);
      char at[16];
      std::snprintf(at, sizeof at, "0x%X", table - 4);
      EXPECT_NE(reports.Text(0).find(std::string(": entry 2 starts at ") + at +
                                     ", inside its header and table (" + std::to_string(table) + " bytes); it is left out"),
                std::string::npos)
          << reports.Text(0);
      // A search limited to position 0 returns 0 when the text begins with the prefix.
      EXPECT_EQ(reports.Text(0).rfind(file ? "PAKK package ART/IN.PAK: " : "PAKK package at 0x", 0), 0u) << reports.Text(0);
      // The left-out entry still counts, so entry 3 keeps its number.
      EXPECT_EQ(PAKK_GetCount(&r), 3);
      EXPECT_EQ(PAKK_GetEntry(&r, 2), nullptr);
      EXPECT_EQ(PAKK_GetEntrySize(&r, 2), 0u);
      EXPECT_NE(PAKK_GetEntry(&r, 1), nullptr);
      EXPECT_EQ(PAKK_GetEntrySize(&r, 3), 40u);
    }
  }
}

TEST(Pakk, VersionsAndTableSizes) {
  struct Case {
    uint32_t flags;
    int32_t tableDelta;  // added to the stated header-and-table size
    bool ok;
  };
  // 0xF8 is a low byte with the three known flags clear, so it passes and changes nothing else.
  // 0x11060100 is one past the range, and 0x1105FF00 wraps below it. A stated size of 39 misses
  // the 40 needed, while 140 is accepted.
  const Case cases[] = {
      {0x11060000u, 0, true}, {0x110600F8u, 0, true},
      {0x11060100u, 0, false}, {0x1105FF00u, 0, false}, {0x11060000u, -1, false}, {0x11060000u, 100, true},
  };
  for (const Case& c : cases) {
    Bytes pack = hudw::BuildPakk(kFiles);
    Word(pack, 4) = c.flags;
    Word(pack, 8) += uint32_t(c.tableDelta);
    ErrCapture reports;
    PakkReader r;
    EXPECT_EQ(PAKK_Attach(&r, pack.data()) != nullptr, c.ok) << std::hex << c.flags << " " << c.tableDelta;
    EXPECT_EQ(PAKK_GetCount(&r), c.ok ? 3 : -1);
    if (!c.ok) {
      EXPECT_EQ(PAKK_GetEntry(&r, 1), nullptr);
    }
  }
  Bytes pack = hudw::BuildPakk(kFiles);
  std::memcpy(pack.data(), "PAKX", 4);
  EXPECT_FALSE(PAKK_IsValid(pack.data()));
  EXPECT_FALSE(PAKK_IsValid(nullptr));
  // The tag is put back so that the count is what gets the package refused.
  Word(pack, 0) = PAKK_TAG;
  // In 32 bits 8 * 0x20000000 would be 0, leaving a need of 16 bytes that the stated 40 would
  // meet.
  Word(pack, 12) = 0x20000000u;  // a count whose table cannot fit the stated size
  PakkReader r;
  ErrCapture reports;
  EXPECT_EQ(PAKK_Attach(&r, pack.data()), nullptr);
  EXPECT_EQ(reports.size(), 1u);
}

TEST(Pakk, FileLoadedPackagesKeepFileOffsets) {
  TestDisc disc;
  ASSERT_TRUE(disc.Make({"ART"}));
  const Bytes pack = hudw::BuildPakk(kFiles, true);
  ASSERT_TRUE(disc.Write("ART/GM.PAK", pack));
  // 30 bytes hold the whole 16-byte header but not the 44-byte table, so the refusal comes from
  // the size check and not from the header check.
  Bytes cut(pack.begin(), pack.begin() + 30);
  ASSERT_TRUE(disc.Write("ART/CUT.PAK", cut));
  alignas(16) static uint8_t buffer[256];
  PakkReader r;
  const uint32_t table = PAKK_TableBytes(1, 3);
  ASSERT_EQ(PAKK_LoadFile(&r, buffer, table, "ART/GM.PAK"), buffer);
  EXPECT_TRUE(PAKK_IsFileBacked(&r));
  EXPECT_STREQ(r.path, "ART/GM.PAK");
  const uint32_t* words = reinterpret_cast<const uint32_t*>(pack.data());
  // Four header words, the extra word and entry 1's two words come before entry 2's offset, at
  // word 7.
  EXPECT_EQ(uintptr_t(PAKK_GetFileEntry(&r, 2)), words[5 + 2]) << "the file offset, past the extra word";
  EXPECT_EQ(PAKK_GetEntrySize(&r, 3), 40u);
  {
    ErrCapture reports;
    EXPECT_EQ(PAKK_LoadFile(&r, buffer, table, "ART/CUT.PAK"), nullptr) << "a read shorter than the table";
    EXPECT_EQ(PAKK_LoadFile(&r, buffer, table - 8, "ART/GM.PAK"), nullptr) << "a size short of the table";
    // A load clears the reader before it tries anything, so the good package from above is gone.
    EXPECT_EQ(PAKK_GetCount(&r), -1);
  }
  EXPECT_EQ(PAKK_LoadFile(&r, buffer, table, "ART/NONE.PAK"), nullptr);
  EXPECT_TRUE(disc.Remove());
}

}  // namespace
