// For the whole-program tests that check what the demo's HUD descriptions hold
// (tools/levels/demo/hud): one description read whole, and the numbers of a list's entries.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/picture_support.h"
#include "tools/hudtool/locwriter.h"
#include "tools/levelwriter/json.h"

namespace demohud {

// The demo's HUD description `name` (e.g. "layout.json"); a parse failure fails the test.
inline lvlw::Json Read(const std::string& name) {
  std::ifstream in(picturetest::SourceDir() + "/tools/levels/demo/hud/" + name);
  std::stringstream text;
  text << in.rdbuf();
  lvlw::Json j;
  std::string error;
  EXPECT_TRUE(lvlw::Json::Parse(text.str(), &j, &error)) << name << ": " << error;
  return j;
}

// The "n" of every entry of a list (elements, sprites).
inline std::set<int> Numbers(const lvlw::Json& list) {
  std::set<int> out;
  for (const lvlw::Json& e : list.items()) out.insert(int(e.Get("n")->number()));
  return out;
}

// Every language of the demo's texts (texts.json) holds each of the texts `ids`: a text that is
// missing, or still a "#" placeholder, would show as "UNDEF_BAD" in that language.
inline void ExpectEveryLanguageHolds(const std::vector<int>& ids) {
  const lvlw::Json json = Read("texts.json");
  std::string error;
  hudw::LocDesc desc;
  ASSERT_TRUE(hudw::LocFromJson(json, &desc, &error)) << error;
  ASSERT_FALSE(desc.languages.empty());
  for (size_t l = 0; l < desc.languages.size(); ++l) {
    std::set<int> held;
    for (const hudw::LocEntry& e : desc.languages[l].entries)
      if (!e.text.empty() && e.text[0] != '#') held.insert(e.id);
    for (const int id : ids) EXPECT_TRUE(held.count(id)) << "language " << l << " lacks text " << id;
  }
}

}  // namespace demohud
