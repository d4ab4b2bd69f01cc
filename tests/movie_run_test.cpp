// test-labels: movie
// Whole-program runs of avtool play-movie on the demo disc: the level movie plays through the
// movie player, its frames go out as PNG files and its sound into a WAV file, and its done
// callback runs once; a name without a file is reported and still ends with one done callback.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tools/levelwriter/leveldesc.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun Avtool(const std::string& args) {
  ToolRun r;
  FILE* p = popen(("bin/avtool " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

TEST(MovieRun, TheDemoMoviePlaysThroughThePlayerAndAMissingOneStillEnds) {
  const std::string here = __FILE__;
  const std::string source = here.substr(0, here.rfind("/tests/"));
  char tmpl[] = "/tmp/dpx_movie_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(source + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  std::filesystem::create_directories(root + "/png");

  ToolRun a = Avtool("play-movie " + root + "/disc 06a --png-dir " + root + "/png --wav " + root + "/movie.wav");
  ASSERT_EQ(a.status, 0) << a.output;
  unsigned shown = 0, dropped = 0;
  int done = -1;
  const size_t at = a.output.find("frames shown");
  ASSERT_NE(at, std::string::npos) << a.output;
  ASSERT_EQ(std::sscanf(a.output.c_str() + at, "frames shown %u, dropped %u, done callbacks %d", &shown, &dropped, &done),
            3);
  EXPECT_EQ(done, 1);
  EXPECT_GE(shown + dropped, 80u) << "3 seconds at 29.97 pictures a second";
  EXPECT_GE(shown, 2u) << "shown or dropped as the sound runs: the display came on";
  size_t pngs = 0;
  for (const auto& e : std::filesystem::directory_iterator(root + "/png")) pngs += e.path().extension() == ".png";
  EXPECT_GE(pngs, size_t(shown));
  // 3 seconds of 44100 Hz stereo 16-bit sound at least.
  EXPECT_GE(std::filesystem::file_size(root + "/movie.wav"), 44u + 3u * 44100u * 4u - 4096u * 4u);

  ToolRun b = Avtool("play-movie " + root + "/disc 06z");
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_NE(b.output.find("fatal error : could not open movie file 06z!"), std::string::npos) << b.output;
  EXPECT_NE(b.output.find("frames shown 0, dropped 0, done callbacks 1"), std::string::npos) << b.output;
  std::filesystem::remove_all(root);
}

}  // namespace
