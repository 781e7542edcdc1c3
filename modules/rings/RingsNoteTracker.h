// Smoothing of the played note: a big jump or a strum takes the new note at
// once; small moves glide through a median of the last four notes and two
// one-pole stages whose speed settles after each jump. A short ring of the
// smoothed note lets a voice that hands over the strum keep the note it
// played a few blocks earlier.
#pragma once

namespace fent::rings {

class RingsNoteTracker {
 public:
  void Init() { *this = RingsNoteTracker{}; }

  void Track(float note, bool strum) {
    if (strum || note - last_ > 0.4f || last_ - note > 0.4f) {
      for (float& n : recent_) n = note;
      last_ = note;
      smoothed_ = note;
      a_ = 0.5f;
      b_ = 0.05f;
      return;
    }
    recent_[0] = recent_[1];
    recent_[1] = recent_[2];
    recent_[2] = recent_[3];
    recent_[3] = note;
    float s[4] = {recent_[0], recent_[1], recent_[2], recent_[3]};
    for (int i = 1; i < 4; ++i) {
      for (int j = i; j > 0 && s[j - 1] > s[j]; --j) {
        const float t = s[j];
        s[j] = s[j - 1];
        s[j - 1] = t;
      }
    }
    const float median = 0.5f * (s[1] + s[2]);
    last_ += a_ * (median - last_);
    smoothed_ += b_ * (last_ - smoothed_);
    a_ += 0.01f * (0.05f - a_);
    b_ += 0.01f * (0.01f - b_);
    ring_[write_] = smoothed_;
    write_ = (write_ + 15) & 15;
  }

  float last() const { return last_; }
  float smoothed() const { return smoothed_; }
  // The smoothed note of eight blocks ago.
  float delayed() const { return ring_[(write_ + 8) & 15]; }

 private:
  float recent_[4] = {69.0f, 69.0f, 69.0f, 69.0f};
  float last_ = 69.0f;
  float smoothed_ = 69.0f;
  float ring_[16] = {};
  int write_ = 0;
  float a_ = 0.5f;
  float b_ = 0.05f;
};

}  // namespace fent::rings
