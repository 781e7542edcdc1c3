// What a power cut may leave of a card, for tests: while FileFaults is
// armed with a card folder, the file calls seam (core/io/FileCalls.h) keeps
// a record of what the card holds durably, and CrashStates() turns the
// record and the card as it stands into the states a cut may leave.
//
// The rules (those of a card that promises no order of its own, as FAT32
// or exFAT): at a cut, a file's data written since its last fsync, and each
// name created, renamed or removed since its folder's last fsync, may be
// lost; each alone, and all together.
//
// The record: at Arm, the whole card is taken as durable (every folder's
// names, every file's bytes). At each fsync of a file, its bytes as they
// stand then are its durable data; at each fsync of a folder, its names as
// they stand then are its durable names. Every mkdir, rmdir, creating open,
// rename and unlink through the seam is kept in order as a change of names
// of its folder, until that folder's next fsync. Data writes are never
// looked at one by one: the bytes at a file's fsync and the bytes at the cut
// tell what may be lost, so a writer that writes through C stdio is
// covered as long as its fsync goes through filecalls::Fsync. Names made
// outside the seam are found at the cut, where the card differs from the
// record, and each counts as one change of its own.
//
// Files are known by their own number in the record, not by inode: an
// inode number freed by an unlink may come back for a new file while the
// unlink itself is not yet durable.
#pragma once

#include <string>
#include <vector>

namespace fent {

// One state a cut may leave: what it lost, and what the card holds then.
struct CrashState {
  struct Entry {
    std::string path;     // below the card folder, "/"-separated, no leading "/"
    char kind = 'f';      // 'f' a file, 'd' a folder, 'l' a link
    std::string content;  // a file's bytes, a link's target
  };
  std::string lost;            // "nothing", "everything not durable", or the one change lost
  std::vector<Entry> entries;  // folders before what they hold, sorted by path
};

// The states of the cut (or of the end of the run) recorded since the last
// FileFaults::Arm with a card: the card as it stands (nothing lost), each
// change not yet durable lost alone, and all of them lost together; states
// that hold the same are given once. Call after FileFaults::Disarm. Empty
// when nothing was recorded.
std::vector<CrashState> CrashStates();

// Lays state into folder (made when missing, emptied first): the card as
// the next start would find it after that cut. False when a write failed.
bool LayCrashState(const CrashState& state, const std::string& folder);

namespace crash_record {

// The seam's hooks; nothing else calls these.
void Begin(const std::string& card);
void End();
bool Recording();
struct Before {
  bool known = false;        // the call is on the card and recorded
  int id = -1;               // what a rename, unlink or rmdir acts on
  int victim = -1;           // what a rename replaces
  bool existed = false;      // an open: a name stood there already
};
Before BeforeCall(const char* what, const char* path, const char* to);
// After a call that succeeded: fd is an open's result or an fsync's descriptor.
void AfterCall(const char* what, const char* path, const char* to, int flags, int fd, const Before& before);

}  // namespace crash_record

}  // namespace fent
