// Streams interleaved float audio into a 16- or 24-bit PCM WAV file. The
// header goes out when the file is opened and again, with the final sizes,
// when it is closed; a file that is never closed keeps sizes 36 and 0.
// Every write, seek, flush and close is checked: a full card or a vanished
// folder makes the writer fail (ok() false, Close() false) instead of
// reporting a take that is not on the card. The close makes the data
// durable, then writes the final header and fsyncs the file, then its folder
// (or leaves the folder to an owner that closes several files in it), so a
// take called whole outlives a power cut; those calls,
// the open and every write stdio makes to the file go through
// core/io/FileCalls.h, where a test can fail or cut them.
// A long take is handed to the card while it runs: the owner flushes what it
// wrote (FlushForHandOff), and a hand-off thread makes that much durable and
// then points the header at it (HandOff), so a power cut leaves a file that
// plays what reached the card; the header never names data that is not
// durable.
// After a failure nothing more is written, and the close leaves a file whose
// header names exactly the whole frames that reached the card (once a sync
// of the file was refused: that the last good sync confirmed, since the
// kernel says once that it lost pages and never writes them again; the
// rest stay in the file, unnamed, since it need not have lost them all),
// or a file it could not mend, as it stood; only a file that holds no whole
// frame is removed, or left damaged where the card refuses even that
// (outcome() says which, and whether frames were lost).
// A WAV's data size is a 32-bit field: at the data limit the writer takes no
// more frames and says so (at_limit()), so a long take is never cut silently.
//
// Threads: the FILE* and everything but the hand-off belong to one thread at
// a time (the owner: the mix recorder's writer thread while it records, the
// interface thread for its Start and Stop and for sampler takes). While a
// take runs, one hand-off thread may call StartHandOff and HandOff: they use
// only the descriptor (sync_file_range, fdatasync, and a pwrite of the
// header at offset 0, which stdio never holds once Open has flushed it), the
// size the owner published with release order in flushed_bytes_, and the
// format fixed at Open. A hand-off failure is stored in the atomic
// handoff_error_; the owner takes it over at its next Write, flush or Close,
// and the writer then fails as after a failed write. The owner stops the
// hand-off thread before Close (and before any Open).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fent {

class WavWriter {
 public:
  // The most data bytes a WAV file can hold: its RIFF size field (data + 36)
  // is 32 bits. Eight bytes fewer keep the whole file, header included,
  // within the 4 GiB - 1 a FAT32 card allows a file, so the card never
  // refuses the last block first. About 4.14 hours of 24-bit stereo.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 44;

  // What a closed file is on the card.
  enum class Outcome {
    kNone,          // no file closed since the last Open
    kSaved,         // whole, and the card confirmed it (file and folder fsynced)
    kNotConfirmed,  // it stands, but the card did not confirm what it holds
                    // (a sync, or the mend's cut or header, was refused): its
                    // header names only frames a sync confirmed (every frame
                    // where only the stop's last syncs failed; fewer, or none,
                    // where the card refused earlier), and the file may hold
                    // audio past them, unnamed
    kCutShort,      // frames handed to the writer never reached the file; the
                    // header names some of those that did, and the card
                    // confirmed it: every whole frame, or, after a refused
                    // sync, those its last good sync confirmed (the rest stay
                    // in the file, unnamed)
    kRemoved,       // not a whole frame reached the file, and the file is gone
    kRemovalNotConfirmed,  // the same, but the card did not confirm the
                           // removal (its folder's sync failed): a cut may
                           // bring the file back, with no frame in it
    kDamaged,       // could be neither mended nor removed: its header may not match
  };

  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Finishes an open file first, then creates path (or empties the regular
  // file there). False (and no file) when it cannot be created, when a link,
  // FIFO, device or folder stands at path (left as it is), or the format
  // makes no sense (channels or rate below 1). bits 16 writes 16-bit samples; any other value writes 24-bit ones.
  // error() then holds the errno of the step that failed.
  bool Open(const std::string& path, int channels, int bits, int rate);
  // Appends frames * channels samples, each clamped to -1..1 (NaN as 0).
  // Nothing happens without an open file. False once any write has failed.
  // Frames past the data limit are left out and at_limit() is set; that is
  // no failure (the file stays whole up to the limit).
  bool Write(const float* interleaved, int frames);
  // Makes the data durable (fdatasync), then writes the final header and
  // fsyncs the file, closes it and fsyncs its folder: a header never reaches
  // the card ahead of the data it names. True when the whole file, header
  // included, is on the card and its name with it; false when anything
  // failed on the way or no file was open (error() says what, outcome() what
  // is left). After a failure before the file's own fsync went through, the
  // file is cut to the whole frames that reached the card and its header
  // rewritten to match (the data synced before the header); once the card
  // refused a sync of the file, the header names only what the last good
  // sync confirmed (perhaps none) and the rest stays unnamed. Only a file
  // holding no whole frame is removed (or emptied, where its removal is
  // refused; where the card allows neither, it is left as it stands and
  // named in a log line). A file whose mend the card refuses or does not
  // confirm stands as it is, not confirmed.
  // After a failed fsync of the folder alone it stands whole.
  // kByCaller leaves the folder's fsync out: an owner that closes several
  // files in one folder syncs it once afterwards, and tells a writer whose
  // folder sync failed with MarkNotConfirmed. With kNow the folder is synced
  // after a failed close too, where the outcome claims what the card holds
  // (cut short, removed).
  enum class FolderSync { kNow, kByCaller };
  bool Close(FolderSync folder = FolderSync::kNow);
  // A sync the owner made for this closed file (its folder's) failed: a
  // file the close called saved or cut short is not confirmed, a removal is
  // not confirmed either, and the writer has failed with error.
  void MarkNotConfirmed(int error);

  // Owner: hands what was written so far to the descriptor and publishes
  // its size for HandOff. False once the writer has failed; a flush the
  // card refuses fails it as a failed Write does.
  bool FlushForHandOff();
  // Hand-off thread: starts writing the published data out (a hint; makes
  // nothing durable). Nothing once the hand-off has failed.
  void StartHandOff();
  // Hand-off thread: fdatasyncs the file, so the published data (and the
  // header the last HandOff wrote) is durable, then writes the header with
  // the published size, which the next HandOff or the close makes durable.
  // The header thus always names data that is on the card. False (and
  // handoff_error() set) when a call failed; nothing more is handed off then.
  bool HandOff();
  // The errno of the hand-off's failure (0: none); any thread.
  int handoff_error() const { return handoff_error_.load(std::memory_order_acquire); }
  // The 44-byte header at offset 0, then back to the end of the file.
  bool WriteHeader();

  // The data limit of the files opened from now on, in bytes (held to
  // kMaxDataBytes). Tests hand a small one to reach it in a moment.
  void set_data_limit(uint64_t bytes) { data_limit_ = bytes < kMaxDataBytes ? bytes : kMaxDataBytes; }
  // Since Open: frames were left out because the data reached the limit.
  bool at_limit() const { return at_limit_; }
  // The errno of the first step that failed since Open (0: none), for the
  // words a user is told (WriteFailureWords).
  int error() const { return error_; }

  bool is_open() const { return file_ != nullptr; }
  // No write (nor hand-off) has failed since Open.
  bool ok() const { return !failed_ && handoff_error() == 0; }
  int channels() const { return channels_; }
  int bits() const { return bits_; }
  int rate() const { return rate_; }
  uint32_t data_bytes() const { return data_bytes_; }
  // What the last Close left on the card.
  Outcome outcome() const { return outcome_; }
  // After Close: the file stands and its header names only frames it holds
  // (all of them after a good close; after a failed one, those the card
  // confirmed, with any others left unnamed). False once a failed close
  // removed the file or left it damaged.
  bool kept() const { return Stands(outcome_); }
  // Whether a file closed with outcome o stands, its header naming only
  // frames it holds.
  static bool Stands(Outcome o) {
    return o == Outcome::kSaved || o == Outcome::kNotConfirmed || o == Outcome::kCutShort;
  }

 private:
  // A stdio stream over fd_ whose writes go through filecalls::Write.
  std::FILE* file_ = nullptr;
  int channels_ = 2;
  int bits_ = 24;
  int rate_ = 48000;
  uint32_t data_bytes_ = 0;
  // Bytes of the frames handed to Write since Open (up to the data limit),
  // whether or not they reached the file: more than the card holds after a
  // failure means frames were lost.
  uint64_t offered_bytes_ = 0;
  bool failed_ = false;
  Outcome outcome_ = Outcome::kNone;
  bool at_limit_ = false;
  int error_ = 0;
  uint64_t data_limit_ = kMaxDataBytes;
  std::string path_;
  std::vector<uint8_t> buffer_;
  // The hand-off's side (see Threads above).
  int fd_ = -1;                              // file_'s descriptor, fixed from Open to Close
  std::atomic<uint32_t> flushed_bytes_{0};   // data bytes on the descriptor (owner publishes)
  std::atomic<int> handoff_error_{0};
  uint32_t header_bytes_ = 0;                // what the last header pwrite named (hand-off thread)
  // What the card confirmed: the data bytes the last good sync covered, and
  // whether a sync of the file was refused since Open (after which nothing
  // more counts as confirmed). The hand-off thread writes them while a take
  // runs, the owner once it has stopped.
  std::atomic<uint32_t> confirmed_bytes_{0};
  std::atomic<bool> sync_refused_{false};

  // The 44-byte header naming data bytes of sample data.
  void FillHeader(uint8_t* h, uint32_t data) const;
  // Owner: a hand-off failure becomes the writer's.
  void TakeHandOffError();
  // Marks the writer failed, keeping the first errno seen.
  void Fail(int error);
  // After a failure: what stdio still holds is dropped, the file is cut to
  // the whole frames on the card and its header fixed, or, holding none, it
  // is removed; outcome_ says which.
  void Salvage();
  // How far a header (and the data under it) got: not written, written but
  // a sync refused, or confirmed by the card. Every refusal fails the writer.
  enum class Synced { kNotWritten, kNotConfirmed, kConfirmed };
  // The header naming data bytes pwritten at offset 0, then fsynced.
  Synced WriteSyncedHeader(uint32_t data);
  // The file cut to `cut` bytes of samples, made durable, then a header
  // naming `named` of them (no more than Nameable allows).
  Synced Mend(uint64_t cut, uint64_t named);
  // Notes a sync's result (good: it covered data bytes); returns good.
  bool NoteSync(bool good, uint32_t data);
  // Of data bytes in the file, the whole frames a header may name: all,
  // unless a sync was refused; then no more than the card confirmed.
  uint64_t Nameable(uint64_t data) const;
};

}  // namespace fent
