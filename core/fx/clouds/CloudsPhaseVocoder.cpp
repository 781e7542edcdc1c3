/*
 * Sets up one STFT per channel over caller-supplied memory and forwards processing to them. Init
 * carves both blocks with a bump allocator. If anything fails to fit, Init fails and Process
 * writes silence.
 */
#include "core/fx/clouds/CloudsPhaseVocoder.h"

namespace fent {

bool CloudsPhaseVocoder::Init(void* const blocks[2], const size_t sizes[2], const float* window,
                              size_t fft_size, int32_t num_channels) {
  ready_ = false;
  num_channels_ = num_channels < 1 ? 1 : (num_channels > 2 ? 2 : num_channels);
  if (!fft_.initialized()) fft_.Init();
  uint8_t* cursor[2] = {static_cast<uint8_t*>(blocks[0]), static_cast<uint8_t*>(blocks[1])};
  // A null block counts as zero bytes, so any take from it fails.
  size_t left[2] = {blocks[0] ? sizes[0] : 0, blocks[1] ? sizes[1] : 0};
  auto take = [&](int b, size_t bytes) -> uint8_t* {
    if (left[b] < bytes) return nullptr;
    uint8_t* p = cursor[b];
    cursor[b] += bytes;
    left[b] -= bytes;
    return p;
  };

  const size_t n = fft_size;
  const size_t hop = n / 4;
  const int last = num_channels_ - 1;
  float* time_buffer = reinterpret_cast<float*>(take(0, 4 * n));
  // Taken from the last channel's block (block 1 in stereo) to spread use over both. Both channels
  // share this buffer and the time buffer.
  float* spectrum_buffer = reinterpret_cast<float*>(take(last, 4 * n));
  if (!time_buffer || !spectrum_buffer) return false;
  int16_t* rings[2] = {nullptr, nullptr};
  for (int c = 0; c < num_channels_; ++c) {
    rings[c] = reinterpret_cast<int16_t*>(take(c, 6 * n));
    if (!rings[c]) return false;
  }
  // Each warp slot holds bins floats. slots is the count, up to 7, that every channel's remaining
  // bytes can hold; fewer than 2 fails. With n 4096 a slot is 2032 floats, 8128 bytes.
  const size_t bins = n / 2 - 16;
  size_t slots = 7;
  for (int c = 0; c < num_channels_; ++c) {
    const size_t fit = left[c] / (bins * 4);
    if (fit < slots) slots = fit;
  }
  if (slots < 2) return false;
  for (int c = 0; c < num_channels_; ++c) {
    float* memory = reinterpret_cast<float*>(take(c, slots * bins * 4));
    stft_[c].Init(&fft_, n, hop, time_buffer, spectrum_buffer, window, rings[c], &warp_[c]);
    warp_[c].Init(memory, static_cast<int32_t>(n), static_cast<int32_t>(slots));
  }
  ready_ = true;
  return true;
}

void CloudsPhaseVocoder::Process(const CloudsParameters& parameters, const float* in, float* out, size_t count) {
  if (!ready_) {
    for (size_t i = 0; i < 2 * count; ++i) out[i] = 0.0f;
    return;
  }
  // Interleaved stereo: channel c starts at offset c with stride 2.
  for (int c = 0; c < num_channels_; ++c) stft_[c].Process(&parameters, in + c, out + c, count, 2);
}

void CloudsPhaseVocoder::ProcessPendingFrames() {
  if (!ready_) return;
  for (int c = 0; c < num_channels_; ++c) stft_[c].ProcessPendingFrame();
}

}  // namespace fent
