// Program entry and main loop: the only code that talks to SDL for the
// window, the renderer, the audio device and the input.
//
// Threads: everything here runs on the main thread except AudioCallback,
// which SDL calls on its audio thread. The callback reaches the engine
// through its userdata, set before the device opens and valid until after it
// is closed; the engine only tries its mutex there and outputs silence when
// the main thread holds it. Events for the audio thread (play from the fuzz
// driver) go through the engine's queue. The capture device's callback runs
// on its own SDL thread and only appends to the engine's sample recorder.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/BaseDir.h"
#include "app/CaptureDevice.h"
#include "app/ControllerMappings.h"
#include "app/FuzzDriver.h"
#include "app/InputMap.h"
#include "app/ScreenshotDriver.h"
#include "core/engine/AudioEngine.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/io/MidiIo.h"
#include "core/io/MixRecorder.h"
#include "core/io/PluginLoader.h"
#include "core/io/SampleRecorder.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"

namespace {

constexpr const char* kVersion = "0.14.0";

void AudioCallback(void* userdata, Uint8* stream, int length) {
  static_cast<fent::AudioEngine*>(userdata)->Process(reinterpret_cast<float*>(stream), length / 8);
}

// The capture device's frames go to the engine's sample recorder.
void CaptureIntoRecorder(void* user, const float* frames, int frame_count, int channels) {
  static_cast<fent::SampleRecorder*>(user)->CaptureInput(frames, frame_count, channels);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : static_cast<int>(std::min(cores - 1, 3u));
}

// Turns one SDL event into the App's buttons and axes; returns false for a
// quit request.
bool HandleEvent(const SDL_Event& e, fent::App& app, fent::TriggerLatch (&triggers)[2]) {
  switch (e.type) {
    case SDL_QUIT: return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;  // the App repeats on its own
      const int b = fent::KeyToButton(e.key.keysym.sym);
      if (b >= 0) app.Button(b, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int b = fent::ControllerButtonToButton(e.cbutton.button);
      if (b >= 0) app.Button(b, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int axis = e.caxis.axis;
      switch (fent::RoleOfAxis(axis)) {
        case fent::AxisRole::kStick: app.StickAxis(axis, fent::StickAxisValue(axis, e.caxis.value)); break;
        case fent::AxisRole::kTrigger: {
          const int change = triggers[axis - 4].Feed(e.caxis.value);
          if (change != 0) app.Button(fent::TriggerButton(axis), change > 0);
          break;
        }
        case fent::AxisRole::kNone: break;
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_IsGameController(e.cdevice.which)) {
        // Kept open for the whole run.
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
          const char* name = SDL_GameControllerName(pad);
          std::printf("[fentrola] controller: %s\n", name ? name : "");
        }
      }
      break;
    default: break;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Start-up is timed from here to the first frame on screen.
  const auto started = std::chrono::steady_clock::now();
  (void)argc;
  (void)argv;
  SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "[fentrola] SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }

  char* program_folder = SDL_GetBasePath();
  const std::string base = fent::ChooseBaseDir(std::getenv("FENTROLA_HOME"), program_folder);
  SDL_free(program_folder);
  std::printf("[fentrola] version %s, base dir %s\n", kVersion, base.c_str());

  if (const char* extra = std::getenv("SDL_GAMECONTROLLERCONFIG_FILE")) {
    fent::AddControllerMappingsFile(extra);
  }
  fent::AddControllerMappingsFile(base + "/gamecontrollerdb.txt");

  SDL_Window* window;
  if (std::getenv("FENTROLA_WINDOWED")) {
    window = SDL_CreateWindow("Fentrola", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  } else {
    SDL_DisplayMode mode{};
    int w = 640, h = 480;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w >= 1) {
      w = mode.w;
      h = mode.h;
    }
    window = SDL_CreateWindow("Fentrola", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN);
  }
  if (!window) {
    std::fprintf(stderr, "[fentrola] window failed: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::fprintf(stderr, "[fentrola] renderer failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_ShowCursor(SDL_DISABLE);

  // Plug-ins load into the registry before the engine takes the modulation
  // plug-in from the loader.
  const int plugin_count = fent::LoadPlugins(base);
  std::printf("[fentrola] %d plugin module(s)\n", plugin_count);

  auto project = std::make_unique<fent::ProjectState>();
  auto settings = std::make_unique<fent::Settings>();  // the device defaults

  auto engine = std::make_unique<fent::AudioEngine>(*project, *settings);
  const int workers = WorkerCount();
  engine->Start(workers, /*realtime=*/true);
  std::printf("[fentrola] %u cores, %d audio workers\n", std::thread::hardware_concurrency(), workers);
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    fent::ResetProject(*project, *engine);
  }

  auto recorder = std::make_unique<fent::MixRecorder>();
  engine->AttachMixRecorder(recorder.get());
  // The MIDI thread starts once the audio device runs (or failed to open).
  auto midi = std::make_unique<fent::MidiIo>();

  const bool shots = std::getenv("FENTROLA_SHOTS") != nullptr;
  const char* fuzz_text = std::getenv("FENTROLA_FUZZ");
  const bool fuzzing = fuzz_text != nullptr;
  // Set by the start-up benchmark: quit once the first frame is shown.
  const bool quit_after_first_frame = std::getenv("FENTROLA_QUIT_AFTER_FIRST_FRAME") != nullptr;
  bool first_frame = true;

  auto app = std::make_unique<fent::App>(project.get(), settings.get(), engine.get(), recorder.get(),
                                        midi.get(), base);
  // Random presses and scripted scenes must not overwrite the user's files.
  app->writes_enabled = !(shots || fuzzing);
  app->audio_inputs.rescan = [] { fent::ListCaptureDevices(); };
  app->audio_inputs.names = [] { return fent::CaptureDeviceNames(); };
  app->audio_inputs.open = [&engine](std::string& error) {
    return fent::OpenCaptureDevice(&CaptureIntoRecorder, &engine->sample_recorder, error);
  };
  app->audio_inputs.close = [] { fent::CloseCaptureDevice(); };
  app->LoadStartupState();

  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = AudioCallback;
  want.userdata = engine.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio != 0) {
    std::printf("[fentrola] audio %d Hz, %d frames\n", have.freq, static_cast<int>(have.samples));
    SDL_PauseAudioDevice(audio, 0);
  } else {
    std::fprintf(stderr, "[fentrola] audio failed: %s\n", SDL_GetError());
    app->ShowMessage("NO AUDIO DEVICE");
  }
  midi->Start(engine.get(), /*realtime=*/true);

  auto canvas = std::make_unique<fent::Canvas>();
  if (!canvas->LoadFonts(base + "/assets/fonts")) {
    std::fprintf(stderr, "[fentrola] fonts missing in %s/assets/fonts\n", base.c_str());
  }

  auto previous = std::chrono::steady_clock::now();
  std::unique_ptr<fent::ScreenshotDriver> shot_driver;
  if (shots) {
    shot_driver = std::make_unique<fent::ScreenshotDriver>(*app, std::getenv("FENTROLA_SHOTS"),
                                                           base + "/assets/fonts");
    shot_driver->Arm();
  }
  fent::FuzzState fuzz;
  fuzz.budget = fent::ParseFuzzBudget(fuzz_text);
  fent::TriggerLatch triggers[2];
  SDL_Texture* texture = nullptr;
  int texture_w = 0, texture_h = 0;

  while (true) {
    const fent::FuzzFrame f = fent::FuzzStep(fuzz, std::getenv("FENTROLA_FUZZ_SWAP") != nullptr);
    if (f.quit) break;
    if (f.active) {
      for (int i = 0; i < 3; ++i) app->Button(f.button[i], f.down[i]);
      if (f.swap) app->FuzzSwap(f.swap_seed);
      if (f.play) app->PushEvent(fent::kPlay);
    }
    if (shot_driver && !shot_driver->Step()) break;

    bool quit_request = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (!HandleEvent(e, *app, triggers)) quit_request = true;
    }
    const bool quit_flag = app->quit;

    const auto now = std::chrono::steady_clock::now();
    const float dt = static_cast<float>(std::min(Seconds(previous, now), 0.1));
    app->Update(dt);
    previous = now;

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    if (!texture || out_w != texture_w || out_h != texture_h) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  out_w, out_h);
      texture_w = texture ? out_w : 0;
      texture_h = texture ? out_h : 0;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      canvas->SetTarget(static_cast<uint32_t*>(pixels), texture_w, texture_h, pitch / 4);
      app->Draw(*canvas);
      SDL_UnlockTexture(texture);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      if (first_frame) {
        first_frame = false;
        const double ms = Seconds(started, std::chrono::steady_clock::now()) * 1000.0;
        std::printf("[fentrola] first frame after %.0f ms\n", ms);
        std::fflush(stdout);
        if (quit_after_first_frame) break;
      }
    }

    if (!fuzzing) {
      const double elapsed_ms = Seconds(now, std::chrono::steady_clock::now()) * 1000.0;
      if (elapsed_ms < 1000.0 / 30.0) SDL_Delay(static_cast<Uint32>(33.333336 - elapsed_ms));
    }
    if (quit_flag || quit_request) break;
  }

  std::printf("[fentrola] shutting down\n");
  recorder->Stop();
  // After a quit from the menu the files are written already. A closed
  // window or a signal cannot ask: a failure is logged here, and the marker
  // it leaves (one for the autosave, one for settings.cfg) makes the next
  // start say so.
  app->SaveShutdownState();
  if (audio != 0) SDL_CloseAudioDevice(audio);
  fent::CloseCaptureDevice();
  midi->Stop();
  if (texture) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  canvas.reset();
  shot_driver.reset();
  app.reset();
  midi.reset();
  recorder.reset();
  engine.reset();
  project.reset();
  return 0;
}
