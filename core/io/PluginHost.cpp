/*
 * Implements the three host services handed to each plug-in: a WAV reader that copies a loaded
 * sample's channel vectors into one new[] float array, the matching delete[] release, and a log
 * line flushed at once so it keeps its place among the loader's lines.
 */
#include "core/io/PluginHost.h"

#include <cstdio>
#include <new>
#include <string>

#include "core/io/WavReader.h"

namespace fent {

int32_t PluginHostLoadWav(const char* path, float** data, int32_t* channels, int32_t* rate) {
  if (data == nullptr) return 0;
  *data = nullptr;
  std::string error;
  const std::shared_ptr<SampleData> sample = LoadWav(path != nullptr ? path : "", &error);
  if (!sample || sample->frames < 1) return 0;
  const size_t frames = static_cast<size_t>(sample->frames);
  // Guards the reads below: a sample whose left or right vector is shorter than its frame count
  // gives 0 instead of an array.
  if (sample->left.size() < frames || sample->right.size() < frames) return 0;
  const int32_t c = sample->stereo ? 2 : 1;
  float* array = new (std::nothrow) float[frames * static_cast<size_t>(c)];
  if (array == nullptr) return 0;
  for (size_t i = 0; i < frames; ++i) {
    if (c == 2) {
      array[2 * i] = sample->left[i];
      array[2 * i + 1] = sample->right[i];
    } else {
      array[i] = sample->left[i];
    }
  }
  *data = array;
  if (channels != nullptr) *channels = c;
  if (rate != nullptr) *rate = static_cast<int32_t>(sample->rate);
  return static_cast<int32_t>(frames);
}

void PluginHostFree(void* buffer) { delete[] static_cast<float*>(buffer); }

void PluginHostLog(const char* text) {
  std::printf("[fentrola] plugin: %s\n", text != nullptr ? text : "");
  std::fflush(stdout);
}

}  // namespace fent
