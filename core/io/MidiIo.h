// The MIDI device layer: one MIDI thread that finds the Linux raw-MIDI
// device nodes (/dev/snd/midiC*, else /dev/midi0..3), merges what they send
// into one stream of messages for the audio engine, and sends what the audio
// thread queued for MIDI out to every open node, each message at the time
// the engine stamped it with. Between jobs the thread sleeps in one poll on
// the nodes, the MIDI-out queue's wake-up and its own stop signal, until the
// next message falls due (at most 250 ms).
//
// Threads:
// - Main thread: construction, Start (once, after the audio engine runs),
//   Stop (at shutdown, after the audio device closed), destruction.
// - Interface thread: stores true into `rescan` to ask for a new scan, reads
//   `port_count` (the status bar) or ReadStatus (the count and the text
//   together), calls StatusText.
// - MIDI thread (ThreadMain): alone touches `ports` and their parser state
//   while it runs; pushes kMidiMessage events into the engine's event queue
//   (a producer beside the interface, serialised by the queue's spin flag);
//   is the only consumer of the engine's MIDI-out queue.
// `stop`, `rescan` and `port_count` are atomics; `status` is guarded by
// `status_mutex`, and `port_count` is stored only under it too: a scan
// publishes its count and its text as one pair, so a reader of both never
// sees the count of one scan beside the text of another.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/io/MidiPort.h"

namespace fent {

class AudioEngine;

class MidiIo {
 public:
  static constexpr const char* kNoDevice = "NO MIDI DEVICE";

  MidiIo() = default;
  MidiIo(const MidiIo&) = delete;
  MidiIo& operator=(const MidiIo&) = delete;
  // Stops the thread first when Stop was not called.
  ~MidiIo();

  // Stores the engine and starts the MIDI thread; the first pass scans at
  // once. With `realtime` the thread asks for real-time scheduling, as the
  // audio threads do (one log line where the system refuses). A second call
  // while the thread runs does nothing.
  void Start(AudioEngine* engine, bool realtime = false);
  // Ends the thread (at once: it is woken) and closes every port; the
  // status text stays as it was.
  void Stop();
  // Closes every port's descriptor, releases the notes each port still
  // held, and forgets the ports.
  void ClosePorts();
  // A copy of the status text.
  std::string StatusText();
  // The open ports and the status text as one scan published them.
  struct PortStatus {
    int ports = 0;
    std::string text;
  };
  PortStatus ReadStatus();

  // MIDI thread. Public for tests, which drive a stopped MidiIo by hand.
  void ThreadMain();
  // Closes the ports and opens every node found, in listing order.
  void Scan();
  // One incoming byte of port `port`, read at steady time read_ns (0 =
  // unknown); a completed message goes to the engine with that time.
  void ParseByte(int port, uint8_t byte, int64_t read_ns = 0);
  // Writes every queued outgoing message due by now_ns (steady time) to every
  // open port, in queue order; returns the send time of the first one not yet
  // due, or kNothingDue. A message due more than a second ahead leaves at
  // once (a clock that jumped must not hold the output back). With no port
  // the messages are dropped whatever their time.
  static constexpr int64_t kNothingDue = INT64_MAX;
  int64_t DrainMidiOut(int64_t now_ns = kNothingDue);

  // Where the nodes are looked for: every entry of device_folder whose name
  // begins with "midiC"; only when there is none, legacy_prefix + 0..3.
  // Fixed before Start (tests point them at a folder of their own).
  std::string device_folder = "/dev/snd";
  std::string legacy_prefix = "/dev/midi";

  AudioEngine* engine = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> rescan{true};
  std::atomic<int> port_count{0};
  std::mutex status_mutex;
  std::string status = kNoDevice;
  std::vector<MidiPort> ports;
  // Passes the MIDI thread made (tests see it sleep while idle).
  std::atomic<uint64_t> passes{0};
  // Called on the MIDI thread after each outgoing message was written to the
  // ports (tools measure the output's timing apart from the kernel's device
  // path). Fixed before Start.
  struct SentMessage {
    uint8_t status;
    int64_t due_ns;    // the time it was stamped with
    int64_t begin_ns;  // the writing began
    int64_t end_ns;    // the writing ended
  };
  void (*sent_tap)(void* user, const SentMessage& sent) = nullptr;
  void* sent_tap_user = nullptr;

 private:
  // Sleeps until a port has input, output is due, the queue wakes it, Stop
  // wakes it or `wait_ns` passed.
  void Wait(int64_t wait_ns, bool wake_on_output);
  // Written by Stop to end the thread's sleep at once (an eventfd, or -1).
  int stop_fd_ = -1;
  bool realtime_ = false;
  void Send(const MidiMessage& message, int64_t read_ns);
  // Note offs for every note the port still holds.
  void ReleaseHeldNotes(MidiPort& port);
  // ClosePorts without publishing the count (a scan publishes its own).
  void CloseAll();
};

}  // namespace fent
