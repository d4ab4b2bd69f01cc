// For tests: a disc in a temporary folder (with the probe file the drive waits for) set up as the
// file layer's disc root, files written into its USRDIR, removed again at the end.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/io/io.h"
#include "platform/umd/umd.h"

class TestDisc {
 public:
  // `folders` below USRDIR are made too.
  bool Make(const std::vector<std::string>& folders = {}) {
    char tmpl[] = "/tmp/dpx_disc_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    base = tmpl;
    usr = base + "/disc/PSP_GAME/USRDIR";
    std::string mkdir = "mkdir -p '" + usr + "/MODULES' '" + base + "/host'";
    for (const std::string& f : folders) mkdir += " '" + usr + "/" + f + "'";
    if (std::system(mkdir.c_str()) != 0 || !Write("MODULES/KORVALDINE01.QEM", {'p'})) return false;
    if (!plat::IoSetRoots((base + "/disc").c_str(), (base + "/host").c_str())) return false;
    plat::UmdReset();
    return true;
  }
  bool Remove() { return base.empty() || std::system(("rm -rf '" + base + "'").c_str()) == 0; }
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    FILE* f = std::fopen((usr + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }
  bool Erase(const std::string& name) const { return std::remove((usr + "/" + name).c_str()) == 0; }
  std::string base, usr;
};
