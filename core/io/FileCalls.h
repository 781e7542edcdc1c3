// The system calls that change what a card holds (and the opens that read
// it), made in one place so that a test can make any one of them fail, or
// cut the run off there as a power cut would, and then look at what the
// next start finds. Unarmed, each is the plain call behind one relaxed
// atomic load. Only the file utilities call these; nothing on the audio
// path does.
//
// Armed, the calls of the thread that armed the plan are counted from 1 (the
// calls of every other thread pass through uncounted), or, armed for every
// thread, the calls of all threads in the order they come: a fault makes
// call n fail with its errno and change nothing; a slow fault makes it wait
// before it is made, as on a card that takes its time; a cut makes call n
// and every call after it, of every thread, fail with EIO and change
// nothing, so that the card holds what reached it before the cut (a close
// still frees its descriptor). Writes made through a plain C stdio stream
// (one not built over filecalls::Write, as the WAV writer's is) do not pass
// the seam: they still land after a cut, as data the cut may or may not
// keep.
//
// A refused sync that loses pages (Fault::pages_lost) is the one kind of
// fault that changes the file: what it lost reads as zeros afterwards.
//
// That is the card as the program left it, not what a power cut leaves:
// at a cut, a file's data written since its last fsync, and each name
// created, renamed or removed since its folder's last fsync, may be lost,
// each alone and all together. Armed with a card folder, the seam keeps a
// record of what the card holds durably (the calls of every thread that
// touch the card), and CrashStates() in core/io/CrashRecord.h gives, after
// Disarm, every state those rules allow at the cut (or at the end of a run
// with no cut); LayCrashState lays one on a card for the next start. A
// writer that writes its data through C stdio is covered as long as its
// fsyncs go through filecalls::Fsync (and its opens through filecalls::Open,
// or its new names are each counted as a change of their own).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

namespace fent {

namespace filecalls {

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Write(int fd, const void* data, size_t size);
ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset);
int Fsync(int fd);
int Fdatasync(int fd);
// Starts writing a range out to the card (sync_file_range with
// SYNC_FILE_RANGE_WRITE): a hint that makes nothing durable.
int SyncFileRange(int fd, off_t offset, off_t size);
int Close(int fd);
int Rename(const char* from, const char* to);                    // rename(2)
int RenameNoReplace(const char* from, const char* to);           // renameat2(2)
int Unlink(const char* path);
int Mkdir(const char* path, mode_t mode);
int Rmdir(const char* path);
int Ftruncate(int fd, off_t length);

}  // namespace filecalls

// A test's plan of faults for the calls above.
class FileFaults {
 public:
  static constexpr int kCut = 0;  // as an error: a power cut at that call

  static constexpr int kSlow = -1;  // as an error: the call is made, after delay_ms

  static constexpr int kEvery = -1;  // as a call: every call of one kind

  struct Fault {
    int call;                    // counted from 1 since Arm, or kEvery
    int error;                   // the errno that call fails with, kCut or kSlow
    const char* what = nullptr;  // with kEvery: the kind ("write" ...)
    int delay_ms = 0;            // with kSlow: how long the call waits
    int nth = 0;                 // with kEvery: only the nth call of that kind (0: each one)
    // With a refused fsync or fdatasync: the kernel's one report of pages
    // it could not write back. Their bytes (the file's past its size at its
    // last good sync under the plan, or before any, past the size the plan
    // first found it at when it changed it) are lost as a card would lose
    // them: they read as zeros from then on, and no later sync brings them
    // back.
    bool pages_lost = false;
  };

  // Whose calls a plan counts (and applies its faults to).
  enum class Counted { kArmingThread, kEveryThread };

  // One counted call: what it was, the path it named (and the new name of
  // a rename).
  struct Call {
    std::string what;  // "open", "write", "pwrite", "fsync", "fdatasync", "sync_file_range", "close",
                       // "rename", "renameat2", "unlink", "mkdir", "rmdir",
                       // "ftruncate"
    std::string path;
    std::string to;
    int flags = 0;       // an open's flags
    int64_t offset = -1;  // where a write or pwrite puts its bytes in the file
  };

  // Counts (and logs) the calling thread's calls from now on (or every
  // thread's), applying the faults; an empty plan only counts.
  // With a card folder, the crash record of everything below it is kept
  // from now on (the card as it stands taken as durable).
  static void Arm(std::vector<Fault> faults, const std::string& card = "",
                  Counted counted = Counted::kArmingThread);
  // Back to plain calls.
  static void Disarm();
  // The calls counted since the last Arm, in order.
  static std::vector<Call> Calls();
  // Whether a cut fell since the last Arm.
  static bool CutFell();
};

}  // namespace fent
