/*
 * Tests for the engine registry: the order of the built-in modules, which registrations are
 * refused and why, exact id lookup, placeholders for ids nobody registered, knob counts and
 * descriptors, and the default module for each voice. The registry is shared state in the test
 * process, so entries one test adds stay in place for later tests. Each test therefore uses its
 * own "reg-" ids. Only the test that fills the registry runs in a child process.
 */
#include "core/registry/EngineRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/module/MissingEngine.h"

namespace fent {
namespace {

// Three named knobs, so that descriptor lookups at own indices 0 to 2 can be checked by name.
const ParamDesc kThreeParams[3] = {
    {"ONE", "1", kParamPercent, 0.1f, 0, nullptr},
    {"TWO", "2", kParamPercent, 0.2f, 0, nullptr},
    {"THREE", "3", kParamPercent, 0.3f, 0, nullptr},
};
// Thirty-two zeroed descriptors: a table long enough for the counts of 18, 19 and 40 used below.
const ParamDesc kManyParams[32] = {};

// A module with a chosen knob count and table.
class CountEngine : public MissingEngine {
 public:
  // Reports whatever count and table it is given, including a negative count or a null table, so
  // each of the registry's knob checks can be reached.
  CountEngine(int count, const ParamDesc* params)
      : MissingEngine("count"), count_(count), params_(params) {}
  int ParamCount() override { return count_; }
  const ParamDesc* Params() override { return params_; }

 private:
  int count_;
  const ParamDesc* params_;
};

// Each call of the returned factory allocates a new CountEngine with the captured count and table.
EngineFactory Counting(int count, const ParamDesc* params) {
  return [count, params]() -> Engine* { return new CountEngine(count, params); };
}

TEST(EngineRegistry, BuiltinsInOrderWithPlaceholderFactories) {
  const char* const ids[] = {"plaits", "braids", "rings",  "elements", "tides",
                             "warps",  "peaks",  "stages", "sampler"};
  const char* const categories[] = {"OSCILLATOR", "OSCILLATOR", "RESONATOR",
                                    "RESONATOR",  "FUNCTION",   "META MOD",
                                    "DRUMS",      "ADDITIVE",   "SAMPLER"};
  // Guards the indexing of List() below, so a short list fails here instead of reading past its
  // end.
  ASSERT_GE(List().size(), 9u);
  for (int i = 0; i < kBuiltinModuleCount; ++i) {
    const RegistryEntry& e = List()[i];
    EXPECT_STREQ(e.id, ids[i]);
    EXPECT_STREQ(e.category, categories[i]);
    EXPECT_EQ(e.abi, kBuiltinAbi);
    EXPECT_FALSE(e.plugin);
    EXPECT_FALSE(e.missing);
    EXPECT_EQ(FindEngine(ids[i]), i);
    // Until each module's issue lands (plaits is being built), a built-in
    // with no module yet is a silent placeholder that keeps its id.
    Engine* proto = EnginePrototype(i);
    ASSERT_NE(proto, nullptr);
    // Only placeholders are checked for their id, since a module that has landed is not a
    // MissingEngine.
    if (auto* missing = dynamic_cast<MissingEngine*>(proto)) {
      EXPECT_EQ(missing->id(), ids[i]);
    }
    // A second call returns the same pointer, so the registry builds a prototype once and keeps
    // it.
    EXPECT_EQ(EnginePrototype(i), proto) << "prototype is kept";
  }
}

TEST(EngineRegistry, RefusalsTable) {
  // Sixteen bytes is refused while fifteen is accepted, so fifteen bytes is the longest id.
  const std::string sixteen(16, 'x');
  // The registry keeps the id pointer, as a plug-in's id lives as long as its
  // library: a literal, not a local string, stands for that here.
  static constexpr char kFifteen[] = "ok-fifteen-char";
  ASSERT_EQ(std::strlen(kFifteen), 15u);
  struct Case {
    const char* what;
    const char* id;
    EngineFactory factory;
    int result;
    RegisterRefusal why;
  };
  const Case cases[] = {
      {"null id", nullptr, Counting(0, nullptr), 0, RegisterRefusal::kBadId},
      {"empty id", "", Counting(0, nullptr), 0, RegisterRefusal::kBadId},
      {"16 characters", sixteen.c_str(), Counting(0, nullptr), 0, RegisterRefusal::kBadId},
      {"built-in id", "plaits", Counting(0, nullptr), 0, RegisterRefusal::kIdInUse},
      {"empty factory", "reg-nofactory", EngineFactory(), 0, RegisterRefusal::kBadFactory},
      {"factory makes nothing", "reg-null", []() -> Engine* { return nullptr; }, 0,
       RegisterRefusal::kBadFactory},
      {"19 knobs", "reg-19", Counting(19, kManyParams), 0, RegisterRefusal::kTooManyParams},
      {"negative knobs", "reg-neg", Counting(-1, nullptr), 0, RegisterRefusal::kBadKnobTable},
      {"knobs without table", "reg-notable", Counting(3, nullptr), 0,
       RegisterRefusal::kBadKnobTable},
      {"18 knobs", "reg-18", Counting(18, kManyParams), 1, RegisterRefusal::kNone},
      {"15 characters", kFifteen, Counting(0, nullptr), 1, RegisterRefusal::kNone},
      {"same id again", kFifteen, Counting(0, nullptr), 0, RegisterRefusal::kIdInUse},
  };
  for (const Case& c : cases) {
    const size_t before = List().size();
    // Preset to kFull, which no case expects, so each case also proves that RegisterEngine writes
    // the reason, including kNone on success.
    RegisterRefusal why = RegisterRefusal::kFull;
    // The fourth and fifth arguments come back as the entry's plugin flag and abi, as checked for
    // "reg-18" below.
    EXPECT_EQ(RegisterEngine(c.id, "TEST", c.factory, true, 6, &why), c.result) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    // The list grows by exactly the returned count: one on success, none on refusal.
    EXPECT_EQ(List().size(), before + static_cast<size_t>(c.result)) << c.what;
  }
  const int index = FindEngine("reg-18");
  ASSERT_GE(index, 0);
  EXPECT_TRUE(List()[index].plugin);
  EXPECT_FALSE(List()[index].missing);
  EXPECT_EQ(List()[index].abi, 6);
  // 18 own knobs plus the 7 common voice knobs give 25.
  EXPECT_EQ(EngineParamCount(index), 25);
  EXPECT_EQ(FindEngine("reg-19"), -1);
}

// The match is exact and byte for byte: a different case, a prefix, empty and null all give -1.
TEST(EngineRegistry, FindEngineIsExactAndCaseSensitive) {
  EXPECT_EQ(FindEngine("plaits"), 0);
  EXPECT_EQ(FindEngine("Plaits"), -1);
  EXPECT_EQ(FindEngine("plait"), -1);
  EXPECT_EQ(FindEngine(""), -1);
  EXPECT_EQ(FindEngine(nullptr), -1);
}

// A null or empty id adds nothing. An id already present returns its index and adds no
// placeholder.
TEST(EngineRegistry, MissingPlaceholders) {
  EXPECT_EQ(FindOrAddMissingEngine(nullptr), -1);
  EXPECT_EQ(FindOrAddMissingEngine(""), -1);
  EXPECT_EQ(FindOrAddMissingEngine("rings"), 2) << "a known id is found, not added";

  const int a = FindOrAddMissingEngine("fm-deluxe");
  // Placeholders are appended after the built-ins.
  ASSERT_GE(a, kBuiltinModuleCount);
  const RegistryEntry& e = List()[a];
  EXPECT_STREQ(e.id, "fm-deluxe");
  EXPECT_STREQ(e.category, "NOT INSTALLED");
  EXPECT_TRUE(e.missing);
  EXPECT_FALSE(e.plugin);
  EXPECT_EQ(e.abi, kBuiltinAbi);
  EXPECT_EQ(FindOrAddMissingEngine("fm-deluxe"), a);

  std::unique_ptr<Engine> made(e.factory());
  // The placeholder's name is its id in upper case, and it has only the 7 common knobs.
  EXPECT_STREQ(made->Name(), "FM-DELUXE");
  EXPECT_EQ(EngineParamCount(a), 7);
}

TEST(EngineRegistry, LongMissingIdIsFoundByItsCutOnTheNextLoad) {
  const char* twenty = "abcdefghijklmnopqrst";
  const size_t before = List().size();
  const int first = FindOrAddMissingEngine(twenty);
  ASSERT_GE(first, 0);
  // The stored id is the first 15 bytes of the longer one.
  EXPECT_STREQ(List()[first].id, "abcdefghijklmno");
  EXPECT_EQ(List().size(), before + 1);
  // Looking the cut up first keeps a long id from adding a placeholder on
  // every load until the registry fills.
  EXPECT_EQ(FindOrAddMissingEngine(twenty), first);
  // Any id whose first 15 bytes match the stored cut finds that entry.
  EXPECT_EQ(FindOrAddMissingEngine("abcdefghijklmnoXYZ"), first);
  EXPECT_EQ(FindOrAddMissingEngine("abcdefghijklmno"), first);
  EXPECT_EQ(List().size(), before + 1);
  std::unique_ptr<Engine> made(List()[first].factory());
  EXPECT_STREQ(made->Name(), "ABCDEFGHIJKLMNO");
}

TEST(EngineRegistry, ParamCountAndDescriptors) {
  // A placeholder built-in has only the common knobs.
  const int sampler = FindEngine("sampler");
  // Own knobs come first and the common knobs after them, so index own is the first common knob.
  const int own = EngineParamCount(sampler) - kCommonVoiceParamCount;
  EXPECT_STREQ(EngineParamDesc(sampler, own).name, "AMP ENVELOPE");

  // The refusal pointer is optional here.
  ASSERT_EQ(RegisterEngine("reg-three", "TEST", Counting(3, kThreeParams), true, 5), 1);
  const int three = FindEngine("reg-three");
  EXPECT_EQ(EngineParamCount(three), 10);
  EXPECT_STREQ(EngineParamDesc(three, 0).name, "ONE");
  EXPECT_STREQ(EngineParamDesc(three, 2).name, "THREE");
  const char* const common[] = {"AMP ENVELOPE", "ATTACK", "DECAY", "SUSTAIN",
                                "RELEASE",      "GLIDE",  "DRIVE"};
  for (int k = 0; k < kCommonVoiceParamCount; ++k) {
    EXPECT_STREQ(EngineParamDesc(three, 3 + k).name, common[k]) << k;
  }
  // Outside the voice's knobs the index is held to the range.
  EXPECT_STREQ(EngineParamDesc(three, 10).name, "DRIVE");
  EXPECT_STREQ(EngineParamDesc(three, -1).name, "ONE");
}

// A type that passed registration but later reports more knobs than a voice
// holds (built-ins are never checked by RegisterEngine) is held to 18.
TEST(EngineRegistry, KnobCountIsHeldWhereItIsUsed) {
  // The local class can only reach statics of this function. ParamCount and Params read them on
  // each call, so changing them after registration changes what the registered type reports.
  static int count = 2;
  static const ParamDesc* params = kManyParams;
  EngineFactory factory = []() -> Engine* {
    struct Shifty : MissingEngine {
      Shifty() : MissingEngine("shifty") {}
      int ParamCount() override { return count; }
      const ParamDesc* Params() override { return params; }
    };
    return new Shifty;
  };
  ASSERT_EQ(RegisterEngine("reg-shifty", "TEST", factory, true, 6), 1);
  const int index = FindEngine("reg-shifty");
  // 2 own knobs plus 7 common knobs give 9.
  EXPECT_EQ(EngineParamCount(index), 9);
  count = 40;
  EXPECT_EQ(EngineParamCount(index), kVoiceParamSlots);
  // With 40 reported, the own knobs are held to 18, so index 18 is the first common knob.
  EXPECT_STREQ(EngineParamDesc(index, 18).name, "AMP ENVELOPE");
  // Index 39 is past the held count and gives the last knob.
  EXPECT_STREQ(EngineParamDesc(index, 39).name, "DRIVE");
  params = nullptr;  // knobs without a table: only the common ones
  EXPECT_EQ(EngineParamCount(index), kCommonVoiceParamCount);
  EXPECT_STREQ(EngineParamDesc(index, 0).name, "AMP ENVELOPE");
  count = -5;
  params = kManyParams;
  // A negative count is treated like a missing table: only the common knobs are left.
  EXPECT_EQ(EngineParamCount(index), kCommonVoiceParamCount);
}

// Voices 0 to 8 follow the built-in order. Voice 9 gives sampler, and 10 and the wrapped -1 give
// plaits.
TEST(EngineRegistry, DefaultModuleIdTable) {
  const struct {
    unsigned voice;
    const char* id;
  } cases[] = {{0, "plaits"},   {1, "braids"},  {2, "rings"},
               {3, "elements"}, {4, "tides"},   {5, "warps"},
               {6, "peaks"},    {7, "stages"},  {8, "sampler"},
               {9, "sampler"},  {10, "plaits"}, {static_cast<unsigned>(-1), "plaits"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(DefaultModuleId(c.voice), c.id) << c.voice;
    // Every default id must be registered, so a voice never starts on an unknown module.
    EXPECT_GE(FindEngine(DefaultModuleId(c.voice)), 0) << c.voice;
  }
}

// Filling the registry runs in a child process so the other tests keep room.
TEST(EngineRegistryDeathTest, The97thEntryIsRefused) {
  // Each nonzero exit code names the step that failed, and 0 means every step passed.
  EXPECT_EXIT(
      {
        static std::string ids[kMaxRegistryEntries];
        int n = 0;
        while (List().size() < kMaxRegistryEntries) {
          // Stops with code 7 if the number of registrations reaches the registry's entry limit
          // but the list still has room, rather than looping forever.
          if (n == kMaxRegistryEntries) std::exit(7);  // entries taken but the list never grew
          ids[n] = "fill-" + std::to_string(n);
          // Any refusal before the registry is full fails the test with code 1.
          if (RegisterEngine(ids[n].c_str(), "TEST", Counting(0, nullptr), true, 6) != 1)
            std::exit(1);
          ++n;
        }
        RegisterRefusal why = RegisterRefusal::kNone;
        if (RegisterEngine("one-more", "TEST", Counting(0, nullptr), true, 6, &why) != 0)
          std::exit(2);
        if (why != RegisterRefusal::kFull) std::exit(3);
        if (FindOrAddMissingEngine("not-there") != -1) std::exit(4);
        if (FindOrAddMissingEngine("plaits") != 0) std::exit(5);
        if (List().size() != kMaxRegistryEntries) std::exit(6);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fent
