// test-labels: io faults
#include "platform/io/io.h"

#include "platform/notice/notice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstdio>
#include <string>

namespace {

// Tests name resolution, handles and plain and queued file calls of the IO layer on a real
// directory tree. The fixture builds a disc folder and a host folder under a fresh temporary base
// and hands both to IoSetRoots, then each test works through console-style names such as disc0:
// and host0:. A file and links placed across the root boundary serve as targets that must not be
// reached. After each test the tree is removed, and a handle left open counts as a failure.
// WriteFile seeds the files in binary mode, so sizes and offsets match the strings given.
void WriteFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// The roots belong to the IO layer, not to the fixture, so SetUp sets both again for each test,
// even after one that switched the host folder off.
class IoTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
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
    // Leads to the folder that holds both roots, so UP/secret leaves the disc through a folder in
    // the middle of a path, while OUT does so at its last part.
    symlink(base_.c_str(), (disc_ + "/UP").c_str());
    symlink((disc_ + "/PSP_GAME/USRDIR/LEVEL06.WAD").c_str(), (disc_ + "/INSIDE").c_str());
    // The target does not exist: a create that followed this link would make a new file outside
    // the disc root.
    symlink((base_ + "/nowhere").c_str(), (disc_ + "/DANGLING").c_str());
    ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), host_.c_str()));
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave the queue held, so it is released here before
    // the next test needs it.
    plat::IoHoldAsync(false);
    EXPECT_EQ(plat::IoOpenHandleCount(), 0);
    std::string cmd = "rm -rf '" + base_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string base_, disc_, host_;
};

TEST_F(IoTest, NamesResolveInsideTheirRootOnly) {
  // The field create allows the last part of the name to be missing; ok is the result expected
  // from both the resolver and the open.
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
    // Resolver and open must agree on each name. The NEW.TGA row really creates its file, which
    // the check after the loop needs.
    int fd = sceIoOpen(c.name, c.create ? IO_O_WRONLY | IO_O_CREAT : IO_O_RDONLY, 0644);
    EXPECT_EQ(fd >= 0, c.ok) << c.name;
    if (!c.ok) {
      // A name that leaves its root gets the same code as a missing file, so the caller cannot
      // tell the two apart.
      EXPECT_EQ(fd, IO_ERR_NOT_FOUND) << c.name;
    } else if (fd >= 0) {
      EXPECT_EQ(sceIoClose(fd), 0);
    }
  }
  char out[4096];
  // With create false a missing file would be refused, so this also shows that the open in the
  // loop made it.
  ASSERT_TRUE(plat::IoResolvePath("host0:C:/NEW.TGA", false, out, sizeof out));
  EXPECT_EQ(std::string(out), host_ + "/NEW.TGA");  // the drive letter stands for the host folder

  // With the host folder off, host0: names are missing.
  ASSERT_TRUE(plat::IoSetRoots(disc_.c_str(), nullptr));
  // The file is still on the host's disk; only the null host root makes it missing.
  EXPECT_EQ(sceIoOpen("host0:C:/NEW.TGA", IO_O_RDONLY, 0), IO_ERR_NOT_FOUND);
}

// A named pipe or a folder where a file is asked for is refused at once like a missing file, for
// reading and for writing, and said once; it is left as it is. An open that waits on a pipe is
// let go after a while (by a writer or reader of the test), so that a failing test ends.
TEST_F(IoTest, WhatIsNotARegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((disc_ + "/PSP_GAME/USRDIR/PIPE.BIN").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((host_ + "/PIPE.BIN").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((disc_ + "/PSP_GAME/USRDIR/FOLDER.BIN").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((host_ + "/FOLDER.BIN").c_str(), 0755), 0);
  struct Case {
    const char* name;
    const char* host;  // the pipe or folder
    int flags;
    bool async;
  } cases[] = {
      {"disc0:/PSP_GAME/USRDIR/PIPE.BIN", "/disc/PSP_GAME/USRDIR/PIPE.BIN", IO_O_RDONLY, false},
      {"disc0:/PSP_GAME/USRDIR/pipe.bin", "/disc/PSP_GAME/USRDIR/PIPE.BIN", IO_O_RDONLY, true},
      {"disc0:/PSP_GAME/USRDIR/FOLDER.BIN", "/disc/PSP_GAME/USRDIR/FOLDER.BIN", IO_O_RDONLY, false},
      {"host0:C:/PIPE.BIN", "/host/PIPE.BIN", IO_O_WRONLY | IO_O_CREAT | IO_O_TRUNC, false},
      {"host0:C:/PIPE.BIN", "/host/PIPE.BIN", IO_O_RDWR, false},
      {"host0:C:/FOLDER.BIN", "/host/FOLDER.BIN", IO_O_WRONLY | IO_O_CREAT, false},
  };
  for (const Case& c : cases) {
    const std::string host = base_ + c.host;
    // A blocking open of a pipe waits for its other end, so it runs on a second thread where the
    // test can limit the wait.
    auto open = std::async(std::launch::async, [&] {
      return c.async ? sceIoOpenAsync(c.name, c.flags, 0644) : sceIoOpen(c.name, c.flags, 0644);
    });
    const bool done = open.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Opens the opposite end to free a stuck open: a writer for a read-only open, otherwise a
    // reader. The mask keeps the access mode and drops flags such as IO_O_CREAT. It must come
    // before get(), which would otherwise wait forever.
    if (!done) close(::open(host.c_str(), (c.flags & 3) == IO_O_RDONLY ? O_WRONLY | O_NONBLOCK : O_RDONLY | O_NONBLOCK));
    EXPECT_TRUE(done) << c.name << " waited on the pipe";
    const int fd = open.get();
    EXPECT_EQ(fd, IO_ERR_NOT_FOUND) << c.name;
    if (fd >= 0) sceIoClose(fd);
    // The asynchronous row expects the note under the name sceIoOpen too.
    EXPECT_TRUE(plat::NoteWasPrinted((std::string("sceIoOpen ") + c.name).c_str())) << c.name;
    struct stat st;
    // Looks at the entry itself, so a create or truncate that replaced the pipe with a regular
    // file would show.
    ASSERT_EQ(lstat(host.c_str(), &st), 0) << host;
    EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode)) << host << " is left as it was";
  }

  // The stdio form gives the reason; a regular file opens and reads.
  for (const char* name : {"/PIPE.BIN", "/FOLDER.BIN"}) {
    std::string why;
    auto open = std::async(std::launch::async, [&] { return plat::IoFopenRegular((host_ + name).c_str(), &why); });
    const bool done = open.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!done) close(::open((host_ + name).c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_TRUE(done) << name;
    std::FILE* f = open.get();
    EXPECT_EQ(f, nullptr) << name;
    if (f) std::fclose(f);
    EXPECT_EQ(why, "not a regular file") << name;
  }
  std::string why;
  std::FILE* f = plat::IoFopenRegular((disc_ + "/PSP_GAME/USRDIR/LEVEL06.WAD").c_str(), &why);
  ASSERT_NE(f, nullptr) << why;
  // Zeroed and longer than the file, so the ten bytes read are followed by a terminator for the
  // string comparison.
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 10u);
  EXPECT_STREQ(text, "0123456789");
  std::fclose(f);
  // Unlike a pipe or folder, a missing file is told by errno.
  EXPECT_EQ(plat::IoFopenRegular((host_ + "/NONE").c_str(), &why), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// Opens one file until the table is full; the handles must come in rising order without a gap,
// which needs an empty table at the start.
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
  // The bad handle is reported even with a null buffer and zero length.
  EXPECT_EQ(sceIoRead(0, nullptr, 0), IO_ERR_BAD_HANDLE);
}

TEST_F(IoTest, ReadSeekStatWriteAndMkdir) {
  int fd = sceIoOpen("disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", IO_O_RDONLY, 0);
  ASSERT_GE(fd, 3);
  char buf[16] = {};
  // Reading 3 bytes from offset 4 of "0123456789" gives "456".
  EXPECT_EQ(sceIoLseek(fd, 4, IO_SEEK_SET), 4);
  EXPECT_EQ(sceIoRead(fd, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  // Two back from the end of ten bytes is offset 8, so the next read gets 2 bytes and the one
  // after it 0, which means end of file and not an error.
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
  // Stat refuses links that leave the root just as open does.
  EXPECT_EQ(sceIoGetstat("disc0:/OUT", &st), IO_ERR_NOT_FOUND);

  ASSERT_EQ(sceIoMkdir("host0:C:/PSP", 0777), 0);
  fd = sceIoOpen("host0:C:/PSP/F.TGA", IO_O_WRONLY | IO_O_CREAT | IO_O_TRUNC, 0777);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(sceIoWrite(fd, "abc", 3), 3);
  EXPECT_EQ(sceIoClose(fd), 0);
  // Without IO_O_CREAT the file must exist already. "de" goes after "abc", making 5 bytes; written
  // at the start it would leave the size at 3.
  fd = sceIoOpen("host0:C:/PSP/F.TGA", IO_O_WRONLY | IO_O_APPEND, 0);
  EXPECT_EQ(sceIoWrite(fd, "de", 2), 2);
  EXPECT_EQ(sceIoClose(fd), 0);
  ASSERT_EQ(sceIoGetstat("host0:C:/PSP/F.TGA", &st), 0);
  EXPECT_EQ(st.size, 5);
}

TEST_F(IoTest, AsynchronousOperationsRunOneAtATimePerHandle) {
  // Holding the queue keeps the open pending for certain; otherwise it could finish before the
  // poll and the busy checks would depend on timing.
  plat::IoHoldAsync(true);
  // The handle is handed out at once, before the queued open has run.
  int fd = sceIoOpenAsync("disc0:/PSP_GAME/USRDIR/LEVEL06.WAD", IO_O_RDONLY, 0);
  ASSERT_GE(fd, 3);
  int64_t res = -1;
  EXPECT_EQ(sceIoPollAsync(fd, &res), 1);             // the open is still queued
  EXPECT_EQ(sceIoReadAsync(fd, nullptr, 0), IO_ERR_ASYNC_BUSY);
  EXPECT_EQ(sceIoCloseAsync(fd), IO_ERR_ASYNC_BUSY);  // a busy handle cannot close
  // Synchronous calls are refused as well while an operation is pending on the handle.
  EXPECT_EQ(sceIoRead(fd, &res, 1), IO_ERR_ASYNC_BUSY);
  // Has to come before the wait, which could not end while the queue is held.
  plat::IoHoldAsync(false);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), 0);
  EXPECT_EQ(res, fd);  // an open's result is its handle

  char buf[8] = {};
  EXPECT_EQ(sceIoChangeAsyncPriority(fd, 16), 0);
  ASSERT_EQ(sceIoLseekAsync(fd, 6, IO_SEEK_SET), 0);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), 0);
  EXPECT_EQ(res, 6);
  // From offset 6 only 4 of the 8 bytes asked for remain. buf must stay alive until the wait
  // returns.
  ASSERT_EQ(sceIoReadAsync(fd, buf, 8), 0);
  EXPECT_EQ(sceIoWaitAsync(fd, &res), 0);
  EXPECT_EQ(res, 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(sceIoPollAsync(fd, &res), 0);  // nothing running: the last result again
  EXPECT_EQ(res, 4);
  EXPECT_EQ(sceIoCloseAsync(fd), 0);
  // The close has given the handle up, so there is no result left to collect.
  EXPECT_EQ(sceIoWaitAsync(fd, &res), IO_ERR_BAD_HANDLE);
  // A missing file is reported by the call itself, not by a later wait, and takes no handle.
  EXPECT_EQ(sceIoOpenAsync("disc0:/NOPE", IO_O_RDONLY, 0), IO_ERR_NOT_FOUND);
}

}  // namespace
