// test-labels: mobytable
// The built-in registry of moby classes: the asset loader searches it by name signature and the
// level loader checks each type's pvars against the level data, so every entry must be in order,
// carry its own name's signature, and declare a pvars text that lays out to its stated size.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ENGINE/moby.h"
#include "tools/levelwriter/pvars.h"

namespace {

std::string Upper(const char* s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(uint8_t(c)));
  return u;
}

TEST(MobyTable, EveryClassIsInOrderWithItsSignatureHooksAndPvarsLayout) {
  const MobyTableView table = MOBY_GetTable();
  ASSERT_GT(table.count, 0u);
  for (uint32_t i = 0; i < table.count; ++i) {
    const MobyTableEntry& e = table.entries[i];
    ASSERT_NE(e.mobyClass, nullptr) << i;
    const MobyClass& cls = *e.mobyClass;
    ASSERT_NE(cls.name, nullptr) << i;
    SCOPED_TRACE(cls.name);
    EXPECT_EQ(e.name, SIG_CalcCaseInsensitiveSignature(cls.name));
    if (i > 0) { EXPECT_LT(Upper(table.entries[i - 1].mobyClass->name), Upper(cls.name)); }
    EXPECT_NE(cls.init, nullptr);
    EXPECT_NE(cls.destroy, nullptr);
    if (!(cls.flags & MOBY_CLASS_NO_UPDATE)) { EXPECT_NE(cls.update, nullptr); }
    if (cls.pvarsText) {
      lvlw::PvarsLayout layout;
      std::string error;
      ASSERT_TRUE(lvlw::ParsePvars(cls.pvarsText, &layout, &error)) << error;
      EXPECT_EQ(layout.size, cls.pvarsSize);
    } else {
      EXPECT_EQ(cls.pvarsSize, 0u);
    }
    EXPECT_EQ(MOBY_FindClass(e.name), &cls);
  }
}

}  // namespace
