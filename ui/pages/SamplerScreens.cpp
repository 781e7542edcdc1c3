// The sampler's two screens: the waveform panel the VOICE page shows for a
// sampler voice, and the overlay shown while a take is being recorded.
//
// Main thread. The sample is shared and never changed once loaded; the play
// position and the recorder's written count and peak are atomics; the knob
// values are the ones the audio thread last rendered (SharedLoad).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "core/text/NameText.h"
#include "modules/sampler/SamplerEngine.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

constexpr float kTakeSeconds = 30.0f;
constexpr float kTakeFrames = 1440000.0f;

}  // namespace

void App::DrawSamplePanel(Canvas& canvas, float x, float y, float w, float h) {
  const int v = std::clamp(selected_voice, 0, kVoiceCount - 1);
  Engine* module = VoiceModule(v);
  auto* sampler = module && module->IsSampler() ? dynamic_cast<SamplerEngine*>(module) : nullptr;
  if (!sampler) return;
  const uint32_t colour = TrackColour(v);
  canvas.FillRoundRect(kColBackground, x, y, w, h, 4, 1.0f);
  const std::shared_ptr<const SampleData> sample = sampler->sample();
  const std::string named = ShowControlCharacters(FieldText(project->track_sample[v]));
  if (const FileFault fault = VoiceSampleFault(v); fault.Any()) {
    // Named by the project but not loaded: the file is not in the folder, or
    // it is and cannot be read. Say which, never as if the voice were simply
    // empty; the name gives way before the word.
    const std::string mark = "  (" + fault.Word() + ")";
    const float room = w - 8.0f - canvas.MeasureText(kFontMono, mark, 9);
    canvas.DrawText(kFontMono, FitTextWithDot(canvas, kFontMono, named, 9, room) + mark, kColRed, kAlignCentre, 9,
                    x + w / 2, y + h / 2 - 12, 1.0f);
    const std::string what = fault.kind == FileFault::kMissing
                                 ? "PUT IT IN THE SAMPLES FOLDER, OR A ON THE NAME ABOVE"
                                 : "CAN'T READ IT (" + fault.reason + "): REPLACE IT, OR A ON THE NAME ABOVE";
    canvas.DrawText(kFontMono, FitTextWithDot(canvas, kFontMono, what, 9, w - 8.0f), kColDimText, kAlignCentre, 9,
                    x + w / 2, y + h / 2 + 2, 1.0f);
    return;
  }
  if (!sample || sample->frames < 1) {
    canvas.DrawText(kFontMono, "NO SAMPLE - A ON THE NAME ABOVE", kColDimText, kAlignCentre, 9, x + w / 2,
                    y + h / 2 - 12, 1.0f);
    canvas.DrawText(kFontMono, "TO LOAD A WAV OR RECORD ONE", kColDimText, kAlignCentre, 9, x + w / 2,
                    y + h / 2 + 2, 1.0f);
    return;
  }
  const SampleData& s = *sample;
  const float frames = static_cast<float>(s.frames);
  float values[kVoiceParamSlots];
  for (int i = 0; i < kVoiceParamSlots; ++i) values[i] = SharedLoad(engine->voices[v].shown_params[i]);
  const SampleWindow window = SamplerWindow(s, values);

  // The labels have a strip of their own above the waveform, so a full-scale
  // take or a window edge never runs through them.
  constexpr float kStrip = 12.0f;
  char text[96];
  std::snprintf(text, sizeof text, "%.2f S  %s  %.0f HZ", static_cast<double>(frames / s.rate),
                s.stereo ? "STEREO" : "MONO", static_cast<double>(s.rate));
  canvas.DrawText(kFontMono, text, kColDimText, kAlignRight, 8, x + w - 4, y + 2, 1.0f);
  std::snprintf(text, sizeof text, "WINDOW %.2f-%.2f S", window.start / s.rate, window.end / s.rate);
  canvas.DrawText(kFontMono, text, kColText, kAlignLeft, 8, x + 4, y + 2, 1.0f);
  canvas.Line(kColLine, x + 4, y + kStrip, x + w - 4, y + kStrip, 1.0f, 1.0f);
  y += kStrip + 1.0f;
  h -= kStrip + 1.0f;

  const float a = x + w * static_cast<float>(window.start) / frames;
  const float b = x + w * static_cast<float>(window.end) / frames;
  canvas.FillRect(colour, a, y, std::max(b - a, 1.5f), h, 0.16f);

  float biggest = 0.02f;
  for (int k = 0; k < kSampleOverviewBuckets; ++k) {
    biggest = std::max(biggest, std::max(s.overview_max[k], -s.overview_min[k]));
  }
  const float scale = (h / 2 - 2) / biggest;
  const float mid = y + h / 2;
  const int columns = static_cast<int>(std::floor(w));
  for (int i = 0; i < columns; ++i) {
    const int k = std::min(i * kSampleOverviewBuckets / columns, kSampleOverviewBuckets - 1);
    const float px = x + 0.5f + static_cast<float>(i);
    const bool inside = a <= px && px <= b;
    canvas.Line(inside ? colour : kColTrack, px, mid - s.overview_max[k] * scale, px,
                mid - s.overview_min[k] * scale, 1.0f, 1.0f);
  }
  canvas.Line(0xFFFFFFFFu, a, y, a, y + h, 1.2f, 0.9f);
  canvas.Line(0xFFFFFFFFu, b, y, b, y + h, 1.2f, 0.9f);
  const float p = sampler->play_position.load(std::memory_order_acquire);
  if (p >= 0.0f) canvas.Line(kColAmber, x + p * w, y, x + p * w, y + h, 1.5f, 1.0f);
}

void App::DrawRecordingOverlay(Canvas& canvas) {
  if (!engine) return;
  const int v = std::clamp(recording_voice, 0, kVoiceCount - 1);
  const uint32_t colour = TrackColour(v);
  const SampleRecorder& rec = engine->sample_recorder;
  canvas.FillRect(kColBackground, 0, 0, 640, 480, 0.6f);
  DrawFramedPanel(canvas, colour, true, 120, 150, 400, 170);
  const float blink = running_time - std::floor(running_time);
  canvas.FillCircle(kColRed, 144, 176, 7, blink < 0.6f ? 1.0f : 0.35f);
  canvas.DrawText(kFontSemiBold, "RECORDING V" + std::to_string(v + 1) + " SAMPLER", kColText, kAlignLeft, 16,
                  160, 166, 1.0f);
  const bool input = rec.source.load(std::memory_order_relaxed) == 1;
  canvas.DrawText(kFontMono, input ? "SOURCE: AUDIO INPUT" : "SOURCE: THE MIX (RESAMPLING)", kColDimText,
                  kAlignLeft, 9, 160, 188, 1.0f);
  const float written = static_cast<float>(rec.written.load(std::memory_order_relaxed));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f S  /  %.0f S", static_cast<double>(written / 48000.0f),
                static_cast<double>(kTakeSeconds));
  canvas.DrawText(kFontSemiBold, text, colour, kAlignCentre, 22, 320, 212, 1.0f);
  canvas.FillRoundRect(kColBackground, 140, 250, 360, 8, 3, 1.0f);
  canvas.FillRoundRect(colour, 140, 250, 360 * std::clamp(written / kTakeFrames, 0.0f, 1.0f), 8, 3, 1.0f);
  float peak = rec.peak.load(std::memory_order_relaxed);
  if (!std::isfinite(peak)) peak = 0.0f;
  canvas.FillRoundRect(kColBackground, 140, 264, 360, 6, 3, 1.0f);
  canvas.FillRoundRect(peak > 0.95f ? kColRed : kColGreen, 140, 264, 360 * std::clamp(peak, 0.0f, 1.0f), 6, 3,
                       1.0f);
  canvas.DrawText(kFontMono, "A: STOP AND KEEP    B: DISCARD    START: PLAY/STOP", kColText, kAlignCentre, 9, 320,
                  290, 1.0f);
}

}  // namespace fent
