// Records what the rack plays into WAV files: the stereo master mix always,
// and each of the ten voices as a stereo stem file when stems are on.
//
// Threads:
// - Audio thread: PushBlock once per rendered block. It only copies into a
//   ring allocated by the first Start (before `recording` is set, so the
//   audio thread never sees it missing; kept until destruction); it never
//   locks, allocates or touches a file. A full ring drops the block and
//   counts it in `overflow`.
// - Writer thread (runs between Start and Stop): Drain every 20 ms, which
//   converts the pending ring blocks and writes them to the files (into the
//   page cache: quick whatever the card's speed). It owns the writers' FILE*s
//   and alone empties the ring. Every kHandOffBlocks blocks it flushes each
//   writer (publishing the bytes flushed) and bumps `handoff_request_`; it
//   never waits for the card.
// - Hand-off thread (runs between Start and Stop): woken by each request,
//   starts every file's write-out, fdatasyncs each file and writes its
//   header with the size made durable (WavWriter::HandOff: descriptor calls
//   only, never stdio), then, once, fsyncs the folders so the names last.
//   On a slow card it simply falls behind while memory holds the rest; the
//   ring does not notice. A failure of the mix file's hand-off sets
//   `mix_failed`; each writer keeps its own failure in an atomic that the
//   writer thread and Stop take over. `handoffs` counts its finished rounds.
// - Interface thread (and the main thread at shutdown): Start and Stop;
//   reads recording, frames, overflow, at_limit, mix_failed and current for
//   its display. Start opens the files and sets every field before it starts
//   the two threads; Stop joins the writer thread, then stops the hand-off
//   thread (it leaves a round between two calls) and joins it, and only
//   then closes the files: the final fsyncs, one fsync of each folder, and
//   SAVED after them.
// The ring is single producer (the audio thread alone advances write_block)
// and single consumer (the writer thread alone advances read_block); each
// side reads the other's counter with acquire order and publishes its own
// with release order after touching the slot. Start sets the counters and
// `stems` before it sets `recording`; Stop clears `recording` before joining
// the writer, whose last Drain writes every block published before that.
// `current` is written and read on the interface thread only.
//
// A WAV file holds at most about 4 GiB of data (4.14 hours of 24-bit stereo):
// when the mix or a stem reaches that limit the writer thread takes no more
// frames and sets `at_limit`; the interface then stops the take and says
// where and why it ended. A mix file the card refuses a write of is the end
// of the take too: the writer thread sets `mix_failed` and the interface
// stops the take at once rather than let a musician play on unrecorded (a
// stem that fails alone ends nothing). Nothing rolls over into a next file:
// opening files would put allocation and file creation into the middle of a
// take.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "core/io/WavWriter.h"

namespace fent {

class MixRecorder {
 public:
  static constexpr int kBlockFrames = 192;
  static constexpr int kVoices = 10;
  static constexpr int kParts = 1 + kVoices;              // master, then voices 1..10
  static constexpr int kPartFloats = kBlockFrames * 2;    // interleaved stereo
  static constexpr int kBlockFloats = kParts * kPartFloats;  // 4224
  static constexpr int kRingBlocks = 256;                 // about 1 s
  // How often the written data is handed to the card (0.5 s): the header
  // follows the data within two hand-offs, so a power cut costs a take about
  // a second at most.
  static constexpr int kHandOffBlocks = 125;
  static constexpr int kRate = 48000;

  // data_limit: the most data bytes each file may hold (tests hand a small
  // one; held to what a WAV file can hold).
  explicit MixRecorder(uint64_t data_limit = WavWriter::kMaxDataBytes);
  MixRecorder(const MixRecorder&) = delete;
  MixRecorder& operator=(const MixRecorder&) = delete;
  ~MixRecorder();

  // Starts recording into folder (made when missing): the mix file is
  // FENTROLA_<local time>.wav (with _2, _3 ... when the name is taken), the
  // stems <voice>_<name>.wav in a "<mix name>_stems" folder. names holds the
  // ten stem names (null: "VOICE"). A name is taken by any directory entry,
  // even a link that leads nowhere. Returns the mix file's path, or "" when
  // it cannot be created (start_error then holds the errno of the first
  // step that failed: making the folder, else creating the file). While
  // recording, returns the running path and changes nothing.
  std::string Start(const std::string& folder, int bits, bool stems,
                    const char* const* names);
  // Ends a recording: the writer writes what is left, each file's data is
  // made durable, then its final header written and fsynced, then each
  // folder once (the recordings folder, the stems' folder); a folder whose
  // fsync fails fails every file in it. True when the mix and every stem
  // are on the card whole; false when any write, flush, fsync or close
  // failed (full card, folder gone, card error) or nothing was recording.
  // After a failure each file is left standing but not confirmed by the
  // card (its header naming only frames a sync confirmed), cut to what
  // reached it with a header to match (after a refused sync: to what the
  // card confirmed before), removed (nothing confirmed to keep), or, where
  // the card refused even that, damaged: the counts below say how many of
  // each.
  bool Stop();

  // What the last Start left (interface thread): the errno when it could not
  // start; the stems that could not be created (their voices are not
  // recorded) and the errno of the first of them.
  int start_error = 0;
  int stems_missing = 0;
  int stems_error = 0;

  // What the last Stop left (interface thread): the errno of the first file
  // that failed (0: none); of the files that failed, those that stand but
  // whose frames the card did not all confirm (the header names only those
  // it did), those cut short and kept, those removed (they held no frame;
  // a cut may bring back an empty one where the folder's sync was refused)
  // and those left damaged; what became of the mix file, and the frames it
  // holds when it was cut short (0 otherwise). Cut short counts only what
  // the card confirmed.
  int stop_error = 0;
  int files_unconfirmed = 0;
  int files_cut = 0;
  int files_removed = 0;
  int files_damaged = 0;
  WavWriter::Outcome mix_outcome = WavWriter::Outcome::kNone;
  uint64_t mix_cut_frames = 0;

  // Audio thread: one block of the master (192 frames per side) and of the
  // ten voices (voice-major, 10 x 192 per side).
  void PushBlock(const float* master_left, const float* master_right, const float* voices_left,
                 const float* voices_right);

  // Writer thread: writes every pending block.
  void Drain();

  std::atomic<int> write_block{0};   // blocks pushed since Start
  std::atomic<int> read_block{0};    // blocks written since Start
  std::atomic<bool> recording{false};
  std::atomic<bool> stems{false};
  std::atomic<uint64_t> frames{0};   // frames pushed since Start (recording clock)
  std::atomic<int> overflow{0};      // blocks dropped because the ring was full
  // Set by the writer thread when a file reached the data limit: the take
  // ends there, whatever comes later is left out.
  std::atomic<bool> at_limit{false};
  // Set (release) by the thread that finds the mix file's writer failed (a
  // write refused, or its hand-off to the card): the take can no longer be
  // recorded and ends at once.
  std::atomic<bool> mix_failed{false};
  // Hand-off rounds finished since Start (tests wait for them).
  std::atomic<int> handoffs{0};
  // While set, the writer thread leaves the ring alone: the state a stalled
  // disk puts it in (tests hold the writer with it).
  std::atomic<bool> hold_writer{false};
  std::string current;               // mix file of the running or last recording
  // The clock a recording's name is stamped with (seconds since the epoch,
  // named in local time). Interface thread; tests hand in one of their own,
  // so a name does not depend on how long the test took to reach Start.
  std::time_t (*wall_clock)() = &WallClockNow;

 private:
  static std::time_t WallClockNow() { return std::time(nullptr); }
  void WriterThread();
  void HandOffThread();
  // Writer thread: flushes every open writer and wakes the hand-off thread.
  void RequestHandOff();
  // Interface thread: ends the hand-off thread (between two of its calls).
  void StopHandOff();
  // The mix's writer and the ten stems' (closed ones do nothing).
  std::array<WavWriter*, kParts> Writers() {
    std::array<WavWriter*, kParts> all{&master_};
    for (int v = 0; v < kVoices; ++v) all[1 + v] = &stem_writers_[v];
    return all;
  }
  float* Slot(int block) { return ring_.get() + static_cast<size_t>(block % kRingBlocks) * kBlockFloats; }

  uint64_t data_limit_;
  std::unique_ptr<float[]> ring_;
  std::thread thread_;
  std::thread handoff_thread_;
  std::atomic<uint32_t> handoff_request_{0};
  std::atomic<bool> handoff_stop_{false};
  std::string folder_;       // the recordings folder of the running take
  std::string stem_folder_;  // its stems' folder, "" without stems
  WavWriter master_;
  WavWriter stem_writers_[kVoices];
};

}  // namespace fent
