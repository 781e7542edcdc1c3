/*
 * Records the name and byte changes made under one card folder, so a test can list every state
 * that folder could be left in after a crash. Begin takes the tree as durable and gives each
 * object a record number keyed by device and inode. BeforeCall and AfterCall bracket each file
 * call: the first saves what a rename or removal is about to destroy, the second appends ops or,
 * on fsync, marks a folder's names or a file's bytes durable. CrashStates replays the ops over the
 * durable names with nothing, each single unit, or everything not durable lost. LayCrashState
 * writes one result out. All state sits in one static Record behind its mutex.
 */
#include "core/io/CrashRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace fent {

namespace {

namespace fs = std::filesystem;

// One change of names in one folder, in the order made.
struct Op {
  char kind;          // 'c' a name made (create, mkdir, the new half of a move), 'u' removed, 'r' renamed
  // Record number of the folder holding the name, or -1 when lstat of the parent failed.
  int folder;
  std::string name;
  std::string to;     // 'r': the new name
  // Record number of what the name points at.
  int id;
  std::string what;   // how a test names it
  // Set by an fsync of the folder, after which durable_names already holds the op's result, so
  // NamesOf skips it.
  bool durable = false;
};

struct Record {
  std::mutex mutex;
  bool on = false;
  std::vector<std::string> roots;  // the card folder as given, and as the kernel names it
  // Record number of the card folder; -1 until Begin finds a directory, and CrashStates returns no
  // states while it stays -1.
  int root = -1;
  std::map<std::pair<dev_t, ino_t>, int> live;  // what stands on the card now
  // Inverse of live, so Retire can drop a number's inode entry.
  std::map<int, std::pair<dev_t, ino_t>> key;
  // Numbers are never reused: an inode met again as made gets a fresh number.
  int next = 0;
  // 'd', 'f', 'l' or '?' per record number; entries outlive Retire so a removed file can still be
  // laid out.
  std::map<int, char> kind;
  // Bytes (or link target) as of the last durable point; "" for what was made since.
  std::map<int, std::string> durable_data;
  std::map<int, std::string> last_data;  // the bytes a file held when it lost its name
  std::map<int, std::string> seen_as;    // the path a file was last known by
  // Folder number to name to number, as of Begin or the folder's last fsync.
  std::map<int, std::map<std::string, int>> durable_names;
  std::vector<Op> ops;
};

// A function-local static: one record for the whole process, and every public entry locks its
// mutex before touching it.
Record& TheRecord() {
  static Record record;
  return record;
}

// The part of path below the card ("" for the card itself); false when it is
// not on the card.
bool Below(const Record& r, const std::string& path, std::string* rel) {
  // Normalization is lexical only, so a path through a symlink does not match; roots also holds
  // the canonical card path for that case.
  const std::string p = fs::path(path).lexically_normal().string();
  for (const std::string& root : r.roots) {
    if (p == root || p == root + "/") {
      *rel = "";
      return true;
    }
    // The '/' test keeps root "/mnt/card" from matching "/mnt/card2"; "/mnt/card/x/y" gives rel
    // "x/y".
    if (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/') {
      *rel = p.substr(root.size() + 1);
      while (!rel->empty() && rel->back() == '/') rel->pop_back();
      return true;
    }
  }
  return false;
}

// The bytes of the file at path (a link is followed only where asked: the
// descriptor links of /proc).
std::string ReadBytes(const std::string& path, bool follow = false) {
  std::string out;
  // With O_NOFOLLOW a symlink fails to open and yields ""; following is needed for /proc/self/fd
  // links, which point at the open file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return out;
  char chunk[65536];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  // readlink writes no terminator, so the length bounds the string; an error gives "", and a
  // target longer than the buffer comes back cut short.
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

char KindOf(const struct stat& st) {
  // Anything else is '?', which CrashStates never lays out.
  return S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : S_ISREG(st.st_mode) ? 'f' : '?';
}

// The record's number for what st describes; a new number when it is new
// to the record or made anew.
int IdOf(Record& r, const struct stat& st, bool made) {
  // When made is true and the inode is already known, the old number loses its key and a new
  // number takes the inode, since the call just created this object.
  const std::pair<dev_t, ino_t> k(st.st_dev, st.st_ino);
  auto it = r.live.find(k);
  if (it != r.live.end() && !made) return it->second;
  if (it != r.live.end()) r.key.erase(it->second);
  const int id = r.next++;
  r.live[k] = id;
  r.key[id] = k;
  r.kind[id] = KindOf(st);
  // Made since the last durable point: no bytes, no names are durable yet.
  r.durable_data[id] = "";
  // Only folders get an empty durable name map.
  if (r.kind[id] == 'd') r.durable_names[id] = {};
  return id;
}

void Retire(Record& r, int id) {
  auto it = r.key.find(id);
  if (it == r.key.end()) return;
  // Drops the inode mapping so a later object on the same inode is numbered anew; kind and data
  // stay.
  r.live.erase(it->second);
  r.key.erase(it);
}

int LstatId(Record& r, const std::string& path) {
  struct stat st;
  // lstat numbers a symlink itself, not its target; a missing path gives -1.
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return IdOf(r, st, false);
}

std::string Parent(const std::string& path) {
  std::string parent = fs::path(path).parent_path().string();
  // A bare name has an empty parent path, so "." is used, relative to the working folder.
  return parent.empty() ? "." : parent;
}

std::string Name(const std::string& path) { return fs::path(path).lexically_normal().filename().string(); }

// The names in a folder as they stand.
std::map<std::string, int> ListNames(Record& r, const std::string& folder) {
  std::map<std::string, int> names;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const int id = LstatId(r, folder + "/" + name);
    // Entries whose lstat fails, such as a name removed between readdir and lstat, are left out.
    if (id >= 0) names[name] = id;
  }
  ::closedir(d);
  return names;
}

// The whole tree below folder, taken as durable.
void TakeAsDurable(Record& r, const std::string& folder, const std::string& rel, int id) {
  // Recurses through folders, recording each child's path in seen_as; files keep their bytes,
  // links their target text.
  r.durable_names[id] = ListNames(r, folder);
  for (const auto& [name, child] : r.durable_names[id]) {
    const std::string path = folder + "/" + name;
    const std::string child_rel = rel.empty() ? name : rel + "/" + name;
    r.seen_as[child] = child_rel;
    if (r.kind[child] == 'd') {
      TakeAsDurable(r, path, child_rel, child);
    } else if (r.kind[child] == 'f') {
      r.durable_data[child] = ReadBytes(path);
    } else if (r.kind[child] == 'l') {
      r.durable_data[child] = LinkTarget(path);
    }
  }
}

std::string DurableData(const Record& r, int id) {
  auto it = r.durable_data.find(id);
  return it != r.durable_data.end() ? it->second : std::string();
}

// The names of folder with the changes not lost applied on its durable
// names, in order. A change whose start is gone (a rename of a name whose
// making was lost) still makes its new name: the file itself exists.
std::map<std::string, int> NamesOf(const Record& r, int folder, const std::function<bool(size_t)>& lost_op,
                                   const std::map<std::string, int>* unlogged_kept) {
  std::map<std::string, int> names;
  auto it = r.durable_names.find(folder);
  if (it != r.durable_names.end()) names = it->second;
  for (size_t i = 0; i < r.ops.size(); ++i) {
    const Op& op = r.ops[i];
    // Durable ops are skipped because the folder's durable_names, re-listed at fsync, already
    // includes them.
    if (op.folder != folder || op.durable || lost_op(i)) continue;
    if (op.kind == 'c') {
      names[op.name] = op.id;
    } else if (op.kind == 'u') {
      auto n = names.find(op.name);
      // A removal takes the name away only while it still points at the same number, so a later
      // create over that name is not undone.
      if (n != names.end() && n->second == op.id) names.erase(n);
    } else {
      auto n = names.find(op.name);
      if (n != names.end() && n->second == op.id) names.erase(n);
      names[op.to] = op.id;
    }
  }
  // Names changed outside the recorded calls override the replay last; an id below 0 means the
  // name is absent now.
  if (unlogged_kept != nullptr) {
    for (const auto& [name, id] : *unlogged_kept) {
      if (id < 0) {
        names.erase(name);
      } else {
        names[name] = id;
      }
    }
  }
  return names;
}

}  // namespace

namespace crash_record {

void Begin(const std::string& card) {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Everything is cleared first; recording stays off if card is empty or does not name a
  // directory.
  r.on = false;
  r.live.clear();
  r.key.clear();
  r.kind.clear();
  r.durable_data.clear();
  r.last_data.clear();
  r.seen_as.clear();
  r.durable_names.clear();
  r.ops.clear();
  r.roots.clear();
  r.root = -1;
  if (card.empty()) return;
  std::string given = fs::path(card).lexically_normal().string();
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  r.roots.push_back(given);
  std::error_code ec;
  const std::string canon = fs::canonical(given, ec).string();
  // The canonical form is added only when it differs, so Below matches either spelling of the
  // card.
  if (!ec && canon != given) r.roots.push_back(canon);
  struct stat st;
  if (::stat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  r.root = IdOf(r, st, false);
  TakeAsDurable(r, given, "", r.root);
  r.on = true;
}

void End() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Only stops recording; CrashStates still works from the record, since it checks root rather
  // than on.
  r.on = false;
}

bool Recording() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.on;
}

Before BeforeCall(const char* what, const char* path, const char* to) {
  Before b;
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.on || path == nullptr) return b;
  std::string rel, to_rel;
  const std::string w = what;
  // The call counts as on the card when either its path or its destination is below it.
  const bool on_card = Below(r, path, &rel) || (to != nullptr && Below(r, to, &to_rel));
  if (!on_card) return b;
  b.known = true;
  struct stat st;
  if (w == "open") {
    // Lets AfterCall tell an open that made a file from one that opened an existing file.
    b.existed = ::lstat(path, &st) == 0;
  } else if (w == "rename" || w == "renameat2" || w == "unlink" || w == "rmdir") {
    b.id = LstatId(r, path);
    if (w == "rename" || w == "renameat2") {
      b.victim = LstatId(r, to);
      // The destination's bytes are saved now because after the rename they can no longer be read
      // by its name.
      if (b.victim >= 0 && r.kind[b.victim] == 'f') r.last_data[b.victim] = ReadBytes(to);
    } else if (b.id >= 0 && r.kind[b.id] == 'f') {
      r.last_data[b.id] = ReadBytes(path);
    }
  }
  return b;
}

}  // namespace crash_record

void crash_record::AfterCall(const char* what, const char* path, const char* to, int flags, int fd,
                             const Before& before) {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.on) return;
  const std::string w = what;
  std::string rel, to_rel;
  if (w == "fsync") {
    // The descriptor's /proc link gives the file's current path, since fsync carries no path.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const std::string at = LinkTarget(proc);
    if (!Below(r, at, &rel)) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    const int id = IdOf(r, st, false);
    if (S_ISDIR(st.st_mode)) {
      // Folder fsync: its current names become durable and every recorded op in it is marked
      // durable.
      r.durable_names[id] = ListNames(r, at);
      for (Op& op : r.ops) {
        if (op.folder == id) op.durable = true;
      }
    } else if (S_ISREG(st.st_mode)) {
      r.durable_data[id] = ReadBytes(proc, true);
      r.seen_as[id] = rel;
    }
    return;
  }
  // Every call but fsync needs a BeforeCall that saw the card.
  if (!before.known) return;
  Below(r, path, &rel);
  const std::string parent = Parent(path);
  if (w == "open") {
    // O_CREAT on a file that already existed made nothing.
    if ((flags & O_CREAT) == 0 || before.existed) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    const int id = IdOf(r, st, true);
    r.seen_as[id] = rel;
    r.ops.push_back({'c', LstatId(r, parent), Name(path), "", id, "the creation of " + rel});
  } else if (w == "mkdir") {
    struct stat st;
    if (::lstat(path, &st) != 0) return;
    const int id = IdOf(r, st, true);
    r.seen_as[id] = rel;
    r.ops.push_back({'c', LstatId(r, parent), Name(path), "", id, "the making of " + rel});
  } else if (w == "unlink" || w == "rmdir") {
    if (before.id < 0) return;
    r.ops.push_back({'u', LstatId(r, parent), Name(path), "", before.id, "the removal of " + rel});
    Retire(r, before.id);
  } else {  // rename, renameat2
    if (before.id < 0 || to == nullptr) return;
    Below(r, to, &to_rel);
    const int from_folder = LstatId(r, parent);
    const int to_folder = LstatId(r, Parent(to));
    const std::string what_text = "the rename of " + rel + " to " + to_rel;
    // Within one folder a rename is one op, so losing it leaves the old name in place, never both
    // or neither.
    if (from_folder == to_folder) {
      r.ops.push_back({'r', from_folder, Name(path), Name(to), before.id, what_text});
    } else {
      // Across folders each half is durable with its own folder.
      r.ops.push_back({'u', from_folder, Name(path), "", before.id, what_text + " (its old name)"});
      r.ops.push_back({'c', to_folder, Name(to), "", before.id, what_text + " (its new name)"});
    }
    r.seen_as[before.id] = to_rel;
    // A rename onto the same object leaves it live; otherwise the overwritten destination stops
    // standing on the card.
    if (before.victim >= 0 && before.victim != before.id) Retire(r, before.victim);
  }
}

std::vector<CrashState> CrashStates() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<CrashState> states;
  if (r.root < 0 || r.roots.empty()) return states;

  // The card as it stands.
  std::map<int, std::map<std::string, int>> live_names;
  std::map<int, std::string> live_data;
  std::function<void(const std::string&, int, const std::string&)> look = [&](const std::string& folder, int id,
                                                                             const std::string& rel) {
    live_names[id] = ListNames(r, folder);
    for (const auto& [name, child] : live_names[id]) {
      const std::string path = folder + "/" + name;
      const std::string child_rel = rel.empty() ? name : rel + "/" + name;
      if (r.kind[child] == 'd') {
        // The count check keeps a folder reached twice from being walked again.
        if (!live_names.count(child)) look(path, child, child_rel);
      } else if (r.kind[child] == 'f') {
        live_data[child] = ReadBytes(path);
        r.seen_as[child] = child_rel;
      } else if (r.kind[child] == 'l') {
        live_data[child] = LinkTarget(path);
      }
    }
  };
  look(r.roots[0], r.root, "");
  // Bytes a file would hold if none were lost: its live bytes, else those it held when it lost its
  // name, else its durable bytes.
  const auto latest = [&](int id) {
    auto l = live_data.find(id);
    if (l != live_data.end()) return l->second;
    auto d = r.last_data.find(id);
    if (d != r.last_data.end()) return d->second;
    return DurableData(r, id);
  };

  // What may be lost: each change of names not durable, each name that
  // differs from the record (made outside the seam), each file's bytes not
  // durable.
  struct Unit {
    char type;  // 'o' an op, 'n' a name changed outside the seam, 'd' a file's data
    size_t op = 0;
    int folder = -1;
    std::string name;
    int id = -1;
    std::string what;
  };
  std::vector<Unit> units;
  for (size_t i = 0; i < r.ops.size(); ++i) {
    if (!r.ops[i].durable) units.push_back({'o', i, -1, "", -1, r.ops[i].what});
  }
  const auto no_op_lost = [](size_t) { return false; };
  // An 'n' unit is any name in a live folder whose number differs from the full replay, such as a
  // change made by a call that was not recorded.
  for (const auto& [folder, names] : live_names) {
    const std::map<std::string, int> replayed = NamesOf(r, folder, no_op_lost, nullptr);
    std::set<std::string> all;
    for (const auto& n : replayed) all.insert(n.first);
    for (const auto& n : names) all.insert(n.first);
    for (const std::string& name : all) {
      auto a = replayed.find(name);
      auto b = names.find(name);
      const int was = a == replayed.end() ? -1 : a->second;
      const int now = b == names.end() ? -1 : b->second;
      if (was != now) {
        units.push_back({'n', 0, folder, name, now, "the change of the name " + name + " made outside the file calls"});
      }
    }
  }
  for (const auto& [id, k] : r.kind) {
    if (k == 'f' && latest(id) != DurableData(r, id)) {
      units.push_back({'d', 0, -1, "", id, "the data of " + r.seen_as[id] + " since its last fsync"});
    }
  }

  std::set<std::string> seen;
  // Builds one state from a predicate over unit indexes; a lost 'n' unit falls back to the
  // replayed name, a kept one overrides it.
  const auto add_state = [&](const std::string& lost, const std::function<bool(size_t)>& unit_lost) {
    std::map<int, std::map<std::string, int>> unlogged;  // folder -> name -> id kept
    std::set<size_t> ops_lost;
    std::set<int> data_lost;
    for (size_t u = 0; u < units.size(); ++u) {
      const Unit& unit = units[u];
      const bool gone = unit_lost(u);
      if (unit.type == 'o' && gone) ops_lost.insert(unit.op);
      if (unit.type == 'd' && gone) data_lost.insert(unit.id);
      if (unit.type == 'n' && !gone) unlogged[unit.folder][unit.name] = unit.id;
    }
    CrashState state;
    state.lost = lost;
    std::set<int> visited;
    std::function<void(int, const std::string&)> lay = [&](int folder, const std::string& rel) {
      // The visited set stops a folder that appears under two names from being laid out twice.
      if (!visited.insert(folder).second) return;
      auto kept = unlogged.find(folder);
      const std::map<std::string, int> names =
          NamesOf(r, folder, [&](size_t i) { return ops_lost.count(i) > 0; },
                  kept == unlogged.end() ? nullptr : &kept->second);
      for (const auto& [name, id] : names) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        const char k = r.kind.at(id);
        if (k == 'd') {
          state.entries.push_back({path, 'd', ""});
          lay(id, path);
        } else if (k == 'f' || k == 'l') {
          // A file whose data unit is lost gets its durable bytes; '?' entries are left out.
          state.entries.push_back({path, k, data_lost.count(id) > 0 ? DurableData(r, id) : latest(id)});
        }
      }
    };
    lay(r.root, "");
    // Sorting by path gives each state one order, so equal states give equal keys.
    std::sort(state.entries.begin(), state.entries.end(),
              [](const CrashState::Entry& a, const CrashState::Entry& b) { return a.path < b.path; });
    std::string key;
    for (const CrashState::Entry& e : state.entries) {
      // The content length plus the NUL separators keep two different entry lists from giving the
      // same key; a duplicate state is dropped, and the first description wins.
      key += e.path + '\0' + e.kind + std::to_string(e.content.size()) + '\0' + e.content + '\0';
    }
    if (seen.insert(key).second) states.push_back(std::move(state));
  };
  // Order: nothing lost, each unit alone, then everything, so there are at most two more states
  // than units.
  add_state("nothing", [](size_t) { return false; });
  for (size_t u = 0; u < units.size(); ++u) {
    add_state(units[u].what, [u](size_t v) { return v == u; });
  }
  add_state("everything not durable", [](size_t) { return true; });
  return states;
}

bool LayCrashState(const CrashState& state, const std::string& folder) {
  std::error_code ec;
  // Errors while making or emptying the folder are ignored; only the writes below decide the
  // result.
  fs::create_directories(folder, ec);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code rm;
    fs::remove_all(entry.path(), rm);
  }
  bool ok = true;
  // Entries are sorted by path and a parent's path is a prefix of its children's, so each folder
  // is made before what it holds.
  for (const CrashState::Entry& e : state.entries) {
    const std::string path = folder + "/" + e.path;
    if (e.kind == 'd') {
      // A failure marks ok false but the remaining entries are still laid.
      ok = ::mkdir(path.c_str(), 0777) == 0 && ok;
    } else if (e.kind == 'l') {
      ok = ::symlink(e.content.c_str(), path.c_str()) == 0 && ok;
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        ok = false;
        continue;
      }
      size_t done = 0;
      while (done < e.content.size()) {
        const ssize_t n = ::write(fd, e.content.data() + done, e.content.size() - done);
        // A failed write stops this file, and the length check below turns ok false.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ok = done == e.content.size() && ok;
      ::close(fd);
    }
  }
  return ok;
}

}  // namespace fent
