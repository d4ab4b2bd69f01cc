// For the breakable tests and benchmark: a level description with a crate (its intact look in
// group 0, its broken look in group 1, three debris pieces in groups of bit 0x10), a pot of one
// group and two pieces, a rock that never breaks, the bolt types and a bolt controller.
#pragma once
#include <string>

namespace breaktest {

// The text is assembled by closing and reopening the raw string around each inserted piece, so
// every insert must leave valid JSON behind. crateInstances goes between brackets that are already
// there: pass comma-separated objects without the brackets, or an empty string for no crates.
inline std::string Level(const std::string& crateInstances = R"({"position": [0, 0, 5]}, {"position": [3, 0, 5]},
                                                          {"position": [6, 0, 5], "visible": 0})") {
  // The crate lists this row twice, so its two rows are identical. Groups 16, 17 and 18 are 0x10
  // plus 0, 1 and 2, and must stay equal to the group numbers in the crate's debris list.
  const std::string row = R"({"submeshes": [{"box": [0.5, 0.5, 0.5], "offset": [0, 0.5, 0], "group": 0},
                                             {"box": [0.5, 0.1, 0.5], "offset": [0, 0.1, 0], "group": 1},
                                             {"box": [0.2, 0.2, 0.2], "group": 16},
                                             {"box": [0.2, 0.2, 0.2], "group": 17},
                                             {"box": [0.15, 0.15, 0.15], "group": 18}]})";
  // A bare member without braces, to be spliced into each tie object. In a raw string \n stays a
  // backslash and an n, which JSON then reads as a line break. Rock, crate and pot all share this
  // one box, whatever their visible size.
  const std::string box = R"("collision": {"text": "surface Stone flags=0x0 param=1\nuse Stone\nbox -0.5 0 -0.5 0.5 1 0.5\n"})";
  // Each meshGameData has as many pieces as its model has debris entries, three for the crate and
  // two for the pot, so keep both lists the same length. The pot's second debris entry has no
  // radius and only the crate's third piece has a scale, so entries with and without these members
  // both occur.
  return R"({
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}},
             "bolt": {"kind": "static", "shape": {"box": [0.05, 0.05, 0.15]}},
             "crate": {"kind": "tie", "rows": [)" + row + "," + row + R"(],
                       "debris": [{"group": 16, "radius": 0.3}, {"group": 17, "radius": 0.3}, {"group": 18, "radius": 0.2}]},
             "pot": {"kind": "tie", "shape": {"box": [0.3, 0.3, 0.3]}, "debris": [{"group": 0, "radius": 0.3}, {"group": 0}]},
             "rock": {"kind": "tie", "shape": {"box": [1, 1, 1]}}},
  "world": "ground",
  "collision": {"text": "surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n"},
  "ties": [
    {"model": "rock", )" + box + R"(, "instances": [{"position": [10, 0, 10]}]},
    {"model": "crate", )" + box + R"(,
     "meshGameData": {"centre": [0, 0.5, 0], "pieces": [{"offset": [0.25, 0.75, 0]}, {"offset": [-0.25, 0.5, 0.1]},
                                                        {"offset": [0, 0.3, -0.25], "scale": 0.5}]},
     "instances": [)" + crateInstances + R"(]},
    {"model": "pot", )" + box + R"(,
     "meshGameData": {"centre": [0, 0, 0], "pieces": [{"offset": [0.2, 0, 0]}, {"offset": [-0.2, 0, 0]}]},
     "instances": [{"position": [0, 0, 10]}, {"position": [-3, 0, 10]}]}
  ],
  "mobyTypes": [
    {"name": "BoltController", "pvars": "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];"},
    {"name": "Bolt", "forms": [{"name": "Bolt", "model": "bolt"},
                               {"name": "bolt 5", "signature": "0x2E8F4524", "model": "bolt"},
                               {"name": "bolt big", "signature": "0x9BC6D3EF", "model": "bolt"}]}],
  "mobys": [{"name": "bolt budget", "type": "BoltController", "pvars": {"boltAmnt": 0}, "position": [20, 0, 20]}]})";
}

}  // namespace breaktest
