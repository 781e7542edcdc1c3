// Measures MIDI clock out as a device on the cable would see it: the rack
// (audio engine and the MIDI device layer, no display) plays at 120 BPM with
// clock out on and a step pattern sending notes, a stand-in audio device
// pulls BUFFER frames per callback on its own steady period, and the MIDI
// node is a pseudo-terminal whose other end this program reads, stamping
// every clock byte as it arrives. Prints the intervals between clocks: mean,
// standard deviation, 99th percentile and extremes of their distance from
// 20.83 ms, and how many were off by half a buffer or more.
//
//   fent_midi_clock_probe [SECONDS=20] [LOAD_THREADS=0] [BUFFER=512] [pty|idle]
//
// With "idle" the transport stays stopped, the port open: the probe prints
// how many times a second the MIDI thread woke.
//
// With "pty" no rack plays: a real-time thread writes the clock bytes into
// the node at their exact times, which measures the pseudo-terminal alone
// (the floor under any figure of the rack).
//
// LOAD_THREADS busy threads at normal priority run meanwhile, as other
// programs would load the machine. A witness thread at the audio threads'
// real-time priority wakes every millisecond meanwhile: where even it woke
// more than 20 ms late the machine itself stood still (a virtual machine's
// host holding every core), and the figures are given again without the
// intervals that span such a stall.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/engine/RealtimeThread.h"
#include "core/engine/SteadyClock.h"
#include "core/io/MidiIo.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"

namespace {

constexpr double kBpm = 120.0;

struct Pty {
  int master = -1;
  int slave = -1;
  std::string slave_name;
  bool Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    if (name == nullptr) return false;
    slave_name = name;
    // Held open in raw mode, so the MIDI layer's own open finds it raw.
    slave = open(name, O_RDWR | O_NOCTTY);
    termios raw;
    if (slave < 0 || tcgetattr(slave, &raw) != 0) return false;
    cfmakeraw(&raw);
    return tcsetattr(slave, TCSANOW, &raw) == 0;
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

struct Stall {
  int64_t from;
  int64_t to;
};

// Prints the intervals between clocks stamped at `stamps`; the first second
// settles (transport start, the clock's place). Intervals overlapping one of
// `stalls` are left out. False with too few clocks.
bool Report(const char* where, const std::vector<int64_t>& clocks, int buffer,
            const std::vector<Stall>& stalls = {}) {
  const double expected = 60e3 / (kBpm * 24.0);
  const double buffer_ms = buffer * 1e3 / 48000.0;
  std::vector<double> deviation;
  std::vector<double> intervals;
  double sum = 0.0, sum2 = 0.0;
  int off_by_buffer = 0;
  const int64_t settle = clocks.empty() ? 0 : clocks.front() + 1000000000;
  for (size_t i = 1; i < clocks.size(); ++i) {
    if (clocks[i - 1] < settle) continue;
    bool stalled = false;
    for (const Stall& st : stalls) stalled |= st.from < clocks[i] && st.to > clocks[i - 1];
    if (stalled) continue;
    const double ms = static_cast<double>(clocks[i] - clocks[i - 1]) * 1e-6;
    sum += ms;
    sum2 += ms * ms;
    deviation.push_back(std::fabs(ms - expected));
    intervals.push_back(ms);
    if (std::fabs(ms - expected) >= 0.5 * buffer_ms) ++off_by_buffer;
  }
  const double n = static_cast<double>(deviation.size());
  if (n < 2) {
    std::fprintf(stderr, "%s: too few clocks (%zu)\n", where, clocks.size());
    return false;
  }
  const double mean = sum / n;
  const double sd = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
  std::printf(
      "%s%s: %d intervals, mean %.3f ms (expected %.3f), sd %.3f ms, min %.3f, p99 %.3f, max %.3f ms; "
      "|deviation| p50 %.3f p99 %.3f max %.3f ms; off by half a buffer or more: %d\n",
      where, stalls.empty() ? "" : " (without the stalls)", static_cast<int>(n), mean, expected, sd,
      *std::min_element(intervals.begin(), intervals.end()), Percentile(intervals, 0.99),
      *std::max_element(intervals.begin(), intervals.end()), Percentile(deviation, 0.5),
      Percentile(deviation, 0.99), *std::max_element(deviation.begin(), deviation.end()),
      off_by_buffer);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int load_threads = argc > 2 ? std::atoi(argv[2]) : 0;
  const int buffer = argc > 3 ? std::max(16, std::atoi(argv[3])) : 512;
  const bool pty_only = argc > 4 && std::string(argv[4]) == "pty";
  const bool idle = argc > 4 && std::string(argv[4]) == "idle";

  Pty pty;
  if (!pty.Open()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  std::string folder = "/tmp/fent_clock_probe_XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 1;
  if (symlink(pty.slave_name.c_str(), (folder + "/midiC0D0").c_str()) != 0) return 1;

  std::atomic<bool> running{true};
  std::vector<fent::MidiIo::SentMessage> written;  // clock bytes as the MIDI thread wrote them
  int64_t callback_max_ns = 0;  // the longest device callback
  int slow_callbacks = 0;       // callbacks that took over 10 ms
  int64_t callback_late_max_ns = 0;  // the latest a callback began
  std::unique_ptr<fent::ProjectState> project;
  std::unique_ptr<fent::Settings> settings;
  std::unique_ptr<fent::AudioEngine> engine;
  fent::MidiIo midi;
  std::thread device;
  const unsigned cores = std::thread::hardware_concurrency();
  if (pty_only) {
    device = std::thread([&] {
      fent::RequestRealtimeScheduling(pthread_self());
      const auto period = std::chrono::nanoseconds(static_cast<int64_t>(60e9 / (kBpm * 24.0)));
      auto next = std::chrono::steady_clock::now();
      const uint8_t clock = 0xF8;
      while (running.load()) {
        next += period;
        std::this_thread::sleep_until(next);
        if (write(pty.slave, &clock, 1) < 0) break;
      }
    });
  } else {
    project = std::make_unique<fent::ProjectState>();
    settings = std::make_unique<fent::Settings>();
    engine = std::make_unique<fent::AudioEngine>(*project, *settings, nullptr);
    engine->Start(cores < 2 ? 0 : static_cast<int>(std::min(cores - 1, 3u)), /*realtime=*/true);
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      fent::ResetProject(*project, *engine);
    }
    settings->midi_clock_out = 1;
    settings->midi_clock_in = 0;
    project->bpm = static_cast<float>(kBpm);
    // Sixteenths on voice 0: notes go out beside the clock, the voice sounds.
    fent::Track& track = project->track[0][0];
    track.length = 16;
    track.rate = 2;
    for (int i = 0; i < 16; ++i) {
      track.steps[i].on = 1;
      track.steps[i].note = static_cast<uint8_t>(48 + (i * 5) % 24);
      track.steps[i].velocity = 100;
      track.steps[i].probability = 100;
      track.steps[i].ratchet = 1;
      track.steps[i].length = 2;
    }

    // The stand-in device: a callback every BUFFER frames on its own clock.
    device = std::thread([&] {
      std::vector<float> out(2 * static_cast<size_t>(buffer));
      const auto period = std::chrono::nanoseconds(static_cast<int64_t>(buffer * 1e9 / 48000.0));
      fent::RequestRealtimeScheduling(pthread_self());
      auto next = std::chrono::steady_clock::now();
      while (running.load()) {
        const int64_t begin = fent::SteadyClockNs();
        const int64_t late = begin - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         next.time_since_epoch()).count();
        callback_late_max_ns = std::max(callback_late_max_ns, late);
        engine->Process(out.data(), buffer);
        const int64_t took = fent::SteadyClockNs() - begin;
        callback_max_ns = std::max(callback_max_ns, took);
        if (took > 10000000) ++slow_callbacks;
        next += period;
        std::this_thread::sleep_until(next);
      }
    });

    written.reserve(static_cast<size_t>(seconds * 60.0) + 64);
    midi.sent_tap = [](void* user, const fent::MidiIo::SentMessage& sent) {
      if (sent.status == 0xF8) static_cast<std::vector<fent::MidiIo::SentMessage>*>(user)->push_back(sent);
    };
    midi.sent_tap_user = &written;
    midi.device_folder = folder;
    midi.legacy_prefix = folder + "/none";
    midi.Start(engine.get(), /*realtime=*/true);
    for (int i = 0; i < 300 && midi.port_count.load() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (midi.port_count.load() == 0) {
      std::fprintf(stderr, "the MIDI layer did not open the node\n");
      return 1;
    }
  }

  std::vector<std::thread> load;
  for (int i = 0; i < load_threads; ++i) {
    load.emplace_back([&running] {
      volatile uint64_t x = 0;
      while (running.load(std::memory_order_relaxed)) x = x + 1;
    });
  }

  std::vector<Stall> stalls;
  int64_t witness_late_max = 0;
  std::thread witness([&] {
    fent::RequestRealtimeScheduling(pthread_self());
    int64_t due = fent::SteadyClockNs();
    while (running.load()) {
      due += 1000000;
      const timespec ts{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
      const int64_t now = fent::SteadyClockNs();
      witness_late_max = std::max(witness_late_max, now - due);
      if (now - due > 20000000 && stalls.size() < 10000) stalls.push_back(Stall{due, now});
      if (now > due) due = now;
    }
  });

  // The device on the cable: stamps every clock byte as it arrives.
  std::vector<int64_t> clocks;
  clocks.reserve(static_cast<size_t>(seconds * 60.0) + 64);
  std::thread reader([&] {
    fent::RequestRealtimeScheduling(pthread_self());
    uint8_t bytes[256];
    while (running.load()) {
      pollfd p{pty.master, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int64_t now = fent::SteadyClockNs();
      const ssize_t n = read(pty.master, bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == 0xF8) clocks.push_back(now);
      }
    }
  });

  if (engine && !idle) engine->PushEvent(fent::AudioEvent{fent::kPlay, 0, 0, 0, 0});
  const uint64_t passes_before = midi.passes.load();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.0));
  if (idle) {
    std::printf("stopped, port open: the MIDI thread woke %.1f times a second\n",
                static_cast<double>(midi.passes.load() - passes_before) / (seconds + 1.0));
  }
  running.store(false);
  reader.join();
  witness.join();
  for (std::thread& t : load) t.join();
  device.join();
  midi.Stop();
  close(pty.slave);
  close(pty.master);
  std::filesystem::remove_all(folder);

  double load1 = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load1) != 1) load1 = 0.0;
    std::fclose(f);
  }
  std::printf("%sbuffer %d frames, %d load threads on %u hardware threads, load average %.1f\n",
              pty_only ? "pseudo-terminal alone, " : "", buffer, load_threads, cores, load1);
  std::printf("the machine stood still (a real-time thread woke over 20 ms late) %zu times; "
              "its latest wake-up was %.3f ms late\n",
              stalls.size(), static_cast<double>(witness_late_max) * 1e-6);
  if (!pty_only) {
    std::printf("device callbacks: the longest took %.3f ms, %d took over 10 ms, the latest began %.3f ms late\n",
                static_cast<double>(callback_max_ns) * 1e-6, slow_callbacks,
                static_cast<double>(callback_late_max_ns) * 1e-6);
  }
  if (idle) return 0;
  bool ok = true;
  if (!pty_only) {
    std::vector<int64_t> begun;
    std::vector<double> late, writing;
    for (const fent::MidiIo::SentMessage& m : written) {
      begun.push_back(m.begin_ns);
      late.push_back(static_cast<double>(m.begin_ns - m.due_ns) * 1e-6);
      writing.push_back(static_cast<double>(m.end_ns - m.begin_ns) * 1e-6);
    }
    ok &= Report("written by the MIDI thread", begun, buffer);
    if (!stalls.empty()) ok &= Report("written by the MIDI thread", begun, buffer, stalls);
    if (!late.empty()) {
      std::printf("writing began after the stamped time by: p50 %.3f p99 %.3f max %.3f ms (min %.3f); "
                  "a write took p99 %.3f max %.3f ms\n",
                  Percentile(late, 0.5), Percentile(late, 0.99),
                  *std::max_element(late.begin(), late.end()), *std::min_element(late.begin(), late.end()),
                  Percentile(writing, 0.99), *std::max_element(writing.begin(), writing.end()));
    }
  }
  ok &= Report("read at the node's other end", clocks, buffer);
  if (!stalls.empty()) ok &= Report("read at the node's other end", clocks, buffer, stalls);
  return ok ? 0 : 1;
}
