// Driver of the fuzz targets: runs a target's LLVMFuzzerTestOneInput on inputs made by mutating
// its seeds, with a fixed generator, so a run is repeatable from its seed and run count. Each
// input lies in a heap block of exactly its size, so that the sanitizer build catches a read past
// its end. (The target file has libFuzzer's entry point and links with -fsanitize=fuzzer as well.)
//
//   TARGET [-runs=N] [-seed=S] [-max_total_time=SECONDS] [-timeout=SECONDS] [FILE...]
// With files, each file is run once (to replay a saved input) and no mutation is done. When the
// sanitizer stops the program, the input is written to crash-<seed>-<run> in the working folder;
// an input that runs longer than the timeout is written to timeout-<seed>-<run> and the program
// ends with status 3.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memmap/memmap.h"
#include "tools/fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// xorshift64*
struct Rng {
  uint64_t s;
  uint32_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

const uint32_t kInteresting[] = {0,          1,          2,          3,          4,          7,          8,
                                 16,         0x7F,       0x80,       0xFF,       0x100,      0x7FFF,     0x8000,
                                 0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x3F800000,
                                 0x7F800000, 0xFF800000, 0x7FC00000, 0x80000001, 0xBF800000};

void Put(std::vector<uint8_t>* b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes && at + i < b->size(); i++) (*b)[at + i] = uint8_t(v >> (8 * i));
}

// One random change of the input.
void Mutate(std::vector<uint8_t>* b, Rng* rng, const std::vector<std::vector<uint8_t>>& seeds) {
  const size_t n = b->size();
  switch (rng->Below(9)) {
    case 0:  // flip a bit
      if (n) (*b)[rng->Below(uint32_t(n))] ^= uint8_t(1u << rng->Below(8));
      break;
    case 1:  // a random byte
      if (n) (*b)[rng->Below(uint32_t(n))] = uint8_t(rng->Next());
      break;
    case 2:    // an interesting word, aligned as file fields are
    case 3: {  // or a small change of the word there
      if (n < 4) break;
      size_t at = rng->Below(uint32_t(n / 4)) * 4;
      uint32_t v;
      std::memcpy(&v, b->data() + at, 4);
      v = rng->Below(2) ? kInteresting[rng->Below(sizeof kInteresting / 4)] : v + rng->Below(33) - 16;
      Put(b, at, v, rng->Below(4) ? 4 : 2);
      break;
    }
    case 4:  // cut the end
      if (n) b->resize(rng->Below(uint32_t(n)));
      break;
    case 5: {  // drop a run of bytes
      if (!n) break;
      size_t at = rng->Below(uint32_t(n)), len = 1 + rng->Below(uint32_t(std::min<size_t>(64, n - at)));
      b->erase(b->begin() + at, b->begin() + at + len);
      break;
    }
    case 6: {  // insert random bytes
      size_t at = rng->Below(uint32_t(n + 1)), len = 1 + rng->Below(16);
      std::vector<uint8_t> ins(len);
      for (uint8_t& c : ins) c = uint8_t(rng->Next());
      b->insert(b->begin() + at, ins.begin(), ins.end());
      break;
    }
    case 7: {  // copy a run over another place
      if (n < 2) break;
      size_t from = rng->Below(uint32_t(n)), to = rng->Below(uint32_t(n));
      size_t len = 1 + rng->Below(uint32_t(std::min<size_t>({64, n - from, n - to})));
      std::memmove(b->data() + to, b->data() + from, len);
      break;
    }
    default: {  // splice in the tail of another seed
      const std::vector<uint8_t>& o = seeds[rng->Below(uint32_t(seeds.size()))];
      if (o.empty()) break;
      size_t at = rng->Below(uint32_t(n + 1)), from = rng->Below(uint32_t(o.size()));
      b->resize(at);
      b->insert(b->end(), o.begin() + from, o.end());
      break;
    }
  }
}

std::vector<uint8_t> g_current;  // the input being run, for the death callback
uint64_t g_seed = 1;
uint64_t g_run = 0;

// Names the saved input: prefix, seed, run (only calls that are safe in a signal handler).
void SaveAs(const char* prefix) {
  char name[80];
  std::snprintf(name, sizeof name, "%s-%llu-%llu", prefix, static_cast<unsigned long long>(g_seed),
                static_cast<unsigned long long>(g_run));
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    ssize_t unused = write(fd, g_current.data(), g_current.size());
    (void)unused;
    close(fd);
  }
  const char note[] = "fuzz: input saved in the working folder\n";
  ssize_t unused = write(2, note, sizeof note - 1);
  (void)unused;
}

void OnTimeout(int) {
  const char note[] = "fuzz: an input ran past the timeout\n";
  ssize_t unused = write(2, note, sizeof note - 1);
  (void)unused;
  SaveAs("timeout");
  _exit(3);
}

void SaveCurrent() { SaveAs("crash"); }

unsigned g_timeout = 0;

void RunOne(const std::vector<uint8_t>& input) {
  g_current = input;
  // An exact-size block: a read one byte past the end is caught.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
  if (!input.empty()) std::memcpy(block, input.data(), input.size());
  if (g_timeout) alarm(g_timeout);
  LLVMFuzzerTestOneInput(block, input.size());
  if (g_timeout) alarm(0);
  std::free(block);
}

}  // namespace

int main(int argc, char** argv) {
  plat::MapConsoleMemory();
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrent);
  signal(SIGALRM, OnTimeout);
  uint64_t runs = 10000;
  double maxSeconds = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      runs = std::strtoull(argv[i] + 6, nullptr, 10);
    } else if (std::strncmp(argv[i], "-seed=", 6) == 0) {
      g_seed = std::strtoull(argv[i] + 6, nullptr, 10);
    } else if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) {
      maxSeconds = std::strtod(argv[i] + 16, nullptr);
    } else if (std::strncmp(argv[i], "-timeout=", 9) == 0) {
      g_timeout = unsigned(std::strtoul(argv[i] + 9, nullptr, 10));
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: %s [-runs=N] [-seed=S] [-max_total_time=SECONDS] [-timeout=SECONDS] [FILE...]\n", argv[0]);
      return 2;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (!files.empty()) {
    for (const std::string& path : files) {
      std::ifstream f(path, std::ios::binary);
      if (!f) {
        std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
        return 1;
      }
      RunOne(std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    }
    std::printf("fuzz: %zu files run: OK\n", files.size());
    return 0;
  }

  std::vector<std::vector<uint8_t>> seeds;
  if (DPX_FuzzSeeds) DPX_FuzzSeeds(&seeds);
  if (seeds.empty()) seeds.emplace_back();
  for (const auto& s : seeds) RunOne(s);
  Rng rng{g_seed * 0x9E3779B97F4A7C15ull + 1};
  const auto start = std::chrono::steady_clock::now();
  for (g_run = 0; g_run < runs; g_run++) {
    if (maxSeconds > 0 && (g_run & 63) == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > maxSeconds)
      break;
    std::vector<uint8_t> input = seeds[rng.Below(uint32_t(seeds.size()))];
    for (uint32_t k = 1 + rng.Below(8); k > 0; k--) Mutate(&input, &rng, seeds);
    RunOne(input);
  }
  std::printf("fuzz: %zu seeds and %llu mutated inputs (seed %llu): OK\n", seeds.size(),
              static_cast<unsigned long long>(g_run), static_cast<unsigned long long>(g_seed));
  return 0;
}
