#include "core/io/MidiIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/engine/AudioEngine.h"
#include "core/engine/SteadyClock.h"

namespace fent {
namespace {

constexpr int64_t kIdleRescanNs = 2000000000;  // look for a new device every 2 s
// With no port the thread sleeps this long at most: a rescan asked for or a
// stop is seen within it, and a handheld's core is not woken for nothing.
constexpr int64_t kIdleWaitNs = 100000000;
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

MidiIo::~MidiIo() { Stop(); }

void MidiIo::Start(AudioEngine* engine_in) {
  if (thread.joinable()) return;
  engine = engine_in;
  stop.store(false);
  thread = std::thread([this] { ThreadMain(); });
}

void MidiIo::Stop() {
  stop.store(true);
  if (thread.joinable()) thread.join();
  ClosePorts();
}

void MidiIo::ClosePorts() {
  for (MidiPort& port : ports) {
    if (port.fd >= 0) close(port.fd);
    ReleaseHeldNotes(port);
  }
  ports.clear();
  port_count.store(0);
}

std::string MidiIo::StatusText() {
  std::lock_guard<std::mutex> lock(status_mutex);
  return status;
}

void MidiIo::ThreadMain() {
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
    bool noted = false;
    if (ports.empty()) {
      // Nothing to read and nowhere to send: sleep until the next scan is
      // due, in steps short enough to see a rescan request or a stop.
      int64_t wait = last_scan + kIdleRescanNs - SteadyClockNs();
      if (wait > kIdleWaitNs) wait = kIdleWaitNs;
      if (wait < 1000000) wait = 1000000;
      std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    } else {
      fds.resize(ports.size());
      for (size_t i = 0; i < ports.size(); ++i) fds[i] = pollfd{ports[i].fd, POLLIN, 0};
      if (poll(fds.data(), fds.size(), 1) < 0) {
        for (pollfd& p : fds) p.revents = 0;  // interrupted: nothing to read this pass
      }
      for (size_t i = 0; i < ports.size(); ++i) {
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
    }

    DrainMidiOut();
    if (noted) rescan.store(true);
    if (stop.load()) break;
  }
}

void MidiIo::Scan() {
  ClosePorts();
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
  port_count.store(static_cast<int>(ports.size()));
  std::lock_guard<std::mutex> lock(status_mutex);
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

void MidiIo::DrainMidiOut() {
  if (engine == nullptr) return;
  uint32_t entry;
  while (engine->midi_out.Pop(&entry)) {
    uint8_t bytes[3];
    const int length = MidiOutBytes(entry, bytes);
    if (length == 0) continue;
    for (const MidiPort& port : ports) {
      // Errors and short writes are ignored: a port opened for reading only
      // fails here and is still offered every message.
      if (write(port.fd, bytes, static_cast<size_t>(length)) < 0) continue;
    }
  }
}

}  // namespace fent
