#include "core/io/MixRecorder.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/io/FileUtil.h"

namespace fent {
namespace {

// A stem name comes from a module (possibly a plug-in); it must stay one
// file name inside the stems folder.
std::string StemFileName(int voice, const char* name) {
  std::string safe = name != nullptr ? name : "VOICE";
  for (char& c : safe) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  char text[96];
  std::snprintf(text, sizeof text, "/%d_%s.wav", voice, safe.c_str());
  return text;
}

void Interleave(const float* left, const float* right, float* out) {
  for (int i = 0; i < MixRecorder::kBlockFrames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

}  // namespace

// The ring (4 MB) is taken by the first recording, not at start-up.
MixRecorder::MixRecorder(uint64_t data_limit) : data_limit_(data_limit) {}

MixRecorder::~MixRecorder() {
  Stop();
  master_.Close();
  for (WavWriter& w : stem_writers_) w.Close();
}

std::string MixRecorder::Start(const std::string& folder, int bits, bool with_stems,
                               const char* const* names) {
  if (recording.load(std::memory_order_acquire)) return current;
  StopHandOff();  // none is left after a Stop; the files are not opened under one
  start_error = 0;
  stems_missing = 0;
  stems_error = 0;
  // A folder that cannot be made is the cause a failed start names: the
  // open after it could only say the folder is missing.
  int folder_error = 0;
  CreateDirectories(folder, &folder_error);

  char stamp[64] = "";
  const std::time_t now = wall_clock();
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  const std::string base = folder + "/FENTROLA_" + stamp;
  std::string name = base;
  // Any entry takes a name, a dangling link too: the writer never opens
  // through a link, so a name "free" only by following one could not be
  // written.
  for (int n = 2; PathOccupied(name + ".wav") || PathOccupied(name + "_stems"); ++n) {
    name = base + "_" + std::to_string(n);
  }

  master_.set_data_limit(data_limit_);
  if (!master_.Open(name + ".wav", 2, bits, kRate)) {
    start_error = folder_error != 0 ? folder_error : master_.error();
    return "";
  }
  for (WavWriter& w : stem_writers_) w.Close();
  stem_folder_.clear();
  if (with_stems) {
    const std::string stem_folder = name + "_stems";
    stem_folder_ = stem_folder;
    // Made durable in the recordings folder before any stem in it can be
    // called saved; its errno is what a user is told when no stem can be
    // written.
    int folder_error = 0;
    CreateDirectories(stem_folder, &folder_error);
    for (int i = 1; i <= kVoices; ++i) {
      // A stem that cannot be created stays closed; the recording goes on,
      // and the interface says which stems are missing.
      WavWriter& w = stem_writers_[i - 1];
      w.set_data_limit(data_limit_);
      if (w.Open(stem_folder + StemFileName(i, names != nullptr ? names[i - 1] : nullptr), 2, bits, kRate)) {
        continue;
      }
      ++stems_missing;
      if (stems_error == 0) stems_error = folder_error != 0 ? folder_error : w.error();
    }
    if (stems_missing == kVoices) stem_folder_.clear();  // no name in it to make durable
  }

  if (!ring_) ring_.reset(new float[static_cast<size_t>(kRingBlocks) * kBlockFloats]());
  write_block.store(0, std::memory_order_relaxed);
  read_block.store(0, std::memory_order_relaxed);
  frames.store(0, std::memory_order_relaxed);
  overflow.store(0, std::memory_order_relaxed);
  at_limit.store(false, std::memory_order_relaxed);
  mix_failed.store(false, std::memory_order_relaxed);
  handoffs.store(0, std::memory_order_relaxed);
  handoff_stop_.store(false, std::memory_order_relaxed);
  handoff_request_.store(0, std::memory_order_relaxed);  // no thread of the last take is left
  stems.store(with_stems, std::memory_order_relaxed);
  folder_ = folder;
  current = name + ".wav";
  recording.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();  // a writer that already ended
  thread_ = std::thread(&MixRecorder::WriterThread, this);
  handoff_thread_ = std::thread(&MixRecorder::HandOffThread, this);
  return current;
}

bool MixRecorder::Stop() {
  if (!recording.load(std::memory_order_acquire)) return false;
  recording.store(false, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  StopHandOff();
  files_unconfirmed = 0;
  files_cut = 0;
  files_removed = 0;
  files_damaged = 0;
  mix_cut_frames = 0;
  stop_error = 0;
  bool good = true;
  // Each file is fsynced, then each folder once, before the take is called
  // whole: one folder sync covers the names of all the files in it.
  const bool mix_closed = master_.Close(WavWriter::FolderSync::kByCaller);
  bool stem_open[kVoices] = {};
  bool stem_closed[kVoices] = {};
  for (int v = 0; v < kVoices; ++v) {
    stem_open[v] = stem_writers_[v].is_open();
    if (stem_open[v]) stem_closed[v] = stem_writers_[v].Close(WavWriter::FolderSync::kByCaller);
  }
  int stems_folder_error = 0;
  int mix_folder_error = 0;
  const bool any_stem = std::find(std::begin(stem_open), std::end(stem_open), true) != std::end(stem_open);
  const bool stems_named = !any_stem || SyncFolder(stem_folder_, &stems_folder_error);
  const bool mix_named = SyncFolder(folder_, &mix_folder_error);
  const auto finish = [&](WavWriter& w, bool closed, bool named, int folder_error) {
    // A file whose folder could not be synced stands (or is gone), but a
    // cut may still take its name (or bring it back): the card confirmed
    // neither, and the save failed with the folder's cause.
    if (!named) w.MarkNotConfirmed(folder_error);
    if (closed && named) return;
    good = false;
    if (stop_error == 0) stop_error = w.error() != 0 ? w.error() : EIO;
    // Cut short is said only of what the card confirmed. A removed file
    // held no frame, so a removal the card did not confirm is still one:
    // a cut can bring back no audio with it.
    switch (w.outcome()) {
      case WavWriter::Outcome::kCutShort: ++files_cut; break;
      case WavWriter::Outcome::kRemoved:
      case WavWriter::Outcome::kRemovalNotConfirmed: ++files_removed; break;
      case WavWriter::Outcome::kDamaged: ++files_damaged; break;
      default: ++files_unconfirmed; break;
    }
  };
  finish(master_, mix_closed, mix_named, mix_folder_error);
  mix_outcome = master_.outcome();
  if (mix_outcome == WavWriter::Outcome::kCutShort) {
    mix_cut_frames = master_.data_bytes() / (2u * static_cast<uint32_t>(master_.bits() / 8));
  }
  for (int v = 0; v < kVoices; ++v) {
    if (stem_open[v]) finish(stem_writers_[v], stem_closed[v], stems_named, stems_folder_error);
  }
  if (at_limit.load(std::memory_order_relaxed)) {
    std::printf("[fentrola] recording stopped at the WAV file size limit: %s holds %u data bytes\n",
                current.c_str(), master_.data_bytes());
  }
  if (!good) {
    std::printf("[fentrola] recording failed: %s did not reach the card whole (%s); %d file(s) not confirmed "
                "by the card, %d cut short, %d removed, %d damaged\n", current.c_str(), std::strerror(stop_error),
                files_unconfirmed, files_cut, files_removed, files_damaged);
  }
  return good;
}

void MixRecorder::PushBlock(const float* master_left, const float* master_right,
                            const float* voices_left, const float* voices_right) {
  if (!recording.load(std::memory_order_acquire)) return;
  const int w = write_block.load(std::memory_order_relaxed);
  if (w - read_block.load(std::memory_order_acquire) >= kRingBlocks) {
    overflow.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  float* slot = Slot(w);
  Interleave(master_left, master_right, slot);
  if (stems.load(std::memory_order_relaxed) && voices_left != nullptr && voices_right != nullptr) {
    for (int v = 0; v < kVoices; ++v) {
      Interleave(voices_left + v * kBlockFrames, voices_right + v * kBlockFrames,
                 slot + (1 + v) * kPartFloats);
    }
  }
  write_block.store(w + 1, std::memory_order_release);
  frames.fetch_add(kBlockFrames, std::memory_order_relaxed);
}

void MixRecorder::Drain() {
  const bool with_stems = stems.load(std::memory_order_relaxed);
  int r = read_block.load(std::memory_order_relaxed);
  while (r != write_block.load(std::memory_order_acquire)) {
    const float* slot = Slot(r);
    // The mix is the take: once the card refuses it, the take is over.
    if (!master_.Write(slot, kBlockFrames) && master_.is_open()) mix_failed.store(true, std::memory_order_release);
    bool limit = master_.at_limit();
    if (with_stems) {
      for (int v = 0; v < kVoices; ++v) {
        stem_writers_[v].Write(slot + (1 + v) * kPartFloats, kBlockFrames);
        limit = limit || stem_writers_[v].at_limit();
      }
    }
    // From here on every file takes nothing more; the blocks still go
    // through the ring so that the audio thread never finds it full.
    if (limit) at_limit.store(true, std::memory_order_release);
    ++r;
    read_block.store(r, std::memory_order_release);
  }
}

void MixRecorder::WriterThread() {
  int handed_on = 0;
  while (recording.load(std::memory_order_acquire)) {
    if (!hold_writer.load(std::memory_order_acquire)) {
      Drain();
      // About every half second of audio the card is handed what was
      // written: left to the system, half a minute of a take (ten stems and
      // the mix: about 90 MB) can wait in memory, a power cut would leave
      // files that hold nothing, and the stop's fsyncs would hold the
      // interface for seconds on a slow card.
      const int written = read_block.load(std::memory_order_relaxed);
      if (written - handed_on >= kHandOffBlocks) {
        handed_on = written;
        RequestHandOff();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Drain();
}

void MixRecorder::RequestHandOff() {
  // The flush only moves stdio's buffer into the page cache; waiting for the
  // card is the hand-off thread's part.
  if (!master_.FlushForHandOff()) mix_failed.store(true, std::memory_order_release);
  for (WavWriter& w : stem_writers_) {
    if (w.is_open()) w.FlushForHandOff();
  }
  handoff_request_.fetch_add(1, std::memory_order_release);
  handoff_request_.notify_one();
}

void MixRecorder::HandOffThread() {
  uint32_t seen = 0;
  bool names_durable = false;
  const auto stopping = [this] { return handoff_stop_.load(std::memory_order_acquire); };
  for (;;) {
    handoff_request_.wait(seen, std::memory_order_acquire);
    seen = handoff_request_.load(std::memory_order_acquire);
    if (stopping()) return;
    // Every file's write-out started at once, then each made durable in
    // turn. A stop is not held up for more than the call under way.
    for (WavWriter* w : Writers()) {
      if (stopping()) return;
      w->StartHandOff();
    }
    for (WavWriter* w : Writers()) {
      if (stopping()) return;
      if (!w->HandOff() && w == &master_) mix_failed.store(true, std::memory_order_release);
    }
    // Then, once, the files' names: data made durable under a name a cut can
    // take away would be lost with it, and a name made durable before its
    // file's header would leave an empty file. Tried again next round when
    // the card refused; the stop's folder syncs decide whether the take is
    // saved.
    if (!names_durable) {
      if (stopping()) return;
      names_durable = SyncFolder(folder_) && (stem_folder_.empty() || SyncFolder(stem_folder_));
    }
    handoffs.fetch_add(1, std::memory_order_release);
  }
}

void MixRecorder::StopHandOff() {
  if (!handoff_thread_.joinable()) return;
  handoff_stop_.store(true, std::memory_order_release);
  handoff_request_.fetch_add(1, std::memory_order_release);
  handoff_request_.notify_one();
  handoff_thread_.join();
}

}  // namespace fent
