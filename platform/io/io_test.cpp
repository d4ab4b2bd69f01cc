// test-labels: io
#include "platform/io/io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void WriteFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

class IoTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_io_XXXXXX";
    base_ = mkdtemp(tmpl);
    disc_ = base_ + "/disc";
    host_ = base_ + "/host";
    mkdir(disc_.c_str(), 0755);
    mkdir(host_.c_str(), 0755);
    mkdir((disc_ + "/PSP_GAME").c_str(), 0755);
    mkdir((disc_ + "/PSP_GAME/USRDIR").c_str(), 0755);
    mkdir((disc_ + "/PSP_GAME/USRDIR/Art").c_str(), 0755);
    WriteFile(disc_ + "/PSP_GAME/USRDIR/LEVEL06.WAD", "0123456789");
    WriteFile(disc_ + "/PSP_GAME/USRDIR/Art/Mixed.Bin", "mixed");
    WriteFile(base_ + "/secret", "outside");
    symlink((base_ + "/secret").c_str(), (disc_ + "/OUT").c_str());
    symlink(base_.c_str(), (disc_ + "/UP").c_str());
    symlink((disc_ + "/PSP_GAME/USRDIR/LEVEL06.WAD").c_str(), (disc_ + "/INSIDE").c_str());
    symlink((base_ + "/nowhere").c_str(), (disc_ + "/DANGLING").c_str());
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), host_.c_str()));
  }
  void TearDown() override {
    plat::IoHoldAsync(false);
    EXPECT_EQ(plat::IoOpenHandleCount(), 0);
    std::string cmd = "rm -rf '" + base_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string base_, disc_, host_;
};

TEST_F(IoTest, NamesResolveInsideTheirRootOnly) {
  struct Case {
    const char* name;
    bool create;
    bool ok;
  } cases[] = {
      {"disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", false, true},
      {"disc0:/PSP_GAME/USRDIR/ART/MIXED.BIN", false, true},  // case-insensitive fallback
      {"disc0://PSP_GAME\\USRDIR/./LEVEL06.WAD", false, true},
      {"disc0:/INSIDE", false, true},                          // a link that stays inside
      {"disc0:/PSP_GAME/USRDIR/NOPE.WAD", false, false},
      {"disc0:/PSP_GAME/../PSP_GAME/USRDIR/LEVEL06.WAD", false, false},
      {"disc0:/../secret", false, false},
      {"disc0:/OUT", false, false},                            // link to a file outside
      {"disc0:/UP/secret", false, false},                      // link to a folder outside
      {"disc0:/DANGLING", true, false},                        // a create must not follow it
      {"host0:C:/PSP/CAPTURE/X.TGA", false, false},
      {"host0:C:/NEW.TGA", true, true},
      {"host0:/../disc/PSP_GAME/USRDIR/LEVEL06.WAD", false, false},
      {"ms0:/PSP_GAME/USRDIR/LEVEL06.WAD", false, false},
      {"DISC0:/PSP_GAME/USRDIR/LEVEL06.WAD", false, false},
      {"PSP_GAME/USRDIR/LEVEL06.WAD", false, false},
  };
  for (const Case& c : cases) {
    char out[4096];
    EXPECT_EQ(plat::IoResolvePath(c.name, c.create, out, sizeof out), c.ok) << c.name;
    int fd = sceIoOpen(c.name, c.create ? IO_O_WRONLY | IO_O_CREAT : IO_O_RDONLY, 0644);
    EXPECT_EQ(fd >= 0, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(fd, IO_ERR_NOT_FOUND) << c.name;
    } else if (fd >= 0) {
      EXPECT_EQ(sceIoClose(fd), 0);
    }
  }
  char out[4096];
  ASSERT_TRUE(plat::IoResolvePath("host0:C:/NEW.TGA", false, out, sizeof out));
  EXPECT_EQ(std::string(out), host_ + "/NEW.TGA");  // the drive letter stands for the host folder

  // With the host folder off, host0: names are missing.
  ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
  EXPECT_EQ(sceIoOpen("host0:C:/NEW.TGA", IO_O_RDONLY, 0), IO_ERR_NOT_FOUND);
}

TEST_F(IoTest, HandlesStartAtThreeAndStayBelowThirtyTwo) {
  int fds[IO_HANDLE_LIMIT];
  int n = 0;
  for (;;) {
    int fd = sceIoOpen("disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", IO_O_RDONLY, 0);
    if (fd < 0) {
      EXPECT_EQ(fd, IO_ERR_TOO_MANY);
      break;
    }
    EXPECT_EQ(fd, IO_FIRST_HANDLE + n);
    fds[n++] = fd;
  }
  EXPECT_EQ(n, IO_HANDLE_LIMIT - IO_FIRST_HANDLE);
  for (int i = 0; i < n; i++) EXPECT_EQ(sceIoClose(fds[i]), 0);
  EXPECT_EQ(sceIoClose(fds[0]), IO_ERR_BAD_HANDLE);
  EXPECT_EQ(sceIoRead(0, nullptr, 0), IO_ERR_BAD_HANDLE);
}

TEST_F(IoTest, ReadSeekStatWriteAndMkdir) {
  int fd = sceIoOpen("disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", IO_O_RDONLY, 0);
  ASSERT_GE(fd, 3);
  char buf[16] = {};
  EXPECT_EQ(sceIoLseek(fd, 4, IO_SEEK_SET), 4);
  EXPECT_EQ(sceIoRead(fd, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(sceIoLseek(fd, -2, IO_SEEK_END), 8);
  EXPECT_EQ(sceIoRead(fd, buf, 16), 2);  // short at the end
  EXPECT_EQ(sceIoRead(fd, buf, 16), 0);
  EXPECT_EQ(sceIoLseek(fd, 0, 7), IO_ERR_INVALID);
  EXPECT_EQ(sceIoWrite(fd, "x", 1) < 0, true);  // opened read only
  EXPECT_EQ(sceIoClose(fd), 0);

  IoStat st;
  ASSERT_EQ(sceIoGetstat("disc0:/PSP_GAME/USRDIR/level06.wad", &st), 0);
  EXPECT_EQ(st.size, 10);
  EXPECT_TRUE(st.mode & IO_S_IFREG);
  EXPECT_EQ(sceIoGetstat("disc0:/OUT", &st), IO_ERR_NOT_FOUND);

  ASSERT_EQ(sceIoMkdir("host0:C:/PSP", 0777), 0);
  fd = sceIoOpen("host0:C:/PSP/F.TGA", IO_O_WRONLY | IO_O_CREAT | IO_O_TRUNC, 0777);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(sceIoWrite(fd, "abc", 3), 3);
  EXPECT_EQ(sceIoClose(fd), 0);
  fd = sceIoOpen("host0:C:/PSP/F.TGA", IO_O_WRONLY | IO_O_APPEND, 0);
  EXPECT_EQ(sceIoWrite(fd, "de", 2), 2);
  EXPECT_EQ(sceIoClose(fd), 0);
  ASSERT_EQ(sceIoGetstat("host0:C:/PSP/F.TGA", &st), 0);
  EXPECT_EQ(st.size, 5);
}

TEST_F(IoTest, AsynchronousOperationsRunOneAtATimePerHandle) {
  plat::IoHoldAsync(true);
  int fd = sceIoOpenAsync("disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", IO_O_RDONLY, 0);
  ASSERT_GE(fd, 3);
  int64_t res = -1;
  EXPECT_EQ(sceIoPollAsync(fd, &res), 1);             // the open is still queued
  EXPECT_EQ(sceIoReadAsync(fd, nullptr, 0), IO_ERR_ASYNC_BUSY);
  EXPECT_EQ(sceIoCloseAsync(fd), IO_ERR_ASYNC_BUSY);  // a busy handle cannot close
  EXPECT_EQ(sceIoRead(fd, &res, 1), IO_ERR_ASYNC_BUSY);
  plat::IoHoldAsync(false);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), 0);
  EXPECT_EQ(res, fd);  // an open's result is its handle

  char buf[8] = {};
  EXPECT_EQ(sceIoChangeAsyncPriority(fd, 16), 0);
  ASSERT_EQ(sceIoLseekAsync(fd, 6, IO_SEEK_SET), 0);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), 0);
  EXPECT_EQ(res, 6);
  ASSERT_EQ(sceIoReadAsync(fd, buf, 8), 0);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), 0);
  EXPECT_EQ(res, 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(sceIoPollAsync(fd, &res), 0);  // nothing running: the last result again
  EXPECT_EQ(res, 4);
  EXPECT_EQ(sceIoCloseAsync(fd), 0);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), IO_ERR_BAD_HANDLE);
  EXPECT_EQ(sceIoOpenAsync("disc0:/NOPE", IO_O_RDONLY, 0), IO_ERR_NOT_FOUND);
}

}  // namespace
