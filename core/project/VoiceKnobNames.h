// The names a voice's knobs and kit knobs are saved and found under, taken
// from its module once. Saving and loading a project look a knob up by name
// for every lock of every step; asking the module's tables and building each
// name anew for every line made a large project slow to save and load.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fent {

class VoiceKnobNames {
 public:
  VoiceKnobNames() = default;
  // The lookups point into the name lists.
  VoiceKnobNames(const VoiceKnobNames&) = delete;
  VoiceKnobNames& operator=(const VoiceKnobNames&) = delete;

  // The names of registry entry module_index's knobs (module knobs, then the
  // common ones) and of its kit sub-tracks' knobs, as SavedParamName gives
  // them.
  void Build(int module_index);

  int knob_count() const { return static_cast<int>(knobs_.names.size()); }
  const std::string& Knob(int i) const { return knobs_.names[static_cast<size_t>(i)]; }
  int subtrack_count() const { return static_cast<int>(sub_start_.size()) - 1; }
  int SubCount(int s) const { return sub_start_[static_cast<size_t>(s) + 1] - sub_start_[static_cast<size_t>(s)]; }
  const std::string& Sub(int s, int k) const {
    return subs_.names[static_cast<size_t>(sub_start_[static_cast<size_t>(s)] + k)];
  }

  // First knob whose name equals name exactly, or -1: FindParam's answer.
  int FindKnob(std::string_view name) { return knobs_.Find(name); }
  // First kit knob (sub-track s, knob k, in that order) named name:
  // FindSubParam's answer.
  bool FindSub(std::string_view name, int* s, int* k);

 private:
  // Names in order with the first place of each. A lookup tries the name
  // after the last one found before hashing: a file lists a step's locks in
  // knob order.
  struct NameList {
    std::vector<std::string> names;
    std::vector<bool> first;  // no earlier name is the same
    std::unordered_map<std::string_view, int> index;
    int hint = -1;
    void Clear();
    void Index();
    int Find(std::string_view name);
  };

  NameList knobs_;
  NameList subs_;  // every sub-track's knobs, one after the other
  std::vector<int> sub_start_{0};
  std::vector<int> sub_track_;  // sub-track of each entry of subs_
};

}  // namespace fent
