// test-labels: io
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SHARED/IO/asyncfile.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/error.h"
#include "platform/umd/umd.h"

namespace {

// Report texts caught since SetUp. Capture appends to it while it is installed as the report sink,
// and Reported searches it.
std::vector<std::string> g_reports;
int Capture(int, const char* text) {
  g_reports.push_back(text);
  return 0;
}

// Matches a part of a text, so a test can leave out a prefix such as "qemIoCloseAll - " and the
// closing newline.
bool Reported(const std::string& part) {
  for (const std::string& r : g_reports) {
    if (r.find(part) != std::string::npos) return true;
  }
  return false;
}

// Gives each test a temporary folder with a disc root and a host root of its own, and fails it if
// a platform handle survives TearDown. Files on the disc are written under upper-case names
// because qemIoMapPath upper-cases what a test opens.
class DiscTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_disc_XXXXXX";
    base_ = mkdtemp(tmpl);
    usr_ = base_ + "/disc/PSP_GAME/USRDIR";
    ASSERT_EQ(std::system(("mkdir -p '" + usr_ + "/MODULES' '" + base_ + "/host'").c_str()), 0);
    // UMD_WaitReady ends a disc event only after it has opened this file; without it the first
    // injected event would be waited on forever.
    Write(usr_ + "/MODULES/KORVALDINE01.QEM", "probe");
    Write(usr_ + "/TEN.BIN", "0123456789");
    ASSERT_TRUE(plat::IoSetRoots((base_ + "/disc").c_str(), (base_ + "/host").c_str()));
    plat::UmdReset();
    g_reports.clear();
    ERR_SetReportSink(Capture);
  }
  void TearDown() override {
    // The sink goes first, so leaks that qemIoCloseAll reports here no longer land in g_reports.
    ERR_SetReportSink(nullptr);
    qemIoCloseAll();
    EXPECT_EQ(plat::IoOpenHandleCount(), 0);
    ASSERT_EQ(std::system(("rm -rf '" + base_ + "'").c_str()), 0);
  }
  static void Write(const std::string& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  // Gives an empty string for a file that cannot be opened as well as for an empty one.
  static std::string Read(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
    }
    return s;
  }
  std::string base_, usr_;
};

// Only the lower-case "disc0:" is taken as a device; "DISC0:" ends up as an ordinary name below
// USRDIR. A host name below the development root is led back to the disc, so its case expects 0.
TEST(QemIoMapPath, MapsNamesOntoTheDiscOrTheHost) {
  struct Case {
    const char* name;
    const char* mapped;
    int onHost;
  } cases[] = {
      {"level06.wad", "disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", 0},
      {"ART\\levels\\x.gim", "disc0:/PSP_GAME/USRDIR/ART/LEVELS/X.GIM", 0},
      {"C:/Qem/Projects/Dpx1/art//a.bin", "disc0:/PSP_GAME/USRDIR/ART/A.BIN", 0},
      {"host0:C:/psp/capture/frame00001.tga", "host0:C:/PSP/CAPTURE/FRAME00001.TGA", 1},
      {"host0:c:\\qem\\projects\\dpx1\\ART\\b.bin", "disc0:/PSP_GAME/USRDIR/ART/B.BIN", 0},
      {"host0:d:\\x", "host0:D:/X", 1},
      {"disc0:/psp_game//usrdir/x", "disc0:/PSP_GAME/USRDIR/X", 0},
      {"DISC0:/x", "disc0:/PSP_GAME/USRDIR/DISC0:/X", 0},
      {"a///b\\\\c", "disc0:/PSP_GAME/USRDIR/A/B/C", 0},
  };
  for (const Case& c : cases) {
    char out[QEMIO_PATH_SIZE];
    EXPECT_EQ(qemIoMapPath(out, sizeof out, c.name), c.onHost) << c.name;
    EXPECT_STREQ(out, c.mapped) << c.name;
  }
  // A long name is cut to 255 characters before mapping, the result to the buffer given.
  std::string longName(300, 'a');
  char out[QEMIO_PATH_SIZE];
  qemIoMapPath(out, sizeof out, longName.c_str());
  // The root takes 23 of the 255 characters that fit beside the terminator, which leaves 232
  // letters of the name.
  EXPECT_EQ(std::string(out), "disc0:/PSP_GAME/USRDIR/" + std::string(255 - 23, 'A'));
  char small[8];
  // "disc0:/" has 7 characters and fills the 8 bytes exactly with its terminator.
  qemIoMapPath(small, sizeof small, "abc");
  EXPECT_STREQ(small, "disc0:/");
}

TEST_F(DiscTest, NamesThatLeaveTheRootAreMissingFiles) {
  Write(base_ + "/outside.bin", "secret");
  // link.bin maps to LINK.BIN, so the lookup does reach the link; it is the link's target that
  // lies outside the disc folder.
  symlink((base_ + "/outside.bin").c_str(), (usr_ + "/LINK.BIN").c_str());
  EXPECT_LT(qemIoOpen("../../outside.bin", IO_O_RDONLY, 0), 0);
  EXPECT_LT(qemIoOpen("link.bin", IO_O_RDONLY, 0), 0);
  EXPECT_LT(qemIoOpen("host0:../outside.bin", IO_O_RDONLY, 0), 0);
  // The stream stays open here and is closed by qemIoCloseAll in TearDown.
  EXPECT_EQ(WOB_fopen("ten.bin", "rb") > 0, true);  // upper-cased onto the disc
  EXPECT_EQ(WOB_GetFileSize("TEN.BIN"), 10u);
  EXPECT_EQ(WOB_GetFileSize("../../outside.bin"), 0u);
}

TEST_F(DiscTest, DiscEventsAreWaitedOutAndTheCallRepeated) {
  EXPECT_EQ(UMD_Activate(), 0);
  EXPECT_EQ(UMD_WaitReady(1), 0);  // no event: no wait
  uint32_t events = UMD_DiscEventCount();

  plat::UmdInjectEvent(UMD_STAT_NOT_PRESENT, 1);
  // With wait 0 the drive is read once and nothing is counted; that read uses up the event
  // injected for one read.
  EXPECT_EQ(UMD_WaitReady(0), 1);  // reported, not waited for
  EXPECT_EQ(UMD_DiscEventCount(), events);

  // No disc for three reads, then a disc still initialising: the open waits, then succeeds.
  plat::UmdInjectEvent(UMD_STAT_NOT_PRESENT, 3);
  int reads = plat::UmdDriveStatReads();
  int fd = qemIoOpen("TEN.BIN", IO_O_RDONLY, 0);
  EXPECT_GE(fd, 3);
  // One read notices the event and each 100 ms step reads again, so three reads without a disc
  // need at least a fourth before the drive can be found ready.
  EXPECT_GE(plat::UmdDriveStatReads() - reads, 4);
  EXPECT_EQ(UMD_DiscEventCount(), events + 1);
  EXPECT_EQ(qemIoClose(fd), 0);

  // A failure during which the disc came back is tried once more; without an event it is not.
  plat::UmdInjectEvent(UMD_STAT_PRESENT | UMD_STAT_INITING, 2);
  EXPECT_LT(qemIoOpen("MISSING.BIN", IO_O_RDONLY, 0), 0);
  // The event is waited out before the open, which adds one to the count. The open then fails with
  // no event pending, so UMD_WaitReady(1) gives 0 and the failure is returned.
  EXPECT_EQ(UMD_DiscEventCount(), events + 2);
  EXPECT_LT(qemIoOpen("MISSING.BIN", IO_O_RDONLY, 0), 0);
  EXPECT_EQ(UMD_DiscEventCount(), events + 2);
}

TEST_F(DiscTest, HandleListsRecordOpensAndCloseAllReportsLeaks) {
  qemIoCreateLocks();
  int a = qemIoOpen("TEN.BIN", IO_O_RDONLY, 0);
  int b = qemIoOpen("TEN.BIN", IO_O_RDONLY, 0);
  int c = qemIoOpen("TEN.BIN", IO_O_RDONLY, 0);
  int x = qemIoOpenAsync("TEN.BIN", IO_O_RDONLY, 0);
  int list[QEMIO_MAX_OPEN];
  ASSERT_EQ(qemIoRecordedHandles(0, list, QEMIO_MAX_OPEN), 3);
  EXPECT_EQ(qemIoRecordedHandles(1, list, QEMIO_MAX_OPEN), 1);
  // A handle closed behind the layer's back and opened again is recorded twice; one close
  // removes both entries, the last entry moving into each freed place.
  EXPECT_EQ(sceIoClose(a), 0);
  int a2 = qemIoOpen("TEN.BIN", IO_O_RDONLY, 0);
  ASSERT_EQ(a2, a);
  EXPECT_EQ(qemIoRecordedHandles(0, list, QEMIO_MAX_OPEN), 4);
  EXPECT_EQ(qemIoClose(a2), 0);
  ASSERT_EQ(qemIoRecordedHandles(0, list, QEMIO_MAX_OPEN), 2);
  // Forget moves the last a into place 0, tests that place again and moves c there, which leaves
  // [c, b].
  EXPECT_EQ(list[0], c);
  EXPECT_EQ(list[1], b);
  // c and x remain open, one in each list, so qemIoCloseAll has a leak of each kind to report.
  EXPECT_EQ(qemIoClose(b), 0);

  qemIoCloseAll();
  EXPECT_EQ(qemIoRecordedHandles(0, list, QEMIO_MAX_OPEN), 0);
  EXPECT_EQ(qemIoRecordedHandles(1, list, QEMIO_MAX_OPEN), 0);
  char want[128];
  std::snprintf(want, sizeof want, "Leaked handle 0x%x is closing. This isn't necessarily bad.", c);
  EXPECT_TRUE(Reported(want));
  std::snprintf(want, sizeof want, "Leaked ASYNC handle 0x%x is closing.", x);
  EXPECT_TRUE(Reported(want));
  EXPECT_EQ(plat::IoOpenHandleCount(), 0);
  qemIoDeleteLocks();
}

TEST_F(DiscTest, AsyncCloseWaitsForABusyOperation) {
  int fd = qemIoOpenAsync("TEN.BIN", IO_O_RDONLY, 0);
  int64_t res;
  // The open is a background operation too; it is waited for before a read is started on the same
  // handle.
  ASSERT_EQ(qemIoWaitAsync(fd, &res), 0);
  char buf[10];
  plat::IoHoldAsync(true);
  ASSERT_EQ(qemIoReadAsync(fd, buf, sizeof buf), 0);
  // qemIoCloseAsync blocks this thread while the read is held, so another thread has to lift the
  // hold.
  std::thread release([] { plat::IoHoldAsync(false); });
  int r = qemIoCloseAsync(fd);  // busy (waited for, then closed) or already done
  release.join();
  // The result depends on whether the hold is lifted before the first close; the handle must be
  // gone either way.
  EXPECT_TRUE(r == 0 || r == QEMIO_ERROR_ASYNC_BUSY);
  EXPECT_EQ(plat::IoOpenHandleCount(), 0);
}

TEST_F(DiscTest, StreamModesAndSeekOrigins) {
  // "w" creates and truncates, "a" (and "ab") appends write-only, "r+" reads and writes.
  std::string file = base_ + "/host/F.TXT";
  int s = WOB_fopen("host0:f.txt", "wt");
  ASSERT_GT(s, 0);
  EXPECT_EQ(sceIoWrite(s, "hello", 5), 5);
  char c;
  // The stream is open, but its flags do not allow reading, so the layer's read gives a negative
  // result and the error flag is set.
  EXPECT_EQ(WOB_fread(&c, 1, 1, s), 0u);  // write only
  EXPECT_EQ(WOB_ferror(s), 1);
  WOB_fclose(s);
  s = WOB_fopen("host0:f.txt", "ab");
  EXPECT_EQ(sceIoWrite(s, "!!", 2), 2);
  EXPECT_EQ(WOB_fread(&c, 1, 1, s), 0u);
  WOB_fclose(s);
  EXPECT_EQ(Read(file), "hello!!");
  s = WOB_fopen("host0:f.txt", "w");
  WOB_fclose(s);
  EXPECT_EQ(Read(file), "");
  EXPECT_EQ(WOB_fopen("host0:none.txt", "r"), 0);
  EXPECT_EQ(WOB_fopen("host0:none.txt", "x"), 0);  // anything else reads
  s = WOB_fopen("host0:f.txt", "r+");
  EXPECT_EQ(sceIoWrite(s, "abc", 3), 3);
  // Traced on "abc": offset 1 reads b and leaves the position at 2, 3 back from the end is 0, and
  // 2 on from there reads c.
  EXPECT_EQ(WOB_fseek(s, 1, 2), 1);  // 2: from the start
  EXPECT_EQ(WOB_fread(&c, 1, 1, s), 1u);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(WOB_ferror(s), 0);
  EXPECT_EQ(WOB_fseek(s, -3, 1), 0);  // 1: from the end
  EXPECT_EQ(WOB_fseek(s, 2, 0), 2);   // 0: from the current position
  EXPECT_EQ(WOB_fread(&c, 1, 1, s), 1u);
  EXPECT_EQ(c, 'c');
  WOB_fclose(s);
  EXPECT_EQ(WOB_ferror(WOB_FDNUM), -1);
}

TEST_F(DiscTest, StreamReadsGiveWholeItemsAndReportTruncation) {
  int s = WOB_fopen("TEN.BIN", "rb");
  ASSERT_GT(s, 0);
  char buf[16];
  EXPECT_EQ(WOB_fread(buf, 0, 7, s), 7u);  // zero bytes asked: no failure
  EXPECT_TRUE(g_reports.empty());
  // 4 * 3 = 12 bytes are wanted and 10 arrive, which makes 10 / 4 = 2 whole items.
  EXPECT_EQ(WOB_fread(buf, 4, 3, s), 2u);
  EXPECT_TRUE(Reported("read truncated due to EOF on stream " + std::to_string(s) +
                       ". We wanted to read 12 bytes, but could only read 10"));
  WOB_fclose(s);
  // 40 is 0x28, past the 32 stream numbers, so it is refused before any read is tried.
  EXPECT_EQ(WOB_fread(buf, 1, 1, 40), 0u);
  EXPECT_TRUE(Reported("WOB_fread - size=1, count=1, stream(0x28) >= FDNUM"));
  EXPECT_EQ(WOB_fread(buf, 1, 1, s), 0u);  // closed: the read fails
  EXPECT_TRUE(Reported("fails with return code"));
  EXPECT_EQ(WOB_ferror(s), 1);
}

TEST_F(DiscTest, AsyncFilesRunInTheBackgroundAndRefuseStaleIds) {
  int32_t id = ASYNCFILE_Open("TEN.BIN");
  ASSERT_NE(id, -1);
  // The state stays busy until a poll collects the finished open.
  EXPECT_EQ(ASYNCFILE_GetState(id), ASYNCFILE_BUSY);
  while (ASYNCFILE_GetState(id) == ASYNCFILE_BUSY) ASYNCFILE_Poll();
  EXPECT_EQ(ASYNCFILE_GetState(id), ASYNCFILE_DONE);
  char buf[8] = {};
  ASSERT_EQ(ASYNCFILE_Seek(id, 6, IO_SEEK_SET), 1);
  while (ASYNCFILE_GetState(id) == ASYNCFILE_BUSY) ASYNCFILE_Poll();
  // Only 4 of the 8 bytes exist from offset 6 on; the short read still ends as done, not as an
  // error.
  ASSERT_EQ(ASYNCFILE_Read(id, buf, 8), 1);
  while (ASYNCFILE_GetState(id) == ASYNCFILE_BUSY) ASYNCFILE_Poll();
  EXPECT_EQ(ASYNCFILE_GetState(id), ASYNCFILE_DONE);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(ASYNCFILE_Seek(id, 0, 9), 0);  // a start that fails
  EXPECT_EQ(ASYNCFILE_GetState(id), ASYNCFILE_ERROR);

  ASYNCFILE_Close(id);
  int32_t again = ASYNCFILE_Open("TEN.BIN");
  // The two ids differ only above bit 7, so the calls with the old id below must neither reach nor
  // close the new file.
  EXPECT_EQ(again & 0xFF, id & 0xFF);  // the same slot, a new serial number
  EXPECT_EQ(ASYNCFILE_GetState(id), 0);
  EXPECT_EQ(ASYNCFILE_Read(id, buf, 1), 0);
  ASYNCFILE_Close(id);  // stale: ignored
  EXPECT_EQ(ASYNCFILE_GetState(again), ASYNCFILE_BUSY);
  EXPECT_EQ(ASYNCFILE_Open("MISSING.BIN"), -1);

  std::vector<int32_t> ids = {again};
  // The file in again already holds one slot, so 15 more opens fill all 16.
  for (int i = 1; i < ASYNCFILE_SLOTS; i++) ids.push_back(ASYNCFILE_Open("TEN.BIN"));
  for (int32_t i : ids) EXPECT_NE(i, -1);
  EXPECT_EQ(ASYNCFILE_Open("TEN.BIN"), -1);  // the 17th
  for (int32_t i : ids) ASYNCFILE_Close(i);
  // The low byte 0x10 names slot 16, one past the last slot.
  EXPECT_EQ(ASYNCFILE_GetState(0x7FFFFF10), 0);
}

}  // namespace
