/*
 * Keeps one mutex-guarded set of call names: the insert in NoteOnce decides whether a line is
 * printed, and the two queries read the same set.
 */
#include "platform/notice/notice.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace plat {
namespace {

std::mutex g_lock;
// Built on first use, so a note from another file's static initialiser finds a live set.
std::set<std::string>& Printed() {
  static std::set<std::string> printed;
  return printed;
}

}  // namespace

void NoteOnce(const char* call, const char* what) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!Printed().insert(call).second) return;
  std::fprintf(stderr, "platform: %s: %s\n", call, what);
}

int NoteCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return static_cast<int>(Printed().size());
}

bool NoteWasPrinted(const char* call) {
  std::lock_guard<std::mutex> hold(g_lock);
  return Printed().count(call) != 0;
}

}  // namespace plat
