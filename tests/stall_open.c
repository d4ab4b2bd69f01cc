// Preloaded into the launcher by a whole-program test: opening a path with "dpx_stall" in it never
// returns, as on a network share that hangs. Every other open goes to the C library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

// Each wrapper checks the path first, then looks up the next definition of its own name and passes
// the call on, so a matching path hangs the calling thread before the C library sees it.
static void StallOn(const char* path) {
  // A null path skips strstr, which needs a real string, and goes on to the real function.
  if (path != NULL && strstr(path, "dpx_stall") != NULL) {
    // pause returns once a signal handler has run, so the loop puts the thread back to sleep.
    for (;;) pause();
  }
}

// RTLD_NEXT searches past this library; a plain lookup could find the wrapper again and recurse.
// For a plain O_RDONLY open, mode stays 0 and is ignored.
#define FORWARD_OPEN(name)                                                   \
  int name(const char* path, int flags, ...) {                               \
    mode_t mode = 0;                                                         \
    if (flags & (O_CREAT | O_TMPFILE)) {                                     \
      va_list ap;                                                            \
      va_start(ap, flags);                                                   \
      mode = (mode_t)va_arg(ap, int);                                        \
      va_end(ap);                                                            \
    }                                                                        \
    StallOn(path);                                                           \
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    return real(path, flags, mode);                                          \
  }
FORWARD_OPEN(open)
FORWARD_OPEN(open64)

int __open_2(const char* path, int flags) {
  StallOn(path);
  int (*real)(const char*, int) = (int (*)(const char*, int))dlsym(RTLD_NEXT, "__open_2");
  return real(path, flags);
}
// Fortified glibc builds can call these two-argument forms instead of open, so they need the same
// check.
int __open64_2(const char* path, int flags) {
  StallOn(path);
  int (*real)(const char*, int) = (int (*)(const char*, int))dlsym(RTLD_NEXT, "__open64_2");
  return real(path, flags);
}
