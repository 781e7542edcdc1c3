// The audio path must never touch the heap. This program replaces the global
// allocation functions with counting ones, plays a busy project (all ten
// voices sequenced with ratchets, probability, micro-timing and parameter
// locks, a kit with lane locks, modulation routes of every kind, MIDI notes
// and clock out, played notes recorded live, the effects rack) through
// AudioEngine::Process on this thread and the worker pool, and requires that
// no allocation happens once the render is steady.
//
// Threads: the test thread plays the audio device thread; the pool's workers
// render voices. Nothing else runs while the window is open, so every
// allocation counted inside it belongs to the audio path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "tests/support/EngineTestRig.h"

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

void PlaySteady(int workers) {
  EngineTestRig rig;
  MakeBusy(rig);
  rig.engine->Start(workers);
  rig.Push(kPlay);
  std::vector<float> out(2 * 512);
  uint32_t drained;
  t_audio_thread = true;
  // Warm up: first-use initialisation is allowed before the steady state.
  for (int i = 0; i < 200; ++i) {
    rig.engine->Process(out.data(), 512);
    while (rig.engine->midi_out.Pop(&drained)) {
    }
  }
  rig.engine->live_record.store(true);
  g_allocations.store(0);
  g_audio_thread_allocations.store(0);
  g_counting.store(true);
  for (int i = 0; i < 500; ++i) {  // about 5 s of audio
    if (i % 7 == 0) rig.Push(kMidiMessage, 0, 0x90, static_cast<uint8_t>(40 + i % 30), 100);
    if (i % 7 == 3) rig.Push(kMidiMessage, 0, 0x80, static_cast<uint8_t>(40 + (i - 3) % 30), 0);
    if (i % 50 == 0) rig.Push(kMidiMessage, 0, 0xB0, 20, static_cast<uint8_t>(i % 128));
    if (i % 90 == 0) rig.Push(kSetPattern, 0, static_cast<uint8_t>((i / 90) % 2));
    rig.engine->Process(out.data(), 512);
    while (rig.engine->midi_out.Pop(&drained)) {
    }
  }
  g_counting.store(false);
  t_audio_thread = false;
  EXPECT_EQ(g_audio_thread_allocations.load(), 0) << workers << " workers";
  EXPECT_EQ(g_allocations.load(), 0) << workers << " workers (any thread)";
  float peak = 0.0f;
  for (float x : out) peak = std::max(peak, std::abs(x));
  EXPECT_GT(peak, 0.01f);  // it did play
}

TEST(AudioThreadAllocations, NoneInASteadyRenderOnTheCallingThread) { PlaySteady(0); }

TEST(AudioThreadAllocations, NoneInASteadyRenderWithTheWorkerPool) { PlaySteady(3); }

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
