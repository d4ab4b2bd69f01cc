// test-labels: collision
// `colwriter check` loads collision files as the game does: a valid mesh passes however sparse its
// grid is (the check's pool holds what the game's loader takes), and broken files get the
// loader's report.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/colwriter/colwriter.h"
#include "tools/wadtool/wadwriter.h"

namespace {

struct Output {
  int status = -1;
  std::string text;
};

Output RunCommand(const std::string& command) {
  Output o;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.text.append(buf, n);
  const int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return o;
}

// One thin triangle along the diagonal of bounds 1000 x 1 x 1000: on cells of 5, a grid of 40,000
// sectors, few of which list it, so the file is much smaller than the sector pointers the loader
// makes for it.
std::vector<uint8_t> SparseMesh() {
  colw::Mesh m;
  const uint32_t a = m.AddVertex({0, 0, 0}), b = m.AddVertex({1000, 1, 1000}), c = m.AddVertex({1, 0, 0});
  m.AddTriangle(a, b, c, colw::SurfaceId("ground"));
  colw::GridOptions grid;
  grid.cell = {5, 5, 5};
  std::vector<uint8_t> out;
  std::string error;
  colw::ColStats stats;
  EXPECT_TRUE(colw::WriteCol(m, grid, &out, &error, &stats)) << error;
  EXPECT_EQ(stats.sectors, 40000u);
  EXPECT_LT(out.size(), 100000u) << stats.listed << " listed";
  return out;
}

TEST(ColwriterCheck, ValidFilesPassAndBrokenOnesGetTheLoadersReport) {
  char tmpl[] = "/tmp/dpx_colcheck_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::vector<uint8_t> surfaces;
  std::string error;
  colw::Surface ground;
  ground.name = "ground";
  ASSERT_TRUE(colw::WriteStd({ground}, &surfaces, &error)) << error;
  ASSERT_TRUE(wadw::WriteFile(dir + "/s.std", surfaces));
  const std::vector<uint8_t> sparse = SparseMesh();
  auto set32 = [](std::vector<uint8_t>* f, size_t at, uint32_t v) { std::memcpy(f->data() + at, &v, 4); };

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> edit;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {"sparse grid", nullptr, 0, "grid 200 x 1 x 200 of (5, 5, 5)"},
      {"header cut", [](auto* f) { f->resize(40); }, 1, "its header needs 88"},
      {"another version", [&](auto* f) { set32(f, 4, 7); }, 1, "file is actually version 7"},
      {"sector count past the file", [&](auto* f) { set32(f, 20, 0xFFFFFFF0u); }, 1, "is truncated"},
      {"triangle count past the file", [&](auto* f) { set32(f, 12, 0x7FFFFFFFu); }, 1, "is truncated"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = sparse;
    if (c.edit) c.edit(&file);
    ASSERT_TRUE(wadw::WriteFile(dir + "/m.col", file));
    Output o = RunCommand("bin/colwriter check " + dir + "/m.col " + dir + "/s.std");
    EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.text;
    EXPECT_NE(o.text.find(c.text), std::string::npos) << c.what << "\n" << o.text;
    if (c.status == 0) { EXPECT_NE(o.text.find(": OK"), std::string::npos) << o.text; }
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
