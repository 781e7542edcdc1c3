// Recording a sample for a sampler voice, from the rack's own mix or from the
// audio input, into the engine's 30-second recorder; then trimming the take,
// saving it as REC_nnn.wav in the samples folder and loading it on the voice.
//
// Threads: the interface arms and disarms the recorder (atomics). While it is
// armed the audio thread (the mix) or the capture callback (the input)
// appends to it; the interface reads the buffer only after disarming it and
// closing the input.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/io/FileUtil.h"
#include "core/io/WavWriter.h"
#include "core/project/SharedValue.h"
#include "modules/sampler/SamplerEngine.h"
#include "ui/app/App.h"
#include "ui/app/SampleTake.h"

namespace fent {

namespace {

constexpr float kSilence = 0.0015f;
constexpr int kShortestTake = 2400;  // 0.05 s
constexpr int kTakeRate = 48000;
constexpr float kWindowSeconds = 5.0f;  // what the WINDOW WIDTH knob spans

}  // namespace

TakeBounds TrimSilence(const float* interleaved, int frames) {
  TakeBounds b{0, 0};
  int first = -1, last = -1;
  for (int i = 0; i < frames; ++i) {
    if (std::fabs(interleaved[2 * i]) >= kSilence || std::fabs(interleaved[2 * i + 1]) >= kSilence) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first >= 0) {
    b.start = first;
    b.end = last + 1;
  }
  return b;
}

std::string FreeTakeName(const std::string& folder) {
  char name[16];
  for (int n = 1; n <= 999; ++n) {
    std::snprintf(name, sizeof name, "REC_%03d.wav", n);
    // Any entry takes the name, a link that leads nowhere too: the writer
    // never opens through a link, so such a name could never be written.
    if (!PathOccupied(folder + "/" + name)) return name;
  }
  return "";
}

void App::StartRecording(int voice, int source) {
  if (!engine || voice < 0 || voice >= kVoiceCount) return;
  SampleRecorder& rec = engine->sample_recorder;
  rec.armed.store(false, std::memory_order_release);
  rec.AllocateBuffer();
  rec.written.store(0, std::memory_order_relaxed);
  rec.peak.store(0.0f, std::memory_order_relaxed);
  rec.source.store(source == 1 ? 1 : 0, std::memory_order_relaxed);
  if (source == 1) {
    std::string error = "NOT AVAILABLE";
    if (!audio_inputs.open || !audio_inputs.open(error)) {
      rec.source.store(0, std::memory_order_relaxed);
      ShowMessage("NO AUDIO INPUT: " + error);
      return;
    }
  } else if (!engine->playing.load(std::memory_order_relaxed)) {
    PushEvent(kPlay);  // something to record
  }
  rec.armed.store(true, std::memory_order_release);
  recording_open = true;
  recording_voice = voice;
}

void App::UpdateRecording() {
  if (recording_open && engine && !engine->sample_recorder.armed.load(std::memory_order_acquire)) {
    StopRecording(true);
  }
}

bool App::RecordingButton(int button) {
  switch (button) {
    case kStart: PushEvent(kTogglePlay); break;
    case kB: StopRecording(false); break;
    case kA: StopRecording(true); break;
    default: break;
  }
  return true;
}

void App::StopRecording(bool keep) {
  if (!engine) return;
  SampleRecorder& rec = engine->sample_recorder;
  rec.armed.store(false, std::memory_order_release);
  if (rec.source.load(std::memory_order_relaxed) == 1 && audio_inputs.close) audio_inputs.close();
  rec.source.store(0, std::memory_order_relaxed);
  recording_open = false;
  if (!keep) {
    ShowMessage("RECORDING DISCARDED");
    return;
  }
  const int n = std::clamp(rec.written.load(std::memory_order_acquire), 0, rec.Capacity());
  const TakeBounds take = TrimSilence(rec.buffer.data(), n);
  const int length = take.end - take.start;
  if (length < kShortestTake) {
    ShowMessage("NOTHING RECORDED (SILENT)");
    return;
  }
  if (!writes_enabled) {
    // Screenshot and fuzz runs never write to the user's samples folder.
    ShowMessage("RECORDING DISCARDED");
    return;
  }
  const std::string folder = SamplesFolder();
  int folder_error = 0;
  CreateDirectories(folder, &folder_error);
  const std::string name = FreeTakeName(folder);
  if (name.empty()) {
    ShowMessage("SAMPLES FOLDER IS FULL");
    return;
  }
  const std::string path = folder + "/" + name;
  WavWriter writer;
  if (!writer.Open(path, 2, 24, kTakeRate)) {
    // A folder that could not be made is the cause, not the open's ENOENT.
    const int error = folder_error != 0 ? folder_error : writer.error();
    std::printf("[fentrola] can't write sample %s: %s\n", path.c_str(), std::strerror(error));
    ShowMessage("CAN'T WRITE " + name + " (" + WriteFailureWords(error) + ")");
    return;
  }
  const bool wrote = writer.Write(rec.buffer.data() + 2 * static_cast<size_t>(take.start), length);
  if (!writer.Close() || !wrote) {
    // A full card, or a take the card could not make durable: a file that
    // may be cut must not be left behind looking like a take.
    RemoveDurably(path);
    std::printf("[fentrola] can't write sample %s: %s\n", path.c_str(), std::strerror(writer.error()));
    ShowMessage("CAN'T WRITE " + name + " (" + WriteFailureWords(writer.error()) + ")");
    return;
  }
  if (!LoadSample(recording_voice, name)) return;  // its own message stands
  float* values = project->voice[recording_voice].values;
  SharedStore(values[kSamplerWindowStart], 0.0f);
  SharedStore(values[kSamplerWindowWidth],
              std::clamp(static_cast<float>(length) / (kWindowSeconds * kTakeRate), 0.0f, 1.0f));
  char text[64];
  std::snprintf(text, sizeof text, "SAVED %s (%.1f S)", name.c_str(),
                static_cast<double>(length) / kTakeRate);
  ShowMessage(text);
}

}  // namespace fent
