#include "core/io/MidiIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/engine/AudioEngine.h"
#include "core/engine/RealtimeThread.h"
#include "core/engine/SteadyClock.h"

namespace fent {
namespace {

constexpr int64_t kIdleRescanNs = 2000000000;  // look for a new device every 2 s
// With nothing to send or read the thread sleeps this long at most (a port's
// input, output falling due, the audio side's wake-up and Stop end the sleep
// sooner): a rescan asked for is seen within it, and a handheld's core is not
// woken for nothing.
constexpr int64_t kIdleWaitNs = 250000000;
// Output stamped further ahead than this leaves at once.
constexpr int64_t kMaxAheadNs = 1000000000;
constexpr int kReadBytes = 256;
// Reads per port and pass: far more than a MIDI cable delivers in a
// millisecond, and a node that never runs dry cannot hold the thread.
constexpr int kMaxReadsPerPass = 64;

int OpenNode(const std::string& path) {
  // O_NOCTTY: a node that is a terminal must not become ours.
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return fd;
}

}  // namespace

MidiIo::~MidiIo() {
  Stop();
  if (stop_fd_ >= 0) close(stop_fd_);
}

void MidiIo::Start(AudioEngine* engine_in, bool realtime) {
  if (thread.joinable()) return;
  engine = engine_in;
  realtime_ = realtime;
  if (stop_fd_ < 0) stop_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  stop.store(false);
  thread = std::thread([this] { ThreadMain(); });
}

void MidiIo::Stop() {
  stop.store(true);
  if (stop_fd_ >= 0) {
    const uint64_t one = 1;
    if (write(stop_fd_, &one, sizeof one) < 0) {}  // already signalled
  }
  if (thread.joinable()) thread.join();
  if (stop_fd_ >= 0) {
    uint64_t count;
    if (read(stop_fd_, &count, sizeof count) < 0) {}  // the next Start begins unsignalled
  }
  ClosePorts();
}

void MidiIo::ClosePorts() {
  CloseAll();
  std::lock_guard<std::mutex> lock(status_mutex);
  port_count.store(0);
}

void MidiIo::CloseAll() {
  for (MidiPort& port : ports) {
    if (port.fd >= 0) close(port.fd);
    ReleaseHeldNotes(port);
  }
  ports.clear();
}

std::string MidiIo::StatusText() {
  std::lock_guard<std::mutex> lock(status_mutex);
  return status;
}

MidiIo::PortStatus MidiIo::ReadStatus() {
  std::lock_guard<std::mutex> lock(status_mutex);
  return PortStatus{port_count.load(), status};
}

void MidiIo::ThreadMain() {
  // Output leaves at its own time, so this thread must get its core back at
  // once when a message falls due, as the audio threads do.
  if (realtime_ && !RequestRealtimeScheduling(pthread_self())) {
    std::printf("[fentrola] real-time scheduling not allowed: the MIDI thread runs at normal priority\n");
    std::fflush(stdout);
  }
  int64_t last_scan = SteadyClockNs();
  if (stop.load()) return;
  std::vector<pollfd> fds;
  uint8_t buffer[kReadBytes];
  while (true) {
    const int64_t now = SteadyClockNs();
    if (rescan.load() || (ports.empty() && now - last_scan > kIdleRescanNs)) {
      rescan.store(false);
      Scan();
      last_scan = now;
    }

    passes.fetch_add(1, std::memory_order_relaxed);
    // What is due leaves first; the next message's time bounds the sleep.
    const int64_t due = DrainMidiOut(SteadyClockNs());
    int64_t wait = kIdleWaitNs;
    if (ports.empty()) {
      // Nothing to read and nowhere to send: sleep until the next scan is
      // due, in steps short enough to see a rescan request.
      wait = std::clamp<int64_t>(last_scan + kIdleRescanNs - SteadyClockNs(), 1000000, kIdleWaitNs);
    }
    bool armed = false;
    if (due != kNothingDue) {
      wait = std::min<int64_t>(wait, std::max<int64_t>(due - SteadyClockNs(), 0));
    } else if (!ports.empty() && engine != nullptr) {
      // Nothing queued: the audio side wakes this thread with its next message.
      armed = engine->midi_out.ArmWake();
      if (!armed) wait = 0;
      if (engine->midi_out.wake_fd() < 0) wait = std::min<int64_t>(wait, 1000000);
    }

    const size_t port_fds = ports.size();
    fds.resize(port_fds);
    for (size_t i = 0; i < port_fds; ++i) fds[i] = pollfd{ports[i].fd, POLLIN, 0};
    if (stop_fd_ >= 0) fds.push_back(pollfd{stop_fd_, POLLIN, 0});
    if (armed && engine->midi_out.wake_fd() >= 0) {
      fds.push_back(pollfd{engine->midi_out.wake_fd(), POLLIN, 0});
    }
    const timespec timeout{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) {
      for (pollfd& p : fds) p.revents = 0;  // interrupted: nothing to read this pass
    }
    if (armed) engine->midi_out.DisarmWake();

    bool noted = false;
    for (size_t i = 0; i < port_fds; ++i) {
      const short events = fds[i].revents;
      if (events & (POLLERR | POLLHUP | POLLNVAL)) {
        noted = true;
        continue;
      }
      if (!(events & POLLIN)) continue;
      for (int reads = 0; reads < kMaxReadsPerPass; ++reads) {
        const ssize_t got = read(ports[i].fd, buffer, sizeof(buffer));
        if (got > 0) {
          // Stamped as read: the engine follows an incoming clock from
          // these times, not from when its next block starts.
          const int64_t read_ns = SteadyClockNs();
          for (ssize_t b = 0; b < got; ++b) ParseByte(static_cast<int>(i), buffer[b], read_ns);
          continue;
        }
        // End of file, or an error other than "no more data": the device
        // went away under us.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          noted = true;
        }
        break;
      }
    }

    if (noted) rescan.store(true);
    if (stop.load()) break;
  }
}

void MidiIo::Scan() {
  // The old count and text stand until the new pair replaces them at once.
  CloseAll();
  std::vector<std::string> candidates;
  if (DIR* dir = opendir(device_folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "midiC", 5) == 0) {
        candidates.push_back(device_folder + "/" + entry->d_name);
      }
    }
    closedir(dir);
  }
  if (candidates.empty()) {
    for (int n = 0; n < 4; ++n) {
      const std::string path = legacy_prefix + std::to_string(n);
      if (access(path.c_str(), F_OK) == 0) candidates.push_back(path);
    }
  }

  std::string text;
  for (const std::string& path : candidates) {
    const int fd = OpenNode(path);
    if (fd < 0) continue;
    MidiPort port;
    port.fd = fd;
    const size_t slash = path.rfind('/');
    port.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!text.empty()) text += ", ";
    text += port.name;
    ports.push_back(std::move(port));
  }
  std::lock_guard<std::mutex> lock(status_mutex);
  port_count.store(static_cast<int>(ports.size()));
  status = ports.empty() ? std::string(kNoDevice) : text;
}

void MidiIo::ParseByte(int port, uint8_t byte, int64_t read_ns) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return;
  MidiMessage message;
  MidiPort& from = ports[static_cast<size_t>(port)];
  if (!ParseMidiByte(from, byte, &message)) return;
  if (message.status < 0xF0) TrackHeldNotes(from, message);
  Send(message, read_ns);
}

void MidiIo::ReleaseHeldNotes(MidiPort& port) {
  // A closed port can send no note off of its own: whatever it still held is
  // let go here (a port that is opened again starts with a clean parser, so
  // a running-status note off would not reach the engine either).
  for (int channel = 0; channel < 16; ++channel) {
    for (int half = 0; half < 2; ++half) {
      for (int n = 0; n < 64; ++n) {
        if ((port.held[channel][half] >> n) & 1) {
          Send(MidiMessage{static_cast<uint8_t>(0x80 | channel),
                           static_cast<uint8_t>(half * 64 + n), 0},
               0);
        }
      }
      port.held[channel][half] = 0;
    }
  }
}

void MidiIo::Send(const MidiMessage& message, int64_t read_ns) {
  if (engine == nullptr) return;
  // A full queue drops the message.
  AudioEvent event{kMidiMessage, 0, message.status, message.data1, message.data2};
  event.time_ns = read_ns;
  engine->PushEvent(event);
}

int64_t MidiIo::DrainMidiOut(int64_t now_ns) {
  if (engine == nullptr) return kNothingDue;
  uint32_t entry;
  int64_t send_ns;
  while (engine->midi_out.Front(&entry, &send_ns)) {
    if (!ports.empty() && send_ns > now_ns && send_ns - now_ns <= kMaxAheadNs) return send_ns;
    engine->midi_out.Pop(&entry);
    uint8_t bytes[3];
    const int length = MidiOutBytes(entry, bytes);
    if (length == 0) continue;
    const int64_t begin_ns = sent_tap != nullptr ? SteadyClockNs() : 0;
    for (const MidiPort& port : ports) {
      // Errors and short writes are ignored: a port opened for reading only
      // fails here and is still offered every message.
      if (write(port.fd, bytes, static_cast<size_t>(length)) < 0) continue;
    }
    if (sent_tap != nullptr && !ports.empty()) {
      sent_tap(sent_tap_user, SentMessage{bytes[0], send_ns, begin_ns, SteadyClockNs()});
    }
  }
  return kNothingDue;
}

}  // namespace fent
