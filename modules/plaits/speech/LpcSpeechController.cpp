/*
 * Each render picks a frame source, either the fixed phoneme frames or a bank loaded from the word
 * bank, and sets the synthesizer's frame. A trigger starts consonant or word playback that steps
 * through frames in whole blocks; otherwise address scans the source with interpolation. The
 * synthesizer then runs at a slower clock set by formant shift. Each of its samples is held and
 * joined to the next by band-limited steps, and the gain is ramped over the block. source_,
 * playing_frame_, end_frame_ and samples_left_ carry playback across calls, and a source change
 * clears them.
 */
#include "modules/plaits/speech/LpcSpeechController.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"

namespace fent::plaits {
namespace {

// Plaits samples per frame at the natural speed: 25 ms.
constexpr float kFrameSamples = 1200.0f;

float Clamp01(float x) {
  if (!(x >= 0.0f)) return 0.0f;
  return x > 1.0f ? 1.0f : x;
}

}  // namespace

void LpcSpeechController::Init(LpcWordBank* word_bank) {
  clock_phase_ = 0.0f;
  held_[0] = held_[1] = 0.0f;
  next_[0] = next_[1] = 0.0f;
  gain_ = 0.0f;
  synth_.Init();
  playing_frame_ = -1;
  end_frame_ = -1;
  samples_left_ = 0;
  source_ = kVowelBank;
  word_bank_ = word_bank;
}

void LpcSpeechController::Render(bool free_running, bool trigger, int bank, float* excitation,
                                 float* speech, size_t size, float f0, float prosody,
                                 float speed, float address, float formant_shift, float gain) {
  // NaN or out-of-range controls are pinned: shift and address to 0..1, f0 to at least 0, prosody
  // and speed to 0.
  formant_shift = Clamp01(formant_shift);
  address = Clamp01(address);
  if (!(f0 >= 0.0f)) f0 = 0.0f;
  if (!(prosody == prosody)) prosody = 0.0f;
  if (!(speed > -4.0f && speed < 4.0f)) speed = 0.0f;

  // Shift 0..1 sets the clock ratio from 2^-1.5 to 2^1.5, with 1 at 0.5.
  const float rate = SemitonesToRatio((formant_shift - 0.5f) * 36.0f);
  float z = 0.0f;
  if (formant_shift < 0.4f) {
    z = 18.0f - 45.0f * formant_shift;
  } else if (formant_shift > 0.6f) {
    z = 27.0f - 45.0f * formant_shift;
  }
  // Outside 0.4..0.6, z makes frame length offset the clock change. At shift 0 the rate is 2^-1.5
  // and the duration 2^1.5, so rate × duration = 1. Each unit of speed divides frame length by 4.
  const float duration = std::exp2((z - 24.0f * speed) / 12.0f);

  // Frame source. A position in one source means nothing in another.
  const LpcFrame* frames = kLpcPhonemeFrames;
  int frame_count = kLpcPhonemeFrameCount;
  int scan_size = 5;
  // Vowels are the fallback when the bank is negative, there is no word bank, or loading fails.
  const bool vowels = bank < 0 || word_bank_ == nullptr || !word_bank_->LoadBank(bank);
  if (vowels) bank = kVowelBank;
  if (bank != source_) {
    source_ = bank;
    playing_frame_ = end_frame_ = -1;
    samples_left_ = 0;
  }
  if (!vowels) {
    frames = word_bank_->frames();
    frame_count = frames != nullptr ? word_bank_->frame_count() : 0;
    scan_size = frame_count;
  }

  if (trigger) {
    if (vowels) {
      // Example: shift 0.5, f0 0.01 and address 0.2 give floor(1.77 × 8) = 14 and c = 4, so
      // consonant frame 9 plays on its own.
      const int c =
          static_cast<int>(std::floor((3.0f * formant_shift + 7.0f * f0 + address) * 8.0f)) % 10;
      playing_frame_ = 5 + c;
      end_frame_ = 6 + c;
    } else {
      const int words = word_bank_->word_count();
      if (words > 0 && frame_count > 0) {
        // Address picks the word; address 1 is held to the last word.
        const int word = std::min(static_cast<int>(static_cast<float>(words) * address), words - 1);
        playing_frame_ = word_bank_->word_start(word);
        end_frame_ = word_bank_->word_start(word + 1) - 1;
      } else {
        playing_frame_ = end_frame_ = -1;
      }
    }
    samples_left_ = 0;
  }

  auto frame = [&](int index) -> const LpcFrame& {
    return frames[std::clamp(index, 0, frame_count - 1)];
  };
  if (frame_count == 0) {
    // Nothing to say: a silent frame.
    static constexpr LpcFrame kSilence{};
    synth_.InterpolateFrames(kSilence, kSilence, 0.0f);
  } else if (playing_frame_ != -1 || samples_left_ > 0) {
    // A new frame is set only once the previous one has run out. Frame changes therefore fall on
    // block boundaries and last at least one block.
    if (samples_left_ == 0) {
      synth_.InterpolateFrames(frame(playing_frame_), frame(playing_frame_ + 1), 0.0f);
      ++playing_frame_;
      samples_left_ = static_cast<uint64_t>(kFrameSamples * duration);
      if (playing_frame_ >= end_frame_) {
        // Consonants and free-running words return to scanning once the last frame's samples
        // drain. Otherwise the end frame is reloaded each time its samples run out.
        playing_frame_ = (vowels || free_running) ? -1 : end_frame_;
      }
    }
    samples_left_ = samples_left_ > size ? samples_left_ - size : 0;
  } else {
    // The 1.0001 keeps index + 1 inside the source at address 1; for vowels this scans frames
    // 0..4.
    const float x = std::max(static_cast<float>(scan_size) - 1.0001f, 0.0f) * address;
    const int index = static_cast<int>(x);
    synth_.InterpolateFrames(frame(index), frame(index + 1), x - static_cast<float>(index));
  }

  // The synthesizer runs at rate / 6 of the plaits rate; each of its
  // samples is held, with its step band-limited across two output samples.
  const float clock = rate / 6.0f;
  const float frequency = f0 / (rate * 0.0020888888f);
  const float gain_step = (gain - gain_) / static_cast<float>(size);
  for (size_t i = 0; i < size; ++i) {
    float out[2] = {next_[0], next_[1]};
    next_[0] = next_[1] = 0.0f;
    clock_phase_ += clock;
    // Rate never exceeds 2^1.5, so clock stays below 0.5 and at most one new synthesizer sample
    // falls in any output sample.
    if (clock_phase_ >= 1.0f) {
      clock_phase_ -= 1.0f;
      float fresh[2];
      synth_.Render(&fresh[0], &fresh[1], 1, prosody, frequency);
      // t runs 0..1 and is how far this output sample lies past the new sample's instant. The step
      // is split: t²/2 of it now and -(1 - t)²/2 into the next sample.
      const float t = clock_phase_ / clock;
      for (int c = 0; c < 2; ++c) {
        const float step = fresh[c] - held_[c];
        out[c] += step * t * t * 0.5f;
        next_[c] = -step * (1.0f - t) * (1.0f - t) * 0.5f;
        held_[c] = fresh[c];
      }
    }
    // next_ always starts from the held value, so the output trails the held samples by one plaits
    // sample.
    next_[0] += held_[0];
    next_[1] += held_[1];
    gain_ += gain_step;
    excitation[i] = gain_ * out[0];
    speech[i] = gain_ * out[1];
  }
  // Snaps gain_ to the target so rounding in the per-sample ramp does not build up.
  gain_ = gain;
}

}  // namespace fent::plaits
