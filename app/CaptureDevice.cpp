/*
 * Keeps one process-wide capture state in a function-local static and opens SDL's default
 * recording device on it, handing each callback buffer to the registered sink as interleaved float
 * frames. OpenCaptureDevice stores the sink and its user pointer, opens the device paused, records
 * the granted channel count and only then un-pauses it, so the callback always sees a fixed count.
 * The name list is cached in the same state and rebuilt only by ListCaptureDevices.
 */
#include "app/CaptureDevice.h"

#include <SDL.h>

#include <algorithm>

namespace fent {

namespace {

struct CaptureState {
  SDL_AudioDeviceID device = 0;
  int channels = 2;
  CaptureSink sink = nullptr;
  void* user = nullptr;
  std::vector<std::string> names;
  bool listed = false;
};

CaptureState& State() {
  static CaptureState state;
  return state;
}

void CaptureCallback(void* userdata, Uint8* stream, int length) {
  const CaptureState& s = *static_cast<const CaptureState*>(userdata);
  const int channels = s.channels;
  // Each float sample takes four bytes, so 4096 bytes at 2 channels give 512 frames.
  const int frames = length / (4 * channels);
  if (s.sink && frames > 0) s.sink(s.user, reinterpret_cast<const float*>(stream), frames, channels);
}

}  // namespace

bool OpenCaptureDevice(CaptureSink sink, void* user, std::string& error) {
  CaptureState& s = State();
  CloseCaptureDevice();
  if (SDL_GetNumAudioDevices(1) < 1) {
    error = "NONE FOUND";
    return false;
  }
  s.sink = sink;
  s.user = user;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = CaptureCallback;
  want.userdata = &s;
  SDL_AudioSpec have{};
  // Only the channel count may differ from the request; SDL converts everything else to the
  // requested spec.
  s.device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (s.device == 0) {
    error = "CAN'T OPEN";
    return false;
  }
  // Clamped to at least 1 so that the callback's division by 4 * channels never divides by zero.
  s.channels = std::max<int>(have.channels, 1);
  SDL_PauseAudioDevice(s.device, 0);
  return true;
}

void CloseCaptureDevice() {
  CaptureState& s = State();
  if (s.device != 0) {
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
  }
}

void ListCaptureDevices() {
  CaptureState& s = State();
  s.names.clear();
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    s.names.emplace_back(name ? name : "INPUT");
  }
  s.listed = true;
}

std::vector<std::string> CaptureDeviceNames() {
  if (!State().listed) ListCaptureDevices();
  return State().names;
}

}  // namespace fent
