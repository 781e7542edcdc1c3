// Every page and overlay of the interface drawn whole, as the main loop draws
// a frame (`App::Draw`: controls rebuilt, clear, page, overlays, status bar,
// hints), onto a 1280 x 720 target (scale 1.5, letterboxed) with the demo
// project loaded. Each scene is set up through the screenshot run's own
// scene set-ups (ui/shots), so the pages are the ones a user sees.
//
// The fonts come from $FENTROLA_HOME/assets/fonts, else build/home of this
// source tree (scripts/fonts.sh puts them there); without them text is drawn
// as bars and the label says so. The App's base folder is a scratch folder
// holding the demo's samples and picture, written by the demo asset
// generator's own code. The label ends with a hash of the frame, so that a
// change meant to draw the same pixels faster can be checked to do so.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <stdlib.h>  // mkdtemp
#include <vector>

#include "bench/BenchFonts.h"
#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "tools/DemoAssets.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/shots/ShotScenes.h"

namespace fent {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

using bench::FontFolder;

// A scratch base folder with the demo's samples and picture, made on first
// use and removed when the program ends.
struct DemoFolder {
  std::string path;
  int missing = 0;
  DemoFolder() {
    std::error_code error;
    std::string pattern = std::filesystem::temp_directory_path(error).string() + "/fent_pages_XXXXXX";
    if (error) pattern = "/tmp/fent_pages_XXXXXX";
    if (const char* made = mkdtemp(pattern.data())) path = made;
    missing = path.empty() ? 3 : WriteDemoAssets(path, false);
  }
  ~DemoFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const DemoFolder& Demo() {
  static DemoFolder folder;
  return folder;
}

// A project, an engine that is never started and an App over the base
// folder with the demo loaded (its samples and picture when the folder has
// them); the App writes nothing.
struct Screen {
  std::unique_ptr<ProjectState> project = std::make_unique<ProjectState>();
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<App> app;
  Canvas canvas;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  bool fonts = false;

  Screen() {
    const std::string base = Demo().path;
    engine = std::make_unique<AudioEngine>(*project, settings, nullptr);
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      LoadDemoProject(*project, *engine);
    }
    app = std::make_unique<App>(project.get(), &settings, engine.get(), nullptr, nullptr, base);
    app->writes_enabled = false;
    app->ReloadProjectImage();
    app->ReloadVoiceSamples();
    app->message_timer = 0.0f;
    fonts = canvas.LoadFonts(FontFolder());
  }

  // One frame as the main loop draws it (kept out of line so that a profiler
  // can collect exactly the timed frames).
  __attribute__((noinline)) void DrawFrame() {
    canvas.SetTarget(pixels.data(), kWidth, kHeight, kWidth);
    app->Draw(canvas);
  }

  std::string Label() const {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the frame
    for (uint32_t p : pixels) {
      for (int b = 0; b < 4; ++b) hash = (hash ^ ((p >> (8 * b)) & 0xFFu)) * 1099511628211ull;
    }
    std::string label = fonts ? "" : "no fonts: bars, ";
    if (Demo().missing > 0) label += "demo assets missing, ";
    char text[32];
    std::snprintf(text, sizeof text, "frame %016llx", static_cast<unsigned long long>(hash));
    return label + text;
  }
};

struct Scene {
  const char* name;
  int page;
  int voice;
  int kind;  // a screenshot scene kind (ui/shots/ShotScenes.cpp); -1 the recording screen
};

// One of each page, overlay and picker; the VOICE page with several modules.
const Scene kScenes[] = {
    {"rack", kRack, 0, 0},
    {"voice_plaits", kVoice, 0, 0},
    {"voice_braids", kVoice, 1, 0},
    {"voice_rings", kVoice, 2, 0},
    {"voice_tides", kVoice, 4, 0},
    {"voice_peaks_kit", kVoice, 6, 0},
    {"voice_sampler", kVoice, 8, 0},
    {"seq", kSeq, 0, 0},
    {"seq_kit_lanes", kSeq, 6, 13},
    {"lock_page", kSeq, 0, 1},
    {"lock_page_lane", kSeq, 6, 15},
    {"mix", kMix, 0, 0},
    {"fx", kFx, 0, 0},
    {"song", kSong, 0, 0},
    {"scale", kScale, 0, 0},
    {"image", kImage, 0, 0},
    {"marbles", kMarbles, 0, 0},
    {"mod", kMod, 0, 0},
    {"sys", kSys, 0, 0},
    {"model_list", kVoice, 1, 2},
    {"module_picker", kVoice, 1, 8},
    {"effect_picker", kFx, 2, 9},
    {"sample_picker", kVoice, 8, 2},
    {"recording", kVoice, 9, -1},
    {"help_voice", kVoice, 4, 3},
    {"help_fx", kFx, 0, 3},
};

void BM_PageDraw(benchmark::State& state, Scene scene) {
  Screen s;
  if (scene.kind >= 0) {
    ApplyShotScene(*s.app, scene.page, scene.voice, scene.kind);
  } else {
    ApplyShotScene(*s.app, scene.page, scene.voice, 0);
    s.app->StartRecording(scene.voice, 0);
    s.engine->sample_recorder.written.store(240000);
    s.engine->sample_recorder.peak.store(0.5f);
  }
  s.app->message_timer = 0.0f;
  // The page's glyphs rasterised and cached, as after its first frame.
  s.canvas.SetTarget(s.pixels.data(), kWidth, kHeight, kWidth);
  s.app->Draw(s.canvas);
  for (auto _ : state) {
    s.DrawFrame();
    benchmark::DoNotOptimize(s.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(s.Label());
}

const bool kRegistered = [] {
  for (const Scene& scene : kScenes) {
    benchmark::RegisterBenchmark((std::string("BM_PageDraw/") + scene.name).c_str(), BM_PageDraw,
                                 scene)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
}  // namespace fent
