// For tests: an idle save worker record as the launcher sets it up (recursive mutex, one idle
// state entry, ready, slot 0), and a main localisation database built from entries in memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HUD/locdb.h"
#include "HUD/saverequest.h"
#include "platform/kernel/kernel.h"
#include "tools/hudtool/locwriter.h"

inline void MakeIdleWorker(SaveWorkerRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->mutex = uint32_t(sceKernelCreateMutex("save worker", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  r->depth = 1;
  r->stack[0].status = SAVE_WORKER_IDLE;
  r->status = SAVE_STATUS_READY;
}

// Loads `entries` (and a subtitle table when given) as language 0 of the main database, in the
// caller's buffer of LOC_MAIN_BYTES.
inline void LoadMainTexts(uint8_t* buffer, const std::vector<hudw::LocEntry>& entries,
                          const std::vector<uint8_t>& subtitles = {}) {
  hudw::LocDesc d;
  hudw::LocLanguage l;
  l.entries = entries;
  l.hasSubtitles = !subtitles.empty();
  l.subtitles = subtitles;
  d.languages.push_back(l);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(hudw::BuildLoc(d, &bytes, &error)) << error;
  std::memcpy(buffer, bytes.data(), bytes.size());
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), buffer, nullptr, LOC_MAIN_BYTES);
  ASSERT_TRUE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, subtitles.empty() ? 0 : 1));
}
