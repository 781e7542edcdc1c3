// The plug-in loader against real shared objects built by the test build:
// one plugins/ folder holding good plug-ins, plug-ins for every interface
// version and plug-ins broken in one way each, loaded once for the suite.
#include "core/io/PluginLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/registry/EngineRegistry.h"
#include "core/project/SharedValue.h"
#include "core/io/PluginApi.h"
#include "core/io/PluginHost.h"
#include "core/io/WavWriter.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

// mkdtemp fills the XXXXXX in place and returns null on failure; the empty string then tells the
// caller no directory was made, which SetUpTestSuite asserts on.
std::string MakeTempDir(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : std::string();
}

// Copies a test plug-in built as FENT_TEST_PLUGIN_DIR/<built_name>.so to any path, making its
// folders first; the copy reuses ec, so only a failed copy fails the test.
void Copy(const std::string& built_name, const std::string& to) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  fs::copy_file(std::string(FENT_TEST_PLUGIN_DIR) + "/" + built_name + ".so", to,
                fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << built_name << ": " << ec.message();
}

// Puts a file in the tree that is not a built plug-in: files the loader must pass over, or a text
// file named .so that the dynamic loader must refuse.
void WriteText(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream(path) << text;
}

// Splits captured output on newlines, so the log can be compared line by line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An exported test hook of a plug-in the loader already loaded.
template <typename Fn>
Fn Hook(const std::string& path, const char* symbol) {
  // RTLD_NOLOAD gives a handle only for an object already mapped, so this reaches the copy
  // LoadPlugins opened at that path, with the counters it kept during loading, rather than mapping
  // a fresh one.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  return handle != nullptr ? reinterpret_cast<Fn>(dlsym(handle, symbol)) : nullptr;
}

class PluginLoaderTest : public ::testing::Test {
 protected:
  // Builds one plugins/ tree that reaches every loader outcome, then runs LoadPlugins once with
  // standard output captured; each test reads count_, log_ and the registry and extension list
  // that single load left. The a_ to z_ folder prefixes fix the sorted order ListFolders returns,
  // which the log and extension-order tests rely on.
  static void SetUpTestSuite() {
    base_ = MakeTempDir("fent_plugins");
    ASSERT_FALSE(base_.empty());
    const std::string p = base_ + "/plugins";
    Copy("mod", p + "/a_mod/mod.so");
    Copy("sine", p + "/b_sine/sine.so");
    Copy("sine_b", p + "/b_sine/sine_b.so");
    WriteText(p + "/b_sine/plugin.txt", "name=whatever\n");
    WriteText(p + "/b_sine/notes.txt", "not a shared object, not looked at\n");
    for (const char* v : {"ver3", "ver4", "ver5", "ver7"}) Copy(v, p + "/c_ver/" + v + ".so");
    for (const char* b : {"no_entry", "refuses", "long_id", "many_knobs", "null_module",
                          "unresolved"}) {
      Copy(b, p + "/d_broken/" + b + ".so");
    }
    WriteText(p + "/d_broken/not_elf.so", "this is text\n");
    Copy("empty", p + "/e_empty/empty.so");
    // Files directly in plugins/ are not plug-ins.
    Copy("sine_b", p + "/stray.so");
    // A link to a folder elsewhere counts as a plug-in folder.
    Copy("ver6", base_ + "/elsewhere/ver6.so");
    std::error_code ec;
    // ListFolders uses stat, which follows links, so y_link passes as a folder and ver6.so loads
    // from elsewhere/.
    fs::create_directory_symlink(base_ + "/elsewhere", p + "/y_link", ec);
    ASSERT_FALSE(ec);
    Copy("more_mods", p + "/z_more/more_mods.so");

    ::testing::internal::CaptureStdout();
    count_ = LoadPlugins(base_);
    log_ = ::testing::internal::GetCapturedStdout();
  }

  // Only the temporary tree is removed; the loaded libraries, registry entries and kept extensions
  // stay for the rest of the process.
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }

  // Paths built here match what the loader opened, so Hook finds the mapped copies.
  static std::string Plugin(const std::string& folder_and_file) {
    return base_ + "/plugins/" + folder_and_file;
  }

  // Static so the one load in SetUpTestSuite is shared by every test of the fixture.
  static inline std::string base_;
  static inline std::string log_;
  static inline int count_ = 0;
};

TEST_F(PluginLoaderTest, LogsOneLinePerSharedObjectInFolderThenFileOrder) {
  // The second line has PluginHostLog's format: sine.so writes it through its host block while its
  // entry runs, so it comes before that object's own line. Within a folder the lines follow file
  // names in sorted order; the .txt files and stray.so, which sits directly in plugins/, give no
  // line.
  const std::vector<std::string> expected = {
      "[fentrola] plugin a_mod/mod.so: MOD TESTER EXTENSIONS",
      "[fentrola] plugin: hello from sine",
      "[fentrola] plugin b_sine/sine.so: ID IN USE: plaits",
      "[fentrola] plugin b_sine/sine_b.so: b_sine SECOND",
      "[fentrola] plugin c_ver/ver3.so: NEEDS PLUGIN ABI 3 (APP HAS 4-6)",
      "[fentrola] plugin c_ver/ver4.so: VERSION 4 ",
      "[fentrola] plugin c_ver/ver5.so: VERSION 5 ",
      "[fentrola] plugin c_ver/ver7.so: NEEDS PLUGIN ABI 7 (APP HAS 4-6)",
      "[fentrola] plugin d_broken/long_id.so: ID TOO LONG: averyveryverylongid",
      "[fentrola] plugin d_broken/many_knobs.so: TOO MANY KNOBS: knobs19",
      "[fentrola] plugin d_broken/no_entry.so: NOT A FENTROLA PLUGIN",
      "CANNOT OPEN: ",  // not_elf.so: the loader's own text follows
      "[fentrola] plugin d_broken/null_module.so: MODULE NOT MADE: nullmod",
      "[fentrola] plugin d_broken/refuses.so: PLUGIN REFUSED TO LOAD",
      "CANNOT OPEN: ",  // unresolved.so
      "[fentrola] plugin e_empty/empty.so: e_empty ",
      "[fentrola] plugin y_link/ver6.so: VERSION 6 ",
      "[fentrola] plugin z_more/more_mods.so: MORE MODS LATE",
  };
  const std::vector<std::string> lines = Lines(log_);
  ASSERT_EQ(lines.size(), expected.size()) << log_;
  for (size_t i = 0; i < lines.size(); ++i) {
    // These two lines carry dlerror text from the system loader, which differs between systems, so
    // they are checked by prefix below instead.
    if (expected[i] == "CANNOT OPEN: ") continue;
    EXPECT_EQ(lines[i], expected[i]);
  }
  EXPECT_EQ(lines[11].rfind("[fentrola] plugin d_broken/not_elf.so: CANNOT OPEN: ", 0), 0u)
      << lines[11];
  EXPECT_EQ(lines[14].rfind("[fentrola] plugin d_broken/unresolved.so: CANNOT OPEN: ", 0), 0u)
      << lines[14];
  // RTLD_NOW resolves every symbol at load time, so an object needing a symbol nothing defines
  // fails in dlopen, and the dlerror text names that symbol.
  EXPECT_NE(lines[14].find("fent_test_symbol_nobody_has"), std::string::npos) << lines[14];
}

// LoadSharedObject adds one per registered module row and one per kept extension; extension
// objects made after all four slots are taken are deleted and not counted.
TEST_F(PluginLoaderTest, CountsRegisteredModulesAndKeptExtensions) {
  // plugsine, plugnocat, plugsine-b, ver4, ver5, ver6, ok3, ok4, ok5 and four extensions.
  EXPECT_EQ(count_, 13);
}

TEST_F(PluginLoaderTest, AcceptedModulesRegisterWithCategoryAndVersion) {
  struct Case {
    const char* id;
    const char* category;
    int abi;
  };
  // The registry keeps the descriptor's version, not the host's, so ver4 registers as 4; PLUGIN is
  // the loader's category for a row without one.
  const Case cases[] = {
      {"plugsine", "TESTS", 6}, {"plugnocat", "PLUGIN", 6}, {"plugsine-b", "TESTS", 6},
      {"ver4", "VERSIONS", 4},  {"ver5", "VERSIONS", 5},    {"ver6", "VERSIONS", 6},
      {"ok3", "PLUGIN", 6},     {"ok4", "PLUGIN", 6},       {"ok5", "PLUGIN", 6},
  };
  for (const Case& c : cases) {
    const int index = FindEngine(c.id);
    // Plug-in modules are added after the built-ins, so any plug-in index is at least
    // kBuiltinModuleCount.
    ASSERT_GE(index, kBuiltinModuleCount) << c.id;
    const RegistryEntry& entry = List()[static_cast<size_t>(index)];
    EXPECT_STREQ(entry.category, c.category) << c.id;
    EXPECT_EQ(entry.abi, c.abi) << c.id;
    EXPECT_TRUE(entry.plugin) << c.id;
    EXPECT_FALSE(entry.missing) << c.id;
  }
  // The built-in keeps its place; refused and skipped rows are not there.
  EXPECT_FALSE(List()[static_cast<size_t>(FindEngine("plaits"))].plugin);
  // averyveryverylo is the long id cut to 15 characters: the loader passes up to 64 characters and
  // the registry refuses the id instead of shortening it.
  for (const char* id : {"averyveryverylongid", "averyveryverylo", "knobs19", "nullmod",
                         "nocreate", "ver3", "ver7", "ok1", "ok2", "ok6"}) {
    EXPECT_EQ(FindEngine(id), -1) << id;
  }
}

TEST_F(PluginLoaderTest, APluginModulePlaysInTheRack) {
  // Alone, through the registry's factory.
  const int index = FindEngine("plugsine");
  ASSERT_GE(index, 0);
  // The registry's factory is the loader's lambda, which calls the row's create with the kept host
  // block.
  Engine* module = List()[static_cast<size_t>(index)].factory();
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->Name(), "TEST SINE");
  EXPECT_EQ(module->DisplayText(nullptr), "SINE");
  module->Init();
  const float params[25] = {1.0f};
  float left[480], right[480];
  // Twenty 24-frame calls give 480 frames; note 69 is 440 Hz, which over the 10 ms the check
  // assumes is 4.4 cycles, so four upward zero crossings.
  for (int i = 0; i < 20; ++i) module->Render(params, left + 24 * i, right + 24 * i, 24, 69.0f);
  int rises = 0;
  for (int i = 1; i < 480; ++i) rises += left[i - 1] < 0.0f && left[i] >= 0.0f;
  EXPECT_EQ(rises, 4);  // 440 Hz for 10 ms
  delete module;  // through the plug-in's own deleting destructor

  // On a voice of the engine, from a note.
  testing::EngineTestRig rig;
  // The same module now runs through the engine's own path: placed on voice 0, mixed alone,
  // started by a note-on.
  rig.Put(0, "plugsine");
  rig.SoloMix(0);
  rig.Push(kNoteOn, 0, 69, 110);
  float peak = 0.0f;
  for (int b = 0; b < 20; ++b) {
    rig.Render();
    for (float x : rig.left) {
      ASSERT_TRUE(std::isfinite(x));
      peak = std::max(peak, std::fabs(x));
    }
  }
  EXPECT_GT(peak, 0.05f);
}

// The four slots fill in folder order: a_mod gives two, ver5 and ver6 one each. Objects from
// z_more come after the list is full, so they are created and deleted without Start.
TEST_F(PluginLoaderTest, KeepsTheFirstFourExtensionsAndDestroysTheRest) {
  std::vector<std::string> ids;
  for (const PluginExtensionSlot& slot : PluginExtensionList()) ids.push_back(slot.id);
  // ver4's extension row is never read: version 4 has no extensions.
  EXPECT_EQ(ids, (std::vector<std::string>{"testmod", "ext-two", "ver5-ext", "ver6-ext"}));
  EXPECT_STREQ(ModulationPluginId(), "testmod");
  ASSERT_NE(ModulationPlugin(), nullptr);
  EXPECT_STREQ(ModulationPlugin()->Name(), "TEST MOD");

  using Counter = int (*)();
  const auto started = Hook<Counter>(Plugin("a_mod/mod.so"), "fent_test_started");
  const auto destroyed = Hook<Counter>(Plugin("a_mod/mod.so"), "fent_test_destroyed");
  const auto late_started = Hook<Counter>(Plugin("z_more/more_mods.so"), "fent_test_started");
  const auto late_destroyed = Hook<Counter>(Plugin("z_more/more_mods.so"), "fent_test_destroyed");
  ASSERT_TRUE(started && destroyed && late_started && late_destroyed);
  // mod.so's two kept objects were each started once and never destroyed; more_mods.so's two were
  // destroyed and never started.
  EXPECT_EQ(started(), 2);
  EXPECT_EQ(destroyed(), 0);
  EXPECT_EQ(late_started(), 0);
  EXPECT_EQ(late_destroyed(), 2);
}

TEST_F(PluginLoaderTest, TheModulationPluginRunsEveryBlockOfTheEngine) {
  testing::EngineTestRig rig(ModulationPlugin());
  // mod_values is the 8 x 18 section-major knob block Process receives; the test plug-in passes
  // section 0's first knob to output 0 and gives 0.15 on output 1 at 150 bpm.
  rig.project->mod_values[0][0] = 0.75f;
  rig.project->bpm = 150.0f;
  // Two blocks let Process run before its outputs are read from the engine's shared copies.
  rig.Render(2);
  EXPECT_FLOAT_EQ(SharedLoad(rig.engine->mod_output_copy[0]), 0.75f);
  EXPECT_NEAR(SharedLoad(rig.engine->mod_output_copy[1]), 0.15f, 1e-4f);
}

// Each shared object gets its own heap PluginHostApi, kept in the loader's state, so two objects
// in one folder get distinct blocks with equal contents; padding reads 0 because the block is
// zeroed before it is filled.
TEST_F(PluginLoaderTest, EverySharedObjectGetsItsOwnHostBlock) {
  using HostHook = PluginHostApi* (*)();
  const auto first = Hook<HostHook>(Plugin("b_sine/sine.so"), "fent_test_host");
  const auto second = Hook<HostHook>(Plugin("b_sine/sine_b.so"), "fent_test_host");
  ASSERT_TRUE(first && second);
  PluginHostApi* a = first();
  PluginHostApi* b = second();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  for (PluginHostApi* host : {a, b}) {
    EXPECT_EQ(host->abi, 6);
    EXPECT_EQ(host->padding, 0);
    EXPECT_EQ(std::string(host->plugin_dir), base_ + "/plugins/b_sine");
    EXPECT_EQ(std::string(host->samples_dir), base_ + "/samples");
    EXPECT_EQ(host->load_wav, &PluginHostLoadWav);
    EXPECT_EQ(host->free, &PluginHostFree);
    EXPECT_EQ(host->log, &PluginHostLog);
  }
}

// A second LoadPlugins on a base with no plugins/ folder: opendir fails, ListFolders is empty and
// nothing is logged. The extension list still holds the suite's four, because loader state is
// process-wide.
TEST_F(PluginLoaderTest, NoPluginsFolderGivesNothingAndLogsNothing) {
  const std::string empty = MakeTempDir("fent_noplugins");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadPlugins(empty), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  std::error_code ec;
  fs::remove_all(empty, ec);
  EXPECT_EQ(PluginExtensionList().size(), 4u);
}

// --- Host services ---

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("fent_pluginhost"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Writes a 16-bit WAV of the given frame count in which channel 0 holds 0.25 and any other
  // channel -0.5, so interleaving shows in the parity of each index.
  std::string Wav(const char* name, int channels, int frames, int rate) {
    const std::string path = dir_ + "/" + name;
    WavWriter writer;
    EXPECT_TRUE(writer.Open(path, channels, 16, rate));
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) samples.push_back(c == 0 ? 0.25f : -0.5f);
    }
    writer.Write(samples.data(), frames);
    writer.Close();
    return path;
  }
  std::string dir_;
};

TEST_F(PluginHostTest, LoadWavGivesAnInterleavedArrayPerChannelCount) {
  struct Case {
    int channels;
    int rate;
  };
  for (const Case c : {Case{1, 44100}, Case{2, 48000}}) {
    const std::string path = Wav(c.channels == 1 ? "mono.wav" : "stereo.wav", c.channels, 100, c.rate);
    float* data = nullptr;
    int32_t channels = -7, rate = -7;
    ASSERT_EQ(PluginHostLoadWav(path.c_str(), &data, &channels, &rate), 100);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, c.rate);
    for (int i = 0; i < 100 * c.channels; ++i) {
      // 16-bit storage keeps 0.25 and -0.5 within the 1e-3 tolerance.
      EXPECT_NEAR(data[i], (i % c.channels) == 0 ? 0.25f : -0.5f, 1e-3f) << i;
    }
    PluginHostFree(data);
    // Channel and rate pointers are optional.
    ASSERT_EQ(PluginHostLoadWav(path.c_str(), &data, nullptr, nullptr), 100);
    PluginHostFree(data);
  }
}

TEST_F(PluginHostTest, LoadWavWithoutASampleStoresNullAndLeavesTheRestAlone) {
  const std::string text = dir_ + "/text.wav";
  WriteText(text, "RIFF but not really");
  for (const std::string& path : {std::string("/nonexistent/none.wav"), std::string(), text}) {
    float* data = reinterpret_cast<float*>(&data);  // must be overwritten with null
    int32_t channels = -7, rate = -7;
    // A missing file, an empty path and a bad header each fail inside LoadWav; channels and rate
    // are written only after success, so they keep -7.
    EXPECT_EQ(PluginHostLoadWav(path.c_str(), &data, &channels, &rate), 0) << path;
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(channels, -7);
    EXPECT_EQ(rate, -7);
  }
  float* data = nullptr;
  // A null path is read as "", so it fails like the empty path above.
  EXPECT_EQ(PluginHostLoadWav(nullptr, &data, nullptr, nullptr), 0);
  EXPECT_EQ(data, nullptr);
  // No place to put an array: nothing is read or made.
  EXPECT_EQ(PluginHostLoadWav(Wav("m.wav", 1, 10, 48000).c_str(), nullptr, nullptr, nullptr), 0);
  // Freeing null is delete[] of a null pointer, which does nothing.
  PluginHostFree(nullptr);
}

TEST_F(PluginHostTest, LogWritesOneLineAndTakesNullAsEmpty) {
  ::testing::internal::CaptureStdout();
  PluginHostLog("tuned");
  PluginHostLog(nullptr);
  // Both lines come out whole, and null prints as an empty text after the prefix.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[fentrola] plugin: tuned\n[fentrola] plugin: \n");
}

// A plug-in built from the installed headers alone loads and runs: the
// module contract asks the host to export nothing.
TEST(OutsidePlugin, BuiltFromTheInstalledHeadersAloneLoadsAndRuns) {
  // Loaded directly, not through LoadPlugins, and given a null host, so neither the entry function
  // nor create may use host services.
  const std::string path = std::string(FENT_TEST_PLUGIN_DIR) + "/outsider.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto entry = reinterpret_cast<PluginEntryFn>(dlsym(handle, kPluginEntrySymbol));
  ASSERT_NE(entry, nullptr);
  PluginDescriptor* descriptor = entry(nullptr);
  ASSERT_NE(descriptor, nullptr);
  ASSERT_EQ(descriptor->module_count, 1);
  // create is called straight from the descriptor row, bypassing the registry.
  Engine* module = descriptor->modules[0].create(nullptr);
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->Name(), "OUTSIDER");
  EXPECT_EQ(module->VoiceSpan(), 2);
  module->Init();
  const float params[1] = {1.0f};
  float left[24], right[24];
  module->Render(params, left, right, 24, 69.0f);
  EXPECT_GT(std::fabs(left[5]), 0.01f);
  // The extra output it does not render itself is the base class's silence.
  module->RenderExtraOutput(0, left, right, 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(left[i] + right[i], 0.0f);
  delete module;
  // The module is deleted before dlclose, since its code and deleting destructor live in the
  // library.
  dlclose(handle);
}

}  // namespace
}  // namespace fent
