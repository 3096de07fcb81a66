// A key-value store for dock states, as a program's settings would keep them.
#pragma once

#include "ui/frames/dock_window.h"

#include <map>
#include <string>

namespace frames_test {

// Keeps saved state in memory, in one map per value type, so that what is written through the
// writer interface can be read back from the same object. The maps are separate: an int and a
// rectangle can share a name without clashing, and a name read as another type than it was written
// counts as absent.
struct MapStore : IAurStateWriter, IAurStateReader
{
  std::map<std::string, int> ints;
  std::map<std::string, float> floats;
  std::map<std::string, COLORREF> colours;
  std::map<std::string, RECT> rects;

  void SetInt(const char *name, int value) override { ints[name] = value; }
  void SetFloat(const char *name, float value, unsigned) override { floats[name] = value; }
  void SetColour(const char *name, COLORREF value) override { colours[name] = value; }
  void SetRect(const char *name, const RECT *value) override { rects[name] = *value; }
  // Leaves *value untouched when the name is absent, so a default the caller put there survives
  // the failed read.
  template <class Map, class T> static bool Get(const Map &map, const char *name, T *value)
  {
    auto found = map.find(name);
    if (found == map.end())
      return false;
    *value = found->second;
    return true;
  }
  bool GetInt(const char *name, int *value, int) override { return Get(ints, name, value); }
  bool GetFloat(const char *name, float *value) override { return Get(floats, name, value); }
  bool GetColour(const char *name, COLORREF *value) override { return Get(colours, name, value); }
  bool GetRect(const char *name, RECT *value) override { return Get(rects, name, value); }
};

} // namespace frames_test
