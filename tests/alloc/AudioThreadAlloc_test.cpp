// The audio path must never touch the heap. This program replaces the global
// allocation functions with counting ones and plays, through
// AudioEngine::Process on this thread and the worker pool:
// - a busy project of test modules (all ten voices sequenced with ratchets,
//   probability, micro-timing and parameter locks, a kit with lane locks,
//   modulation routes of every kind, MIDI notes and clock out, played notes
//   recorded live, the effects rack);
// - the demo project with its samples and picture loaded as the program loads
//   them, as a looping song across row repeats, row changes and pattern
//   changes;
// - every plaits model, the MODEL knob turned while notes play;
// - every other built-in module through every option of its list knobs;
// and requires that no allocation happens while it renders.
//
// Threads: the test thread plays the audio device thread (and, before the
// count starts, the interface thread that loads files); the pool's workers
// render voices. Nothing else runs while the count is open, so every
// allocation counted inside it belongs to the audio path.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/fx/FxRegistry.h"
#include "core/io/MixRecorder.h"
#include "core/io/SampleRecorder.h"
#include "core/io/WavReader.h"
#include "core/modulation/ImageScan.h"
#include "core/modulation/LoadImageLanes.h"
#include "core/project/DemoProject.h"
#include "modules/sampler/SamplerEngine.h"
#include "tests/support/EngineTestRig.h"
#include "tools/DemoAssets.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
// Set on the thread that renders (the stand-in for the audio device thread).
thread_local bool t_audio_thread = false;
std::atomic<long> g_audio_thread_allocations{0};

void* Allocate(std::size_t size, std::size_t align) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (t_audio_thread) g_audio_thread_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (size == 0) size = 1;
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                              : std::malloc(size);
  if (p == nullptr) std::abort();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace fent {
namespace {

using testing::EngineTestRig;

void MakeBusy(EngineTestRig& rig) {
  ProjectState& p = *rig.project;
  for (int v = 0; v < kVoiceCount; ++v) {
    rig.Put(v, v == 6 ? "probe_kit" : "testsynth");
    Track& t = p.track[0][v];
    t.rate = static_cast<uint8_t>(v % 3 + 2);
    for (int j = 0; j < 16; ++j) {
      Step& s = t.steps[j];
      s.on = 1;
      s.note = static_cast<uint8_t>(36 + (v * 7 + j * 5) % 48);
      s.ratchet = static_cast<uint8_t>(1 + (j % 4));
      s.probability = static_cast<uint8_t>(j % 3 == 0 ? 60 : 100);
      s.micro = static_cast<int8_t>((j % 5) - 2);
      s.length = static_cast<uint8_t>(2 + j % 6);
      s.locks[0] = static_cast<uint16_t>(j * 4000);
      s.locks[4 + kCommonDrive] = 20000;
      for (int lane = 0; lane < 12; ++lane) {
        Step& l = t.lanes[lane][j];
        l.on = (j + lane) % 3 == 0;
        l.ratchet = 2;
        l.locks[1] = 30000;
      }
    }
    VoiceParams& vp = p.voice[v];
    vp.lfo[0] = LfoRoute{0, 0, 1, 0, 0.6f, 0.5f, 0.0f};                  // sine on knob 0
    vp.lfo[1] = LfoRoute{6, 1, 0, kRouteDestPitch, 0.7f, 0.1f, 0.25f};  // synced random on pitch
    vp.lfo[2] = LfoRoute{static_cast<uint8_t>(7 + v % 4), 0, 0, kRouteDestAmp, 0.3f, 0.4f, 0.0f};
    vp.lfo[3] = LfoRoute{static_cast<uint8_t>(v == 6 ? 12 : 5), 0, 1,
                         static_cast<int16_t>(v == 6 ? kRouteDestSubBase + 13 : 2), 0.9f, -0.6f,
                         0.0f};
    vp.values[4 + kCommonGlide] = v % 2 ? 0.3f : 0.0f;
    p.scale[v].scale = static_cast<uint8_t>(v);
    p.scale[v].snap_notes = 1;
    p.scale[v].snap_mod = 1;
    p.mixer[v].send[0] = 0.3f;
    p.mixer[v].send[1] = 0.2f;
    rig.settings.midi_out_ch[v] = v + 1;
    rig.settings.midi_in_ch[v] = 17;
  }
  static_cast<testing::ProbeModule*>(rig.engine->voices[6].engine)->log_calls = false;
  rig.settings.midi_clock_out = 1;
  rig.engine->stick[0].store(0.5f);
}

// Frames the device asks for per callback.
constexpr int kCallbackFrames = 512;

// The thread-sanitizer build is unoptimised and many times slower: there
// the scenarios with real modules only check the pool's threads, on shorter
// renders (the optimised and address-sanitizer builds play them in full).
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

constexpr const char* kNoThreadToCheck = "no other thread to check here; the other builds play it";

struct AllocationCounts {
  long audio_thread = 0;
  long any_thread = 0;
};

// Runs play() with the count open, this thread standing in for the audio
// device thread; the pool's workers are counted under any_thread.
template <typename Play>
AllocationCounts CountAllocations(Play&& play) {
  g_allocations.store(0);
  g_audio_thread_allocations.store(0);
  t_audio_thread = true;
  g_counting.store(true);
  play();
  g_counting.store(false);
  t_audio_thread = false;
  return AllocationCounts{g_audio_thread_allocations.load(), g_allocations.load()};
}

// One device callback; the MIDI thread's draining of the out queue done here.
void Callback(AudioEngine& engine, float* out) {
  engine.Process(out, kCallbackFrames);
  uint32_t drained;
  while (engine.midi_out.Pop(&drained)) {
  }
}

float Peak(const std::vector<float>& out) {
  float peak = 0.0f;
  for (float x : out) peak = std::max(peak, std::abs(x));
  return peak;
}

void PlaySteady(int workers) {
  EngineTestRig rig;
  MakeBusy(rig);
  rig.engine->Start(workers);
  rig.engine->SetPoolUse(PoolUse::kAlways);  // the pool for every block, not only when needed
  rig.Push(kPlay);
  std::vector<float> out(2 * kCallbackFrames);
  // Warm up: first-use initialisation is allowed before the steady state.
  for (int i = 0; i < 200; ++i) Callback(*rig.engine, out.data());
  rig.engine->live_record.store(true);
  const AllocationCounts counts = CountAllocations([&] {
    for (int i = 0; i < 500; ++i) {  // about 5 s of audio
      if (i % 7 == 0) rig.Push(kMidiMessage, 0, 0x90, static_cast<uint8_t>(40 + i % 30), 100);
      if (i % 7 == 3) rig.Push(kMidiMessage, 0, 0x80, static_cast<uint8_t>(40 + (i - 3) % 30), 0);
      if (i % 50 == 0) rig.Push(kMidiMessage, 0, 0xB0, 20, static_cast<uint8_t>(i % 128));
      if (i % 90 == 0) rig.Push(kSetPattern, 0, static_cast<uint8_t>((i / 90) % 2));
      Callback(*rig.engine, out.data());
    }
  });
  EXPECT_EQ(counts.audio_thread, 0) << workers << " workers";
  EXPECT_EQ(counts.any_thread, 0) << workers << " workers (any thread)";
  EXPECT_GT(Peak(out), 0.01f);  // it did play
}

TEST(AudioThreadAllocations, NoneInASteadyRenderOnTheCallingThread) { PlaySteady(0); }

TEST(AudioThreadAllocations, NoneInASteadyRenderWithTheWorkerPool) { PlaySteady(3); }

// The demo's samples and picture, written once for this program by the same
// code as the generator the run command uses, in a folder removed at exit.
class DemoAssetsFolder {
 public:
  static const std::string& Path() {
    static DemoAssetsFolder folder;
    return folder.path_;
  }

 private:
  DemoAssetsFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fent-alloc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    if (WriteDemoAssets(path_, false) != 0) path_.clear();
  }
  ~DemoAssetsFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string path_;
};

// A sample from the demo's folder into a sampler voice, the way the interface
// loads one: the file read without the engine mutex, the swap under it, the
// previous sample let go after the unlock.
void LoadVoiceSample(AudioEngine& engine, int voice, const std::string& name) {
  auto* sampler = dynamic_cast<SamplerEngine*>(engine.voices[voice].engine);
  ASSERT_NE(sampler, nullptr) << "voice " << voice << " is not a sampler";
  std::string error;
  std::shared_ptr<const SampleData> sample = LoadWav(DemoAssetsFolder::Path() + "/samples/" + name, error);
  ASSERT_NE(sample, nullptr) << name << ": " << error;
  std::shared_ptr<const SampleData> previous;
  {
    std::lock_guard<std::mutex> lock(engine.engine_mutex);
    previous = sampler->sample();
    sampler->SetSample(std::move(sample));
  }
}

// The demo project as the program starts it when there is no autosave, with
// every sample its voices name and its picture in the image scanner.
void LoadDemoWithFiles(EngineTestRig& rig) {
  ASSERT_FALSE(DemoAssetsFolder::Path().empty()) << "demo assets not written";
  ProjectState& p = *rig.project;
  {
    std::lock_guard<std::mutex> lock(rig.engine->engine_mutex);
    LoadDemoProject(p, *rig.engine);
  }
  int samplers = 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    if (rig.engine->voices[v].engine == nullptr || !rig.engine->voices[v].engine->IsSampler()) continue;
    const std::string name(p.track_sample[v], strnlen(p.track_sample[v], sizeof p.track_sample[v]));
    ASSERT_FALSE(name.empty()) << "voice " << v;
    LoadVoiceSample(*rig.engine, v, name);
    ++samplers;
  }
  EXPECT_EQ(samplers, 2);
  auto picture = std::make_unique<ImageScan>();
  const std::string image(p.image_file, strnlen(p.image_file, sizeof p.image_file));
  std::string error;
  ASSERT_TRUE(LoadImageLanes(DemoAssetsFolder::Path() + "/images/" + image, *picture, error)) << error;
  {
    std::lock_guard<std::mutex> lock(rig.engine->engine_mutex);
    ImageScan::TakeImage(rig.engine->image_scan, *picture);
  }
  ASSERT_TRUE(rig.engine->image_scan.loaded);
}

// The demo as a looping song at the fastest tempo (a bar lasts 0.8 s): from
// row 3 (two bars, some voices resting, one on pattern 1), into row 4 (every
// voice on pattern 1, both sample voices sounding), and round the loop into
// row 0 (most voices resting again). Meanwhile the mix and its stems are
// recorded (the writer held, as a stalled card holds it, so the ring fills
// and drops), the mix is taken as a sample, and notes played into the
// plaits voice and the drum kit are recorded live. Counted from the first
// block on: no warm-up is allowed to allocate either.
void PlayDemoSong(int workers) {
  if (kThreadSanitizer && workers == 0) GTEST_SKIP() << kNoThreadToCheck;
  MixRecorder recorder;  // outlives the engine that pushes into it
  EngineTestRig rig;
  LoadDemoWithFiles(rig);
  if (::testing::Test::HasFatalFailure()) return;
  ProjectState& p = *rig.project;
  p.bpm = kMaxBpm;
  p.song_mode = 1;
  p.song_loop = 1;
  ASSERT_EQ(p.song_length, 5);
  ASSERT_EQ(p.song[3].repeats, 2);
  p.song[4].repeats = 1;
  rig.engine->song_start_row.store(3);
  rig.engine->Start(workers);
  rig.engine->SetPoolUse(PoolUse::kAlways);  // the pool for every block, not only when needed
  recorder.hold_writer.store(true);
  rig.engine->AttachMixRecorder(&recorder);
  ASSERT_FALSE(recorder.Start(DemoAssetsFolder::Path() + "/recordings", 16, true, nullptr).empty());
  SampleRecorder& take = rig.engine->sample_recorder;
  take.AllocateBuffer();  // as the interface does before a take
  take.source.store(0);
  take.armed.store(true, std::memory_order_release);
  rig.engine->live_record.store(true);
  std::vector<float> out(2 * kCallbackFrames);
  constexpr int kCallbacks = 3 * 75 + 40;  // three bars of 75 callbacks, and on into row 0
  int rows[8] = {};
  int row_count = 0;
  int bars_in_row_3 = 0;
  float sample_voice_peak[2] = {0.0f, 0.0f};
  float peak = 0.0f;
  const AllocationCounts counts = CountAllocations([&] {
    rig.Push(kPlay);
    for (int i = 0; i < kCallbacks; ++i) {
      if (i % 20 == 0) rig.Push(kNoteOn, 0, 60 + i % 12, 100);
      if (i % 20 == 10) rig.Push(kNoteOff, 0, 60 + (i - 10) % 12);
      if (i % 30 == 0) rig.Push(kNoteOn, 6, 128 + 1, 90);  // a snare on the kit
      Callback(*rig.engine, out.data());
      const int row = rig.engine->song_row.load();
      if ((row_count == 0 || rows[row_count - 1] != row) && row_count < 8) rows[row_count++] = row;
      if (row == 3) bars_in_row_3 = std::max(bars_in_row_3, rig.engine->song_bar.load() + 1);
      for (int k = 0; k < 2; ++k) {
        sample_voice_peak[k] = std::max(sample_voice_peak[k], rig.engine->voices[8 + k].meter);
      }
      for (float x : out) peak = std::max(peak, std::abs(x));
    }
  });
  EXPECT_EQ(counts.audio_thread, 0) << workers << " workers";
  EXPECT_EQ(counts.any_thread, 0) << workers << " workers (any thread)";
  EXPECT_GT(recorder.overflow.load(), 0);  // the full ring was met
  recorder.hold_writer.store(false);
  EXPECT_TRUE(recorder.Stop());
  EXPECT_GT(take.written.load(), 0);
  // It played the song as meant: the repeat, both row changes, the loop.
  ASSERT_EQ(row_count, 3);
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(rows[1], 4);
  EXPECT_EQ(rows[2], 0);
  EXPECT_EQ(bars_in_row_3, 2);
  EXPECT_GT(peak, 0.01f);
  EXPECT_GT(sample_voice_peak[0], 0.001f) << "the bell sample never sounded";
  EXPECT_GT(sample_voice_peak[1], 0.001f) << "the pad sample never sounded";
}

TEST(AudioThreadAllocations, NoneInTheDemoSongOnTheCallingThread) { PlayDemoSong(0); }

TEST(AudioThreadAllocations, NoneInTheDemoSongWithTheWorkerPool) { PlayDemoSong(3); }

// Largest sample of the voice's last block as the mixer passed it on.
float StemPeak(const AudioEngine& engine, int voice) {
  const float* left = engine.stem_left(voice);
  const float* right = engine.stem_right(voice);
  float peak = 0.0f;
  for (int f = 0; f < kBlockFrames; ++f) peak = std::max({peak, std::abs(left[f]), std::abs(right[f])});
  return peak;
}

// Every step of pattern 0 on for voices 0..count-1, at the fastest tempo
// (a step 50 ms at rate 2, 25 ms at rate 3); every lane too on a kit.
void SequenceEveryStep(EngineTestRig& rig, int count, int rate) {
  ProjectState& p = *rig.project;
  p.bpm = kMaxBpm;
  for (int v = 0; v < count; ++v) {
    Track& t = p.track[0][v];
    t.rate = static_cast<uint8_t>(rate);
    for (int j = 0; j < 16; ++j) {
      Step& s = t.steps[j];
      s.on = 1;
      s.note = static_cast<uint8_t>(43 + (v * 5 + j * 7) % 24);
      s.velocity = 110;
      s.length = 3;
      for (int lane = 0; lane < 12; ++lane) {
        t.lanes[lane][j].on = 1;
        t.lanes[lane][j].velocity = 110;
      }
    }
  }
}

// The MODEL knob of four plaits voices turned through all 24 models while
// notes play, each voice a quarter of the list ahead of the one before, so
// that the heavy models (six-operator FM, speech, the physical models) meet
// on different voices and threads. Each model plays for a quarter of a
// second, long enough for its notes to sound, which is checked after the
// model before has died away.
void PlayEveryPlaitsModel(int workers) {
  constexpr int kVoices = 4;
  constexpr int kModels = 24;
  constexpr int kCallbacksPerModel = kThreadSanitizer ? 12 : 24;
  if (kThreadSanitizer && workers == 0) GTEST_SKIP() << kNoThreadToCheck;
  EngineTestRig rig;
  for (int v = 0; v < kVoices; ++v) rig.Put(v, "plaits");
  ProjectState& p = *rig.project;
  const int model_knob = FindParam(p, 0, "MODEL");
  ASSERT_GE(model_knob, 0);
  const ParamDesc& desc = rig.engine->VoiceParamDesc(0, model_knob);
  ASSERT_EQ(desc.option_count, kModels);
  SequenceEveryStep(rig, kVoices, 2);
  rig.engine->Start(workers);
  rig.engine->SetPoolUse(PoolUse::kAlways);  // the pool for every block, not only when needed
  std::vector<float> out(2 * kCallbackFrames);
  float heard[kVoices][kModels] = {};
  const AllocationCounts counts = CountAllocations([&] {
    rig.Push(kPlay);
    for (int w = 0; w < kModels; ++w) {
      for (int v = 0; v < kVoices; ++v) {
        const int model = (w + v * kModels / kVoices) % kModels;
        p.voice[v].values[model_knob] = static_cast<float>(model) / static_cast<float>(kModels - 1);
      }
      for (int i = 0; i < kCallbacksPerModel; ++i) {
        Callback(*rig.engine, out.data());
        // The voice's last block, once the model before has had time to
        // fall silent.
        if (i < kCallbacksPerModel / 4) continue;
        for (int v = 0; v < kVoices; ++v) {
          float& h = heard[v][(w + v * kModels / kVoices) % kModels];
          h = std::max(h, StemPeak(*rig.engine, v));
        }
      }
    }
  });
  EXPECT_EQ(counts.audio_thread, 0) << workers << " workers";
  EXPECT_EQ(counts.any_thread, 0) << workers << " workers (any thread)";
  for (int v = 0; v < kVoices; ++v) {
    for (int m = 0; m < kModels; ++m) {
      EXPECT_GT(heard[v][m], 0.01f) << "voice " << v << " model " << desc.option_labels[m] << " silent";
    }
  }
}

TEST(AudioThreadAllocations, NoneThroughEveryPlaitsModelOnTheCallingThread) { PlayEveryPlaitsModel(0); }

TEST(AudioThreadAllocations, NoneThroughEveryPlaitsModelWithTheWorkerPool) { PlayEveryPlaitsModel(3); }

// One option of one list knob to play, in a table made before the count
// opens (knob -1: the knobs as they are).
struct Turn {
  int knob;
  int option;
  int options;
};

// Every option of every list knob of a descriptor table; a table without
// one (a drum kit) gets two turns of its knobs as they are.
std::vector<Turn> ListKnobTurns(int count, const ParamDesc& (*desc_of)(int index, int i), int index) {
  std::vector<Turn> turns;
  for (int i = 0; i < count; ++i) {
    const ParamDesc& desc = desc_of(index, i);
    if (desc.kind != kParamList || desc.option_count < 2) continue;
    for (int k = 0; k < desc.option_count; ++k) turns.push_back(Turn{i, k, desc.option_count});
  }
  if (turns.empty()) turns.assign(2, Turn{-1, 0, 1});
  return turns;
}

struct TurnsPlayed {
  AllocationCounts counts;
  const Turn* first_fault = nullptr;  // the first turn during which anything allocated
  float peak = 0.0f;
};

// Plays the rig from stopped through the turns, each knob set in every one of
// the knob-value arrays and put back to what it was after its last option;
// the rig is left stopped.
TurnsPlayed PlayTurns(EngineTestRig& rig, const std::vector<Turn>& turns, float* const* values,
                      int arrays) {
  constexpr int kCallbacksPerTurn = kThreadSanitizer ? 2 : 6;  // 64 ms: two or three notes
  constexpr int kMaxArrays = 4;
  std::vector<float> out(2 * kCallbackFrames);
  TurnsPlayed played;
  played.counts = CountAllocations([&] {
    rig.Push(kPlay);
    float before_turns[kMaxArrays] = {};
    for (const Turn& turn : turns) {
      for (int a = 0; a < arrays && a < kMaxArrays && turn.knob >= 0; ++a) {
        if (turn.option == 0) before_turns[a] = values[a][turn.knob];
        values[a][turn.knob] = static_cast<float>(turn.option) / static_cast<float>(turn.options - 1);
      }
      const long before = g_allocations.load();
      for (int i = 0; i < kCallbacksPerTurn; ++i) {
        Callback(*rig.engine, out.data());
        for (float x : out) played.peak = std::max(played.peak, std::abs(x));
      }
      if (played.first_fault == nullptr && g_allocations.load() != before) played.first_fault = &turn;
      if (turn.knob >= 0 && turn.option == turn.options - 1) {
        for (int a = 0; a < arrays && a < kMaxArrays; ++a) values[a][turn.knob] = before_turns[a];
      }
    }
    rig.Push(kStop);
    Callback(*rig.engine, out.data());
  });
  return played;
}

std::string TurnName(const Turn* turn, const ParamDesc& (*desc_of)(int index, int i), int index) {
  if (turn == nullptr) return "";
  if (turn->knob < 0) return "its knobs as they are";
  const ParamDesc& desc = desc_of(index, turn->knob);
  return std::string(desc.name) + " " + desc.option_labels[turn->option];
}

const ParamDesc& FxParamDesc(int type, int i) { return FxRegistry()[static_cast<size_t>(type)].params[i]; }

// Every other built-in module on three voices with the pool on, each list
// knob (shape, model, mode, source, ratio...) turned through every option
// while notes (or every lane of a kit) play; the sampler plays the demo's
// bell.
TEST(AudioThreadAllocations, NoneThroughEveryOptionOfTheOtherModules) {
  ASSERT_FALSE(DemoAssetsFolder::Path().empty()) << "demo assets not written";
  constexpr int kVoices = 3;
  // One rig for the whole table: each module replaces the one before.
  EngineTestRig rig;
  SequenceEveryStep(rig, kVoices, 3);
  rig.engine->Start(3);
  rig.engine->SetPoolUse(PoolUse::kAlways);
  ProjectState& p = *rig.project;
  for (const char* id : {"braids", "rings", "elements", "tides", "warps", "peaks", "stages", "sampler"}) {
    for (int v = 0; v < kVoices; ++v) {
      rig.Put(v, id);
      ASSERT_NE(rig.engine->voices[v].engine, nullptr) << id;
      if (rig.engine->voices[v].engine->IsSampler()) LoadVoiceSample(*rig.engine, v, "glass_bell.wav");
      ASSERT_FALSE(HasFatalFailure());
    }
    const int module = VoiceModuleIndex(p, 0);
    const std::vector<Turn> turns = ListKnobTurns(EngineParamCount(module), EngineParamDesc, module);
    float* const values[kVoices] = {p.voice[0].values, p.voice[1].values, p.voice[2].values};
    const TurnsPlayed played = PlayTurns(rig, turns, values, kVoices);
    EXPECT_EQ(played.counts.audio_thread, 0) << id;
    EXPECT_EQ(played.counts.any_thread, 0) << id;
    EXPECT_TRUE(played.first_fault == nullptr)
        << id << ": first allocation at " << TurnName(played.first_fault, EngineParamDesc, module);
    EXPECT_GT(played.peak, 0.01f) << id << " never sounded";
  }
}

// Each of the five effects in the first slot, fed by three sounding voices
// (the rack's default modules),
// each of its list knobs (granular modes and qualities, freeze, delay times)
// turned through every option.
TEST(AudioThreadAllocations, NoneThroughEveryOptionOfEveryEffect) {
  constexpr int kVoices = 3;
  EngineTestRig rig;
  SequenceEveryStep(rig, kVoices, 3);
  ProjectState& p = *rig.project;
  for (int v = 0; v < kVoices; ++v) p.mixer[v].send[0] = 0.8f;
  rig.engine->Start(3);
  rig.engine->SetPoolUse(PoolUse::kAlways);
  for (int type = 0; type < kFxTypeCount; ++type) {
    const FxDescriptor& fx = FxRegistry()[static_cast<size_t>(type)];
    {
      std::lock_guard<std::mutex> lock(rig.engine->engine_mutex);
      ASSERT_GE(ResetFxSlot(p.fx[0], type), 0) << fx.id;
      p.returns[0] = 1.0f;
      rig.engine->fx_rack.SyncToProject(p.fx);
    }
    const std::vector<Turn> turns = ListKnobTurns(fx.param_count, FxParamDesc, type);
    float* const values[1] = {p.fx[0].params};
    const TurnsPlayed played = PlayTurns(rig, turns, values, 1);
    EXPECT_EQ(played.counts.audio_thread, 0) << fx.id;
    EXPECT_EQ(played.counts.any_thread, 0) << fx.id;
    EXPECT_TRUE(played.first_fault == nullptr)
        << fx.id << ": first allocation at " << TurnName(played.first_fault, FxParamDesc, type);
    EXPECT_GT(played.peak, 0.01f) << fx.id << ": nothing played";
  }
}

// The counter itself works (otherwise the tests above prove nothing).
TEST(AudioThreadAllocations, TheCounterSeesAnAllocation) {
  g_allocations.store(0);
  g_counting.store(true);
  t_audio_thread = true;
  std::vector<int>* v = new std::vector<int>(100);
  t_audio_thread = false;
  g_counting.store(false);
  delete v;
  EXPECT_EQ(g_allocations.load(), 2);
  EXPECT_EQ(g_audio_thread_allocations.load(), 2);
}

}  // namespace
}  // namespace fent
