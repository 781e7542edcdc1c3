// The MIDI thread against device nodes of our own: named pipes for the scan,
// and a pseudo-terminal standing in for a raw-MIDI node (the test holds the
// other end) for input, output and a device that goes away.
#include "core/io/MidiIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/EngineTestRig.h"
#include "tests/support/HandOff.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

class MidiIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/fent_midi_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/snd").c_str(), 0700), 0);
    midi_.device_folder = dir_ + "/snd";
    midi_.legacy_prefix = dir_ + "/midi";
  }
  void TearDown() override {
    midi_.Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }
  // An open port whose output the test reads from fds[0] (the port owns and
  // closes fds[1]).
  bool AddPipePort(int fds[2]) {
    if (pipe2(fds, O_NONBLOCK) != 0) return false;
    MidiPort port;
    port.fd = fds[1];
    midi_.ports.push_back(port);
    return true;
  }

  std::string dir_;
  MidiIo midi_;
};

TEST_F(MidiIoTest, StartsWithNoDeviceAndARescanAsked) {
  MidiIo fresh;
  EXPECT_EQ(fresh.StatusText(), "NO MIDI DEVICE");
  EXPECT_EQ(fresh.port_count.load(), 0);
  EXPECT_TRUE(fresh.rescan.load());
  EXPECT_FALSE(fresh.stop.load());
  EXPECT_EQ(fresh.engine, nullptr);
  EXPECT_FALSE(fresh.thread.joinable());
  EXPECT_TRUE(fresh.ports.empty());
}

TEST_F(MidiIoTest, RunsAndStopsCleanlyWithNoDevice) {
  testing::EngineTestRig rig;
  midi_.Start(rig.engine.get());
  EXPECT_TRUE(testing::WaitForHandOff("the first scan", [&] { return !midi_.rescan.load(); }));
  // With no port the queued output is consumed and dropped.
  rig.engine->midi_out.Push(MidiOutQueue::Pack(1, 0xF8));
  EXPECT_TRUE(testing::WaitForHandOff("the MIDI thread to drop the queued output", [&] {
    uint32_t m;
    return !rig.engine->midi_out.Pop(&m);
  }));
  EXPECT_EQ(midi_.StatusText(), "NO MIDI DEVICE");
  EXPECT_EQ(midi_.port_count.load(), 0);
  midi_.Stop();
  EXPECT_FALSE(midi_.thread.joinable());
  EXPECT_EQ(midi_.StatusText(), "NO MIDI DEVICE");
}

TEST_F(MidiIoTest, WithNoDeviceTheThreadSleepsBetweenScans) {
  midi_.Start(nullptr);
  ASSERT_TRUE(testing::WaitForHandOff("the first scan", [&] { return !midi_.rescan.load(); }));
  const uint64_t before = midi_.passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Waking every millisecond would make some 300 passes here.
  EXPECT_LT(midi_.passes.load() - before, 30u);
  // A rescan asked for is still seen promptly.
  Fifo(dir_ + "/snd/midiC3D0");
  midi_.rescan.store(true);
  EXPECT_TRUE(testing::WaitForHandOff("the new port to be found", [&] { return midi_.port_count.load() == 1; }));
}

// Notes a port holds when it closes are released; notes it let go of, by a
// note off, a note on at velocity 0 or all-notes-off, are not sent again.
TEST_F(MidiIoTest, ClosingAPortReleasesTheNotesItHeld) {
  testing::EngineTestRig rig;
  for (int v = 0; v < 3; ++v) {
    rig.Put(v, "probe");
    rig.settings.midi_in_ch[v] = v + 1;
  }
  Fifo(dir_ + "/snd/midiC1D0");
  midi_.engine = rig.engine.get();
  midi_.Scan();
  ASSERT_EQ(midi_.port_count.load(), 1);
  const std::vector<uint8_t> bytes = {
      0x90, 60, 100, 64, 100, 60, 0,  // channel 1: 60 and 64 on, 60 off by running status
      0x91, 70, 90,  0x81, 70, 0,     // channel 2: on, then off
      0x92, 72, 90,  0xB2, 123, 0,    // channel 3: on, then all notes off
  };
  for (uint8_t b : bytes) midi_.ParseByte(0, b);
  rig.Render();
  ASSERT_EQ(rig.engine->voices[0].held_count, 1);
  ASSERT_FALSE(rig.engine->voices[1].gate);
  const int offs[3] = {rig.Probe(0).note_offs, rig.Probe(1).note_offs, rig.Probe(2).note_offs};
  midi_.ClosePorts();
  rig.Render();
  EXPECT_EQ(rig.engine->voices[0].held_count, 0);
  EXPECT_FALSE(rig.engine->voices[0].gate);
  EXPECT_EQ(rig.Probe(0).note_offs, offs[0] + 1);
  EXPECT_EQ(rig.Probe(1).note_offs, offs[1]);
  EXPECT_EQ(rig.Probe(2).note_offs, offs[2]);
}

TEST_F(MidiIoTest, ScanOpensSoundFolderNodesAndSkipsTheOldNamesThen) {
  Fifo(dir_ + "/snd/midiC1D0");
  Fifo(dir_ + "/snd/midiC2D0");
  Fifo(dir_ + "/snd/pcmC0D0p");  // not a MIDI node
  Fifo(dir_ + "/midi0");
  midi_.Scan();
  EXPECT_EQ(midi_.port_count.load(), 2);
  const std::string status = midi_.StatusText();
  EXPECT_TRUE(status == "midiC1D0, midiC2D0" || status == "midiC2D0, midiC1D0") << status;
  midi_.ClosePorts();
  EXPECT_EQ(midi_.port_count.load(), 0);
  EXPECT_TRUE(midi_.ports.empty());
}

TEST_F(MidiIoTest, ScanFallsBackToTheOldNodeNames) {
  Fifo(dir_ + "/midi0");
  Fifo(dir_ + "/midi2");
  Fifo(dir_ + "/midi4");  // only 0..3 are looked for
  midi_.Scan();
  EXPECT_EQ(midi_.port_count.load(), 2);
  EXPECT_EQ(midi_.StatusText(), "midi0, midi2");

  // Nodes gone: the next scan finds nothing and says so.
  fs::remove(dir_ + "/midi0");
  fs::remove(dir_ + "/midi2");
  midi_.Scan();
  EXPECT_EQ(midi_.port_count.load(), 0);
  EXPECT_EQ(midi_.StatusText(), "NO MIDI DEVICE");
}

TEST_F(MidiIoTest, ParseByteIgnoresAPortThatIsNotOpen) {
  testing::EngineTestRig rig;
  midi_.engine = rig.engine.get();
  midi_.ParseByte(0, 0xF8);
  midi_.ParseByte(-1, 0xF8);
  rig.Render();
  EXPECT_EQ(rig.engine->midi_lamp.load(), 0);
}


// What the MIDI thread is handed: each message leaves when its time comes, in
// queue order; one stamped absurdly far ahead leaves at once; with no port
// everything is dropped whatever its time.
TEST_F(MidiIoTest, OutputLeavesAtItsOwnTimeInQueueOrder) {
  testing::EngineTestRig rig;
  midi_.engine = rig.engine.get();
  int pipe_fds[2];
  ASSERT_TRUE(AddPipePort(pipe_fds));
  auto sent = [&] {
    std::vector<uint8_t> bytes(64);
    const ssize_t n = read(pipe_fds[0], bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  };
  MidiOutQueue& q = rig.engine->midi_out;
  q.Push(MidiOutQueue::Pack(3, 0x90, 60, 100), 1000);
  q.Push(MidiOutQueue::Pack(1, 0xF8), 2000);
  q.Push(MidiOutQueue::Pack(1, 0xFC), 5000 + 2000000000);  // a clock that jumped
  q.Push(MidiOutQueue::Pack(1, 0xF8), 9000);
  EXPECT_EQ(midi_.DrainMidiOut(999), 1000);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(midi_.DrainMidiOut(1000), 2000);
  EXPECT_EQ(sent(), (std::vector<uint8_t>{0x90, 60, 100}));
  EXPECT_EQ(midi_.DrainMidiOut(5000), 9000);
  EXPECT_EQ(sent(), (std::vector<uint8_t>{0xF8, 0xFC}));
  EXPECT_EQ(midi_.DrainMidiOut(9000), MidiIo::kNothingDue);
  EXPECT_EQ(sent(), (std::vector<uint8_t>{0xF8}));

  midi_.ClosePorts();
  q.Push(MidiOutQueue::Pack(1, 0xF8), 1000000);
  EXPECT_EQ(midi_.DrainMidiOut(0), MidiIo::kNothingDue);
  uint32_t m;
  EXPECT_FALSE(q.Pop(&m));
  close(pipe_fds[0]);
}

int64_t g_midi_device_now = 0;
int64_t MidiDeviceNow() { return g_midi_device_now; }

// As the program runs: a device pulls 512 frames per callback, the engine
// stamps its clock and start a buffer (plus its margin) ahead, and the MIDI
// thread looks every quarter millisecond. Every message leaves at its stamp,
// never when the callback that queued it ran.
TEST_F(MidiIoTest, MessagesStampedABufferAheadLeaveAtTheirStampNotBefore) {
  testing::EngineTestRig rig;
  rig.settings.midi_clock_out = 1;
  rig.engine->UseClock(&MidiDeviceNow);
  midi_.engine = rig.engine.get();
  int pipe_fds[2];
  ASSERT_TRUE(AddPipePort(pipe_fds));
  struct Sent {
    int64_t due_ns;
    int64_t left_ns;
  };
  struct Log {
    int64_t now_ns = 0;
    std::vector<Sent> sent;
  } log;
  midi_.sent_tap_user = &log;
  midi_.sent_tap = [](void* user, const MidiIo::SentMessage& m) {
    Log& l = *static_cast<Log*>(user);
    l.sent.push_back(Sent{m.due_ns, l.now_ns});
  };
  // When each message was queued, in queue order (the queue is handed back
  // as it was: this thread is its producer as well).
  std::vector<int64_t> queued_ns;
  MidiOutQueue& q = rig.engine->midi_out;

  constexpr int64_t kStart = 5000000000;
  constexpr int64_t kLook = 250000;
  constexpr double kCallbackNs = 512.0 * 1e9 / kSampleRate;
  std::vector<float> out(2 * 512);
  rig.Push(kPlay);
  int callbacks = 0;
  for (int64_t t = kStart; t < kStart + 300000000; t += kLook) {
    if (t >= kStart + static_cast<int64_t>(callbacks * kCallbackNs)) {
      g_midi_device_now = t;
      rig.engine->Process(out.data(), 512);
      ++callbacks;
      std::vector<std::pair<uint32_t, int64_t>> queued;
      uint32_t m;
      int64_t send_ns;
      while (q.Pop(&m, &send_ns)) queued.emplace_back(m, send_ns);
      for (const auto& [entry, at] : queued) {
        q.Push(entry, at);
        queued_ns.push_back(t);
      }
    }
    log.now_ns = t;
    midi_.DrainMidiOut(t);
    uint8_t drained[256];
    while (read(pipe_fds[0], drained, sizeof drained) > 0) {}
  }
  ASSERT_GE(log.sent.size(), 12u);  // start and some 14 clocks
  ASSERT_LE(log.sent.size(), queued_ns.size());
  for (size_t i = 0; i < log.sent.size(); ++i) {
    const Sent& s = log.sent[i];
    // A buffer and the 2 ms margin ahead of the callback that queued it.
    EXPECT_GE(s.due_ns - queued_ns[i], static_cast<int64_t>(kCallbackNs) + 2000000 - kLook) << "message " << i;
    EXPECT_GE(s.left_ns, s.due_ns) << "message " << i << " left early";
    EXPECT_LT(s.left_ns, s.due_ns + kLook) << "message " << i << " held too long";
  }
  midi_.ClosePorts();
  close(pipe_fds[0]);
}

// A pseudo-terminal in raw mode: what the test writes to the master end the
// MIDI thread reads from the node, and the other way round.
class FakeDevice {
 public:
  explicit FakeDevice(const std::string& link) : link_(link) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* slave_name = ptsname(master_);
    if (slave_name == nullptr) return;
    slave_ = open(slave_name, O_RDWR | O_NOCTTY);
    termios raw;
    if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) return;
    cfmakeraw(&raw);
    if (tcsetattr(slave_, TCSANOW, &raw) != 0) return;
    ok_ = symlink(slave_name, link_.c_str()) == 0;
  }
  ~FakeDevice() { Unplug(); }
  bool ok() const { return ok_; }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `count` bytes came (or the hand-off guard ran out).
  std::vector<uint8_t> Receive(size_t count) {
    std::vector<uint8_t> got;
    EXPECT_TRUE(testing::WaitForHandOff(std::to_string(count) + " bytes from the device", [&] {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
        uint8_t buffer[64];
        const ssize_t n = read(master_, buffer, sizeof(buffer));
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
      }
      return got.size() >= count;
    }));
    return got;
  }
  // The node disappears and the open descriptor hangs up, as on unplugging.
  void Unplug() {
    unlink(link_.c_str());
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    slave_ = master_ = -1;
  }

 private:
  std::string link_;
  int master_ = -1;
  int slave_ = -1;
  bool ok_ = false;
};

TEST_F(MidiIoTest, ADeviceSendsNotesReceivesOutputAndIsDroppedWhenUnplugged) {
  testing::EngineTestRig rig;
  rig.Put(0, "probe");
  rig.settings.midi_in_ch[0] = 1;
  FakeDevice device(dir_ + "/snd/midiC1D0");
  ASSERT_TRUE(device.ok());
  midi_.Start(rig.engine.get());
  MidiIo::PortStatus seen;
  ASSERT_TRUE(testing::WaitForHandOff("one port in the status", [&] {
    seen = midi_.ReadStatus();
    return seen.ports == 1;
  }));
  EXPECT_EQ(seen.text, "midiC1D0");

  // In: garbage first, a note split by a clock byte, then the same note again
  // by running status.
  device.Send({0x45, 0xF0, 0x01, 0x02, 0xF7, 0x90, 0x3C, 0xF8, 0x64});
  device.Send({0x3E, 0x50});
  ASSERT_TRUE(testing::WaitForHandOff("two notes from the device to play", [&] { return rig.Probe(0).note_ons >= 2; }, [&] { rig.Render(); }));
  EXPECT_EQ(rig.Probe(0).last_note, 0x3E);

  // Out: what the audio thread queued reaches the device.
  rig.engine->midi_out.Push(MidiOutQueue::Pack(3, 0x91, 0x3D, 0x50));
  rig.engine->midi_out.Push(MidiOutQueue::Pack(1, 0xFA));
  EXPECT_EQ(device.Receive(4), (std::vector<uint8_t>{0x91, 0x3D, 0x50, 0xFA}));

  // Unplugged with both notes still held: the voice lets go of them.
  ASSERT_EQ(rig.engine->voices[0].held_count, 2);
  const int offs = rig.Probe(0).note_offs;
  device.Unplug();
  EXPECT_TRUE(testing::WaitForHandOff("no port in the status", [&] {
    seen = midi_.ReadStatus();
    return seen.ports == 0;
  }));
  EXPECT_TRUE(testing::WaitForHandOff("the held notes to be released", [&] { return rig.Probe(0).note_offs > offs; }, [&] { rig.Render(); }));
  EXPECT_EQ(rig.engine->voices[0].held_count, 0);
  EXPECT_FALSE(rig.engine->voices[0].gate);
  EXPECT_TRUE(testing::WaitForHandOff("the status NO MIDI DEVICE", [&] { return midi_.ReadStatus().text == "NO MIDI DEVICE"; }));

  midi_.Stop();
  EXPECT_FALSE(midi_.thread.joinable());
}


// A stopped rack with a port open: the MIDI thread sleeps until there is
// something to read or send, and output queued meanwhile still leaves at once.
TEST_F(MidiIoTest, WithAPortOpenAndNothingToDoTheThreadSleeps) {
  testing::EngineTestRig rig;
  FakeDevice device(dir_ + "/snd/midiC1D0");
  ASSERT_TRUE(device.ok());
  midi_.Start(rig.engine.get());
  ASSERT_TRUE(testing::WaitForHandOff("the port to be found", [&] { return midi_.port_count.load() == 1; }));
  const uint64_t before = midi_.passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Waking every millisecond would make some 600 passes here.
  EXPECT_LT(midi_.passes.load() - before, 8u);
  rig.engine->midi_out.Push(MidiOutQueue::Pack(1, 0xFA));
  EXPECT_EQ(device.Receive(1), (std::vector<uint8_t>{0xFA}));
  device.Send({0x90, 0x3C, 0x64});
  EXPECT_TRUE(testing::WaitForHandOff("three more passes", [&] { return midi_.passes.load() - before >= 3; }));
  midi_.Stop();  // before the engine goes
}

TEST_F(MidiIoTest, ADeviceFoundWhenARescanIsAsked) {
  midi_.Start(nullptr);
  ASSERT_TRUE(testing::WaitForHandOff("the first scan", [&] { return !midi_.rescan.load(); }));
  Fifo(dir_ + "/snd/midiC3D0");
  midi_.rescan.store(true);
  MidiIo::PortStatus seen;
  EXPECT_TRUE(testing::WaitForHandOff("one port in the status", [&] {
    seen = midi_.ReadStatus();
    return seen.ports == 1;
  }));
  EXPECT_EQ(seen.text, "midiC3D0");
  EXPECT_EQ(midi_.StatusText(), "midiC3D0");
}

// The system page shows the count and the text together: read while the
// MIDI thread rescans again and again as a device comes and goes, the pair
// is always one scan's, never a count of one port beside "NO MIDI DEVICE"
// or none beside a port's name.
TEST_F(MidiIoTest, ThePortCountAndTheStatusTextAreReadAsOnePair) {
  const std::string node = dir_ + "/snd/midiC3D0";
  std::atomic<bool> done{false};
  std::thread scans([&] {  // stands in for the MIDI thread
    for (int k = 0; k < 2000; ++k) {
      if (k % 2 == 0) {
        Fifo(node);
      } else {
        unlink(node.c_str());
      }
      midi_.Scan();
    }
    done.store(true);
  });
  int reads = 0;
  int torn = 0;
  std::string example;
  const auto guard = std::chrono::steady_clock::now() + testing::kHandOffGuard;
  for (bool last = false; !last; ++reads) {
    last = done.load();
    if (!last && std::chrono::steady_clock::now() >= guard) {
      ADD_FAILURE() << "waited " << testing::kHandOffGuard.count() << " s for the 2000 scans";
      break;
    }
    const MidiIo::PortStatus s = midi_.ReadStatus();
    const bool whole = (s.ports == 0 && s.text == "NO MIDI DEVICE") || (s.ports == 1 && s.text == "midiC3D0");
    if (!whole) {
      ++torn;
      example = std::to_string(s.ports) + " port(s), \"" + s.text + "\"";
    }
  }
  scans.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads, e.g. " << example;
  midi_.ClosePorts();
}

}  // namespace
}  // namespace fent
