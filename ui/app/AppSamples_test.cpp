// Samples on sampler voices and sampler takes: what reaches the voice's
// player and the project, what the sample list offers, and what a take
// leaves in the samples folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/io/WavReader.h"
#include "core/io/WavTestFixture.h"
#include "core/io/WavWriter.h"
#include "modules/sampler/SamplerEngine.h"
#include "tests/support/SmallCard.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/app/SampleTake.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TextRecorder.h"
#include "ui/widgets/FileNameField.h"

namespace fent {
namespace {

// The sample cache's wall clock, moved by hand: a test loads a file "the
// moment it was written" or "a minute later" by this clock, not by how long
// the machine took between the write and the load.
int64_t g_wall_ns = 0;
int64_t HandWallClock() { return g_wall_ns; }
int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

class AppSamplesTest : public ::testing::Test, public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectories(dir + "/samples"));
    PutModule(8, FindEngine("sampler"));
  }
  // A stereo sine of the given length in the samples folder.
  void WriteTone(const std::string& name, int frames, float level = 0.5f) {
    std::vector<float> data(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) data[2 * i] = data[2 * i + 1] = level * std::sin(0.05f * i);
    WavWriter w;
    ASSERT_TRUE(w.Open(dir + "/samples/" + name, 2, 24, 48000));
    w.Write(data.data(), frames);
    ASSERT_TRUE(w.Close());
  }
  // A WAV whose data chunk holds data_bytes of silence, sparse: the card
  // holds its header only, however long the file. Its path.
  std::string WriteSparseWav(const std::string& name, uint32_t code, uint32_t channels, uint32_t rate,
                             uint32_t bits, int64_t data_bytes) {
    wavtest::Bytes chunks;
    wavtest::PutChunk(chunks, "fmt ", wavtest::FmtBody(code, channels, rate, bits));
    wavtest::PutChunk(chunks, "data", {}, true, std::min<int64_t>(data_bytes, 0xFFFFFFFEll));
    const wavtest::Bytes head = wavtest::Riff(chunks);
    const std::string path = dir + "/samples/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return path;
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size() + data_bytes)), 0);
    return path;
  }
  // Dates the file `seconds` from now (ahead of the clock when positive).
  static void DateFromNow(const std::string& path, int64_t seconds) {
    timespec when{};
    clock_gettime(CLOCK_REALTIME, &when);
    when.tv_sec += seconds;
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  SamplerEngine& Sampler(int v = 8) { return *dynamic_cast<SamplerEngine*>(engine->voices[v].engine); }
};

TEST_F(AppSamplesTest, ALoadedSampleReachesThePlayerAndTheProject) {
  WriteTone("tone.wav", 4800);
  ASSERT_TRUE(app->LoadSample(8, "tone.wav"));
  ASSERT_NE(Sampler().sample(), nullptr);
  EXPECT_EQ(Sampler().sample()->frames, 4800);
  EXPECT_STREQ(project->track_sample[8], "tone.wav");

  // Unreadable or missing: nothing changes, the reason is shown.
  std::FILE* f = std::fopen((dir + "/samples/junk.wav").c_str(), "wb");
  std::fputs("RIFF....junk", f);
  std::fclose(f);
  EXPECT_FALSE(app->LoadSample(8, "missing.wav"));
  EXPECT_EQ(app->message, "CAN'T READ missing.wav (can't open)");
  EXPECT_FALSE(app->LoadSample(8, "junk.wav"));
  EXPECT_EQ(app->message.rfind("CAN'T READ junk.wav (", 0), 0u);
  // A name the project cannot hold whole is refused, never stored cut.
  EXPECT_FALSE(app->LoadSample(8, std::string(64, 'n')));
  EXPECT_EQ(app->message, "FILE NAME TOO LONG (MAX 63 BYTES)");
  EXPECT_EQ(Sampler().sample()->frames, 4800);
  EXPECT_STREQ(project->track_sample[8], "tone.wav");

  // The empty name empties the voice.
  ASSERT_TRUE(app->LoadSample(8, ""));
  EXPECT_EQ(Sampler().sample(), nullptr);
  EXPECT_STREQ(project->track_sample[8], "");
}

TEST_F(AppSamplesTest, AReloadWithTheFileGoneSilencesTheVoiceButKeepsTheName) {
  WriteTone("tone.wav", 4800);
  ASSERT_TRUE(app->LoadSample(8, "tone.wav"));
  CopyText(project->track_sample[8], "gone.wav");
  // A voice that is no sampler keeps its name untouched too.
  CopyText(project->track_sample[3], "other.wav");
  app->ReloadVoiceSamples();
  EXPECT_EQ(Sampler().sample(), nullptr);
  EXPECT_EQ(app->message, "CAN'T READ gone.wav (can't open)");
  EXPECT_STREQ(project->track_sample[8], "gone.wav");
  EXPECT_STREQ(project->track_sample[3], "other.wav");
  // Putting a new sampler on the voice keeps the name as well.
  app->AssignVoiceEngine(8, FindEngine("sampler"));
  EXPECT_EQ(Sampler().sample(), nullptr);
  EXPECT_STREQ(project->track_sample[8], "gone.wav");
  // The file is back: the next reload finds it.
  WriteTone("gone.wav", 960);
  app->ReloadVoiceSamples();
  ASSERT_NE(Sampler().sample(), nullptr);
  EXPECT_EQ(Sampler().sample()->frames, 960);
}

// A file that is not there is MISSING, with where to put it; one that is
// there but cannot be read is UNREADABLE, with what is wrong with it.
TEST_F(AppSamplesTest, AMissingFileIsNamedMissingAndAnEmptyVoiceSaysHowToLoadOne) {
  std::FILE* junk = std::fopen((dir + "/samples/junk.wav").c_str(), "wb");
  ASSERT_NE(junk, nullptr);
  std::fputs("hello bell", junk);
  std::fclose(junk);
  const std::string put_it = "PUT IT IN THE SAMPLES FOLDER, OR A ON THE NAME ABOVE";
  const struct {
    const char* named;
    std::vector<std::string> shown, never;
  } cases[] = {
      {"gone.wav",
       {"gone.wav  (MISSING)", "SAMPLE MISSING", put_it},
       {"NO SAMPLE", "NO SAMPLE - A ON THE NAME ABOVE", "SAMPLE UNREADABLE"}},
      {"junk.wav",
       {"junk.wav  (UNREADABLE)", "SAMPLE UNREADABLE",
        "CAN'T READ IT (not a WAV file): REPLACE IT, OR A ON THE NAME ABOVE"},
       {"SAMPLE MISSING", "junk.wav  (MISSING)", put_it, "NO SAMPLE - A ON THE NAME ABOVE"}},
      {"", {"NO SAMPLE - A ON THE NAME ABOVE", "TO LOAD A WAV OR RECORD ONE"}, {"SAMPLE MISSING", "SAMPLE UNREADABLE"}},
  };
  app->custom_layout = nullptr;
  app->SelectVoice(8);
  app->SetPage(kVoice);
  Canvas canvas;
  canvas_testing::TextRecorder probe;
  canvas.SetTextProbe(&probe);
  std::vector<uint32_t> pixels(640 * 480);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    CopyText(project->track_sample[8], c.named);
    app->ReloadVoiceSamples();
    probe.texts.clear();
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
    for (const std::string& s : c.shown) EXPECT_TRUE(probe.Drew(s)) << s;
    for (const std::string& s : c.never) EXPECT_FALSE(probe.Drew(s)) << s;
  }
}

// The sample list as the VOICE page's own guidance reaches it: A on the
// sampler's name. A name the project keeps but the voice does not play has
// one row, the one the list opens on and tags CURRENT, saying why: MISSING
// on a row of its own while no file stands at the name, UNREADABLE on the
// folder's row of that name while one stands that cannot be read. A keeps
// the name there, and the footer says so. A file put back is loaded as the
// list opens and is a plain row; "(NO SAMPLE)" is only ever chosen on
// purpose.
TEST_F(AppSamplesTest, AMissingSampleIsItsOwnRowAndAKeepsTheName) {
  WriteTone("a.wav", 100);
  WriteTone("b.wav", 200);
  app->custom_layout = nullptr;
  app->SelectVoice(8);
  app->SetPage(kVoice);
  auto open_list = [&] {
    app->message.clear();
    // The sample name: the page's one module-name control.
    const auto name = std::find_if(app->controls.begin(), app->controls.end(),
                                   [](const Control& c) { return c.type == kCtlModuleName; });
    ASSERT_NE(name, app->controls.end());
    ASSERT_TRUE(FocusOn(kCtlModuleName, name->index));
    Tap(kA);
    ASSERT_TRUE(app->list.open);
  };
  auto rows = [](std::vector<std::string> files) {
    files.insert(files.begin(), "(NO SAMPLE)");
    files.push_back("* RECORD THE MIX");
    files.push_back("* RECORD THE INPUT");
    return files;
  };
  auto a_word = [&] { return app->HintPairs()[1]; };
  const std::pair<std::string, std::string> a_load{"A", "LOAD"}, a_keep{"A", "KEEP"};
  auto fault = [&] { return app->VoiceSampleFault(8); };

  CopyText(project->track_sample[8], "glass_bell.wav");
  app->ReloadVoiceSamples();
  ASSERT_EQ(fault().kind, FileFault::kMissing);
  open_list();
  EXPECT_EQ(app->list.items, rows({"glass_bell.wav  (MISSING)", "a.wav", "b.wav"}));
  EXPECT_EQ(app->list.selection, 1);
  EXPECT_EQ(app->list.initial, 1);  // tagged CURRENT
  EXPECT_EQ(a_word(), a_keep);
  EXPECT_EQ(app->list.row_word(1), "  (MISSING)");
  // A moved off the row and back says what it does there again.
  Tap(kDown);
  EXPECT_EQ(a_word(), a_load);
  Tap(kUp);
  EXPECT_EQ(a_word(), a_keep);
  // Still away: A keeps the name, and the page goes on saying MISSING.
  Tap(kA);
  EXPECT_FALSE(app->list.open);
  EXPECT_STREQ(project->track_sample[8], "glass_bell.wav");
  EXPECT_EQ(Sampler().sample(), nullptr);
  EXPECT_EQ(fault().kind, FileFault::kMissing);
  EXPECT_EQ(app->message, "");
  // B keeps it too.
  open_list();
  Tap(kB);
  EXPECT_STREQ(project->track_sample[8], "glass_bell.wav");

  // A file there that cannot be read (ten bytes of text): the list, opening,
  // finds it so and says why; its one row is the folder's, marked
  // UNREADABLE; A keeps the name and says why again.
  std::FILE* junk = std::fopen((dir + "/samples/glass_bell.wav").c_str(), "wb");
  ASSERT_NE(junk, nullptr);
  std::fputs("hello bell", junk);
  std::fclose(junk);
  open_list();
  EXPECT_EQ(app->message, "CAN'T READ glass_bell.wav (not a WAV file)");
  EXPECT_EQ(app->list.items, rows({"a.wav", "b.wav", "glass_bell.wav  (UNREADABLE)"}));
  EXPECT_EQ(app->list.selection, 3);
  EXPECT_EQ(a_word(), a_keep);
  EXPECT_EQ(fault().kind, FileFault::kUnreadable);
  EXPECT_EQ(fault().reason, "not a WAV file");
  app->message.clear();
  Tap(kA);
  EXPECT_STREQ(project->track_sample[8], "glass_bell.wav");
  EXPECT_EQ(app->message, "CAN'T READ glass_bell.wav (not a WAV file)");
  EXPECT_EQ(fault().kind, FileFault::kUnreadable);

  // The file is back and sound: the list, opening, loads it under the
  // project's name and shows it once, as the folder's plain row.
  WriteTone("glass_bell.wav", 480);
  open_list();
  ASSERT_NE(Sampler().sample(), nullptr);
  EXPECT_EQ(Sampler().sample()->frames, 480);
  EXPECT_FALSE(fault().Any());
  EXPECT_EQ(app->message, "");
  EXPECT_EQ(app->list.items, rows({"a.wav", "b.wav", "glass_bell.wav"}));
  EXPECT_EQ(app->list.selection, 3);
  EXPECT_EQ(a_word(), a_load);
  Tap(kA);
  ASSERT_NE(Sampler().sample(), nullptr);
  EXPECT_STREQ(project->track_sample[8], "glass_bell.wav");

  // Playing, but gone from the folder: the name in use keeps a plain row,
  // and A there keeps the sample playing.
  ASSERT_TRUE(std::filesystem::remove(dir + "/samples/glass_bell.wav"));
  open_list();
  EXPECT_EQ(app->list.items, rows({"glass_bell.wav", "a.wav", "b.wav"}));
  EXPECT_EQ(app->list.selection, 1);
  EXPECT_EQ(a_word(), a_keep);
  Tap(kA);
  ASSERT_NE(Sampler().sample(), nullptr);
  EXPECT_EQ(Sampler().sample()->frames, 480);
  EXPECT_STREQ(project->track_sample[8], "glass_bell.wav");
  EXPECT_EQ(app->message, "");

  // "(NO SAMPLE)" chosen on purpose empties the voice and the name.
  CopyText(project->track_sample[8], "gone.wav");
  app->ReloadVoiceSamples();
  open_list();
  EXPECT_EQ(app->list.items[1], "gone.wav  (MISSING)");
  Tap(kUp);
  ASSERT_EQ(app->list.selection, 0);
  Tap(kA);
  EXPECT_STREQ(project->track_sample[8], "");
  EXPECT_EQ(Sampler().sample(), nullptr);
  EXPECT_FALSE(fault().Any());
  open_list();
  EXPECT_EQ(app->list.items, rows({"a.wav", "b.wav"}));
  EXPECT_EQ(app->list.selection, 0);
}

// The RACK detail and the MIX strip say MISSING or UNREADABLE where the
// VOICE page does (RACK with the reason), and NO SAMPLE only for a voice
// that names none.
TEST_F(AppSamplesTest, RackAndMixSayMissingForAMissingSample) {
  WriteTone("tone.wav", 4800);
  // Cut before its sound starts: a WAV's head and no more.
  std::FILE* cut = std::fopen((dir + "/samples/cut.wav").c_str(), "wb");
  ASSERT_NE(cut, nullptr);
  const std::string head("RIFF\x24\x10\x00\x00WAVEfmt ", 16);
  std::fwrite(head.data(), 1, head.size(), cut);
  std::fclose(cut);
  PutModule(9, TestModuleIndex(false));  // V9 the only sampler on the MIX page
  const struct {
    const char* named;
    const char* rack;  // the MODEL line of the RACK detail
    const char* why;   // beside the MODEL label, or ""
    const char* mix;   // the foot of the V9 strip
    const char* mix_why;  // under it, or ""
  } cases[] = {
      {"gone.wav", "SAMPLE MISSING", "", "MISSING", ""},
      {"cut.wav", "SAMPLE UNREADABLE", "(cut short)", "UNREADABLE", "cut short"},
      {"", "NO SAMPLE", "", "NO SAMPLE", ""},
      {"tone.wav", "TONE", "", "TONE", ""},
  };
  app->custom_layout = nullptr;
  Canvas canvas;
  canvas_testing::TextRecorder probe;
  canvas.SetTextProbe(&probe);
  std::vector<uint32_t> pixels(640 * 480);
  auto draw = [&] {
    probe.texts.clear();
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    CopyText(project->track_sample[8], c.named);
    app->ReloadVoiceSamples();
    app->rack_tile = 8;  // the detail follows the RACK page's tile
    app->SetPage(kRack);
    draw();
    EXPECT_TRUE(probe.Drew("MODEL"));
    EXPECT_TRUE(probe.Drew(c.rack));
    if (*c.why) {
      EXPECT_TRUE(probe.Drew(c.why));
    }
    app->SetPage(kMix);
    draw();
    EXPECT_TRUE(probe.Drew(c.mix));
    if (*c.mix_why) {
      EXPECT_TRUE(probe.Drew(c.mix_why));
    }
    for (const char* wrong : {"NO SAMPLE", "MISSING", "SAMPLE MISSING", "UNREADABLE", "SAMPLE UNREADABLE"}) {
      if (std::string(wrong) != c.mix && std::string(wrong) != c.rack) {
        EXPECT_FALSE(probe.Drew(wrong)) << wrong;
      }
    }
  }
}

// What the screens say of the voice's own sample belongs to that file: a
// second choice from the list that is refused (a file that cannot be read,
// one gone since the list opened) leaves the voice, and every word about
// its unreadable sample, as they were.
TEST_F(AppSamplesTest, ARefusedChoiceLeavesWhatIsSaidOfTheVoicesOwnSample) {
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + "/samples/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(bytes.c_str(), f);
    std::fclose(f);
  };
  PutModule(9, TestModuleIndex(false));  // V9 the only sampler on the MIX page
  app->custom_layout = nullptr;
  Canvas canvas;
  canvas_testing::TextRecorder probe;
  canvas.SetTextProbe(&probe);
  std::vector<uint32_t> pixels(640 * 480);
  // What the pages draw of voice 9.
  auto drawn = [&](int page) {
    app->SetPage(page);
    probe.texts.clear();
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
    return probe;
  };
  const struct {
    const char* what;
    const char* chosen;
    bool gone;  // removed after the list opened
    const char* refused;
  } cases[] = {
      {"an unreadable file", "broken_text.wav", false, "CAN'T READ broken_text.wav (not a WAV file)"},
      {"a file gone since the list opened", "vanished.wav", true, "CAN'T READ vanished.wav (can't open)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("glass_bell.wav", "hello bell");  // ten bytes of text
    put(c.chosen, "just some text");
    CopyText(project->track_sample[8], "glass_bell.wav");
    app->ReloadVoiceSamples();
    app->SelectVoice(8);
    app->rack_tile = 8;
    app->SetPage(kVoice);
    app->OpenSamplePicker(8);
    ASSERT_TRUE(app->list.open);
    ASSERT_TRUE(HighlightListRow(c.chosen));
    if (c.gone) {
      ASSERT_EQ(std::remove((dir + "/samples/" + c.chosen).c_str()), 0);
    }
    Tap(kA);
    EXPECT_EQ(app->message, c.refused);
    EXPECT_STREQ(project->track_sample[8], "glass_bell.wav");
    EXPECT_EQ(app->VoiceSampleFault(8).kind, FileFault::kUnreadable);

    const auto voice = drawn(kVoice);
    for (const char* text : {"SAMPLE UNREADABLE", "glass_bell.wav  (UNREADABLE)",
                             "CAN'T READ IT (not a WAV file): REPLACE IT, OR A ON THE NAME ABOVE"}) {
      EXPECT_TRUE(voice.Drew(text)) << text;
    }
    const auto rack = drawn(kRack);
    EXPECT_TRUE(rack.Drew("SAMPLE UNREADABLE"));
    EXPECT_TRUE(rack.Drew("(not a WAV file)"));
    const auto mix = drawn(kMix);
    EXPECT_TRUE(mix.Drew("UNREADABLE"));  // its reason beneath, over two short lines
    for (const auto* page : {&voice, &rack, &mix}) {
      for (const char* wrong : {"SAMPLE MISSING", "MISSING", "glass_bell.wav  (MISSING)",
                                "PUT IT IN THE SAMPLES FOLDER, OR A ON THE NAME ABOVE"}) {
        EXPECT_FALSE(page->Drew(wrong)) << wrong;
      }
    }
    std::remove((dir + "/samples/" + c.chosen).c_str());
  }
}

TEST_F(AppSamplesTest, AnEmptySampleListSaysWhereWavFilesGo) {
  app->OpenSamplePicker(8);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->message, "PUT WAV FILES IN THE SAMPLES FOLDER");
  app->CloseList(false);
  app->message.clear();
  WriteTone("a.wav", 100);
  app->OpenSamplePicker(8);
  EXPECT_EQ(app->message, "");
}

TEST_F(AppSamplesTest, ThePickerListsWavFilesSortedAndLoadsOnlyTheChosenRow) {
  WriteTone("b.wav", 100);
  WriteTone("a.WAV", 200);
  WriteTone("c.Wav", 300);
  WriteTone("d.wv", 300);
  ASSERT_TRUE(app->LoadSample(8, "b.wav"));
  app->OpenSamplePicker(8);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "V9 SAMPLER  SAMPLE");
  EXPECT_EQ(app->list.items, (std::vector<std::string>{"(NO SAMPLE)", "a.WAV", "b.wav", "c.Wav",
                                                      "* RECORD THE MIX", "* RECORD THE INPUT"}));
  EXPECT_EQ(app->list.selection, 2);
  // Holding DOWN through the list decodes nothing.
  Tap(kDown);
  EXPECT_EQ(Sampler().sample()->frames, 100);
  Tap(kA);
  EXPECT_EQ(Sampler().sample()->frames, 300);
  EXPECT_STREQ(project->track_sample[8], "c.Wav");
  // A cancel leaves the voice as it was.
  app->OpenSamplePicker(8);
  Tap(kUp);
  Tap(kB);
  EXPECT_STREQ(project->track_sample[8], "c.Wav");
  // "(NO SAMPLE)" empties the voice.
  app->OpenSamplePicker(8);
  for (int i = 0; i < 3; ++i) Tap(kUp);
  Tap(kA);
  EXPECT_EQ(Sampler().sample(), nullptr);
  EXPECT_STREQ(project->track_sample[8], "");
  // The record row starts a take from the mix.
  app->OpenSamplePicker(8);
  for (int i = 0; i < 4; ++i) Tap(kDown);
  Tap(kA);
  EXPECT_TRUE(app->recording_open);
  EXPECT_EQ(app->recording_voice, 8);
  EXPECT_EQ(Count(kPlay), 1);
  EXPECT_TRUE(engine->sample_recorder.armed.load());
}

// A name the project file cannot hold (a line feed is legal in a name on the
// card) is offered by the list with its control characters shown by name,
// and refused when chosen: the screen says why, the voice keeps what it had,
// and the project saved afterwards is whole.
TEST_F(AppSamplesTest, ANameHoldingAControlCharacterIsRefusedWhereItIsChosen) {
  WriteTone("tone.wav", 100);
  ASSERT_TRUE(app->LoadSample(8, "tone.wav"));
  const struct {
    std::string file;
    const char* row;
    const char* message;
  } cases[] = {
      {"a\nend\nb.wav", "a<LF>end<LF>b.wav", "CAN'T USE a<LF>end<LF>b.wav - NAME HOLDS A LINE BREAK"},
      {"cr\r.wav", "cr<CR>.wav", "CAN'T USE cr<CR>.wav - NAME HOLDS A LINE BREAK"},
      {"tab\there.wav", "tab<TAB>here.wav", "CAN'T USE tab<TAB>here.wav - NAME HOLDS A CONTROL CHARACTER"},
      {"del\x7F.wav", "del<DEL>.wav", "CAN'T USE del<DEL>.wav - NAME HOLDS A CONTROL CHARACTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    WriteTone(c.file, 300);
    app->OpenSamplePicker(8);
    ASSERT_TRUE(app->list.open);
    ASSERT_TRUE(HighlightListRow(c.row));
    app->message.clear();
    Tap(kA);
    EXPECT_FALSE(app->list.open);
    EXPECT_EQ(app->message, c.message);
    EXPECT_EQ(app->message.substr(app->message_name_at, app->message_name_size),
              std::string(c.row)) << "the name gives way on a narrow status bar";
    EXPECT_STREQ(project->track_sample[8], "tone.wav");
    ASSERT_NE(Sampler().sample(), nullptr);
    EXPECT_EQ(Sampler().sample()->frames, 100);
    ASSERT_EQ(std::remove((dir + "/samples/" + c.file).c_str()), 0);
  }
  app->SaveSlot(0);
  const std::string saved = Read(app->SlotPath(0));
  EXPECT_NE(saved.find("\ntrack_sample 8 tone.wav\n"), std::string::npos);
  EXPECT_EQ(saved.find("\nend\n"), saved.size() - 5) << "one end line, the last";
}

TEST_F(AppSamplesTest, TakesAreTrimmedNamedAndSetTheWindow) {
  struct Case {
    int lead, sound, tail;
    const char* message;
    float width;  // -1: nothing saved
  } cases[] = {
      {48000, 1920, 48000, "NOTHING RECORDED (SILENT)", -1.0f},  // 0.04 s of sound
      {0, 0, 96000, "NOTHING RECORDED (SILENT)", -1.0f},
      {24000, 120000, 24000, "SAVED REC_002.wav (2.5 S)", 0.5f},
      {0, 576000, 100, "SAVED REC_004.wav (12.0 S)", 1.0f},
  };
  WriteTone("REC_001.wav", 10);
  WriteTone("REC_003.wav", 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    app->StartRecording(8, 0);
    FillSampleRecorder(c.lead, c.sound, c.tail);
    Tap(kA);
    EXPECT_FALSE(app->recording_open);
    EXPECT_FALSE(engine->sample_recorder.armed.load());
    EXPECT_EQ(app->message, c.message);
    if (c.width < 0) continue;
    const std::string name = std::string(c.message).substr(6, 11);
    EXPECT_STREQ(project->track_sample[8], name.c_str());
    std::string error;
    auto saved = LoadWav(dir + "/samples/" + name, error);
    ASSERT_NE(saved, nullptr) << error;
    EXPECT_EQ(saved->frames, c.sound);  // leading and trailing quiet cut
    EXPECT_TRUE(saved->stereo);
    EXPECT_FLOAT_EQ(project->voice[8].values[kSamplerWindowStart], 0.0f);
    EXPECT_NEAR(project->voice[8].values[kSamplerWindowWidth], c.width, 1e-6f);
    EXPECT_EQ(Sampler().sample()->frames, c.sound);
  }
  // B discards.
  app->StartRecording(8, 0);
  FillSampleRecorder(0, 48000, 0);
  Tap(kB);
  EXPECT_EQ(app->message, "RECORDING DISCARDED");
  EXPECT_FALSE(FileExists(dir + "/samples/REC_005.wav"));
}

// The saved file starts at the take's first sounding frame, whatever the
// quiet before it (an odd count too), with each side's samples on its side.
TEST_F(AppSamplesTest, ATakeIsSavedFromItsTrimmedStartWithLeftAndRightInPlace) {
  constexpr int kSound = 4800;
  auto left = [](int i) { return 0.2f + 0.1f * std::sin(0.01f * static_cast<float>(i)); };
  auto right = [](int i) { return -0.1f - 0.05f * static_cast<float>(i % 100) / 100.0f; };
  for (int lead : {0, 1, 24001}) {
    SCOPED_TRACE(lead);
    app->StartRecording(8, 0);
    SampleRecorder& r = engine->sample_recorder;
    r.buffer.assign(2 * 1440000, 0.0f);
    for (int i = 0; i < kSound; ++i) {
      r.buffer[2 * static_cast<size_t>(lead + i)] = left(i);
      r.buffer[2 * static_cast<size_t>(lead + i) + 1] = right(i);
    }
    r.written.store(lead + kSound + 1000);
    Tap(kA);
    ASSERT_EQ(app->message.substr(0, 10), "SAVED REC_") << app->message;
    std::string error;
    auto saved = LoadWav(dir + "/samples/" + app->message.substr(6, 11), error);
    ASSERT_NE(saved, nullptr) << error;
    ASSERT_EQ(saved->frames, kSound);
    ASSERT_TRUE(saved->stereo);
    float worst_left = 0.0f, worst_right = 0.0f;
    for (int i = 0; i < kSound; ++i) {
      worst_left = std::max(worst_left, std::fabs(saved->left[i] - left(i)));
      worst_right = std::max(worst_right, std::fabs(saved->right[i] - right(i)));
    }
    EXPECT_LT(worst_left, 1e-5f);
    EXPECT_LT(worst_right, 1e-5f);
  }
}

TEST_F(AppSamplesTest, AFullBufferEndsTheTakeAsIfAWerePressed) {
  app->StartRecording(8, 0);
  FillSampleRecorder(0, 1440000, 0);
  engine->sample_recorder.armed.store(false);  // the recorder's own stop at 30 s
  app->Update(0.03f);
  EXPECT_FALSE(app->recording_open);
  EXPECT_EQ(app->message, "SAVED REC_001.wav (30.0 S)");
}

TEST_F(AppSamplesTest, AnInputThatCannotOpenRecordsNothing) {
  app->audio_inputs.open = [](std::string& error) {
    error = "NO DEVICE";
    return false;
  };
  app->StartRecording(8, 1);
  EXPECT_FALSE(app->recording_open);
  EXPECT_EQ(app->message, "NO AUDIO INPUT: NO DEVICE");
  EXPECT_EQ(engine->sample_recorder.source.load(), 0);
  EXPECT_FALSE(engine->sample_recorder.armed.load());
}

TEST_F(AppSamplesTest, ATakeTheCardCannotHoldIsNotReportedSaved) {
  // A card with room for the header and a little more, then a read-only
  // one: the writer's refusal surfaces with its cause, and no cut file is
  // left looking like a take.
  fenttest::SmallCard card(dir + "/samples", 16 * 1024);
  if (!card.Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
  const struct {
    bool read_only;
    const char* message;
  } cases[] = {
      {false, "CAN'T WRITE REC_001.wav (CARD FULL)"},
      {true, "CAN'T WRITE REC_001.wav (CARD READ-ONLY)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.read_only) {
      ASSERT_TRUE(card.MakeReadOnly());
    }
    app->StartRecording(8, 0);
    FillSampleRecorder(0, 48000, 0);
    Tap(kA);
    EXPECT_EQ(app->message, c.message);
    EXPECT_FALSE(PathOccupied(dir + "/samples/REC_001.wav"));
    EXPECT_STREQ(project->track_sample[8], "");
    EXPECT_EQ(Sampler().sample(), nullptr);
  }
}

// A link at a take's name, leading nowhere or looping, takes the name: the
// take goes to the next free one instead of being thrown away.
TEST_F(AppSamplesTest, LinksThatLeadNowhereTakeTakeNames) {
  std::filesystem::create_symlink(dir + "/samples/gone.wav", dir + "/samples/REC_001.wav");
  std::filesystem::create_symlink("REC_002.wav", dir + "/samples/REC_002.wav");
  for (const char* saved : {"SAVED REC_003.wav (1.0 S)", "SAVED REC_004.wav (1.0 S)"}) {
    app->StartRecording(8, 0);
    FillSampleRecorder(0, 48000, 0);
    Tap(kA);
    EXPECT_EQ(app->message, saved);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/samples/REC_001.wav"));
  EXPECT_FALSE(FileExists(dir + "/samples/gone.wav"));
  EXPECT_STREQ(project->track_sample[8], "REC_004.wav");
}

// A sample file that ends inside its data plays what it holds and says so,
// its length rounded down; a whole one loads quietly.
TEST_F(AppSamplesTest, ASampleCutShortLoadsWhatItHoldsAndSaysSo) {
  const struct {
    int frames_on_card;  // of a 1.5 s file (header claims 72000 frames)
    const char* message;
  } cases[] = {
      {72000, ""},
      {48096, "cut.wav IS CUT SHORT - 1.0 S LOADED"},  // 1.002 s
      {30050, "cut.wav IS CUT SHORT - 0.6 S LOADED"},  // 0.626 s
      {1, "cut.wav IS CUT SHORT - 0.0 S LOADED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames_on_card);
    WriteTone("cut.wav", 72000);
    // Two bytes of a frame that never arrived whole.
    std::filesystem::resize_file(dir + "/samples/cut.wav", 44u + 6u * c.frames_on_card + 2u);
    app->message.clear();
    ASSERT_TRUE(app->LoadSample(8, "cut.wav"));
    EXPECT_EQ(app->message, c.message);
    // The name is what gives way in a status bar too narrow for it all.
    if (*c.message != '\0') {
      EXPECT_EQ(app->message.substr(app->message_name_at, app->message_name_size), "cut.wav");
    }
    ASSERT_NE(Sampler().sample(), nullptr);
    EXPECT_EQ(Sampler().sample()->frames, c.frames_on_card);
    EXPECT_STREQ(project->track_sample[8], "cut.wav");
  }
}

// Ten voices naming one file hold one decoded copy of it; a file changed on
// the card is decoded afresh for the voice that loads it next.
TEST_F(AppSamplesTest, VoicesNamingOneFileShareOneDecodedCopy) {
  WriteTone("loop.wav", 48000);
  for (int v = 0; v < kVoiceCount; ++v) {
    PutModule(v, FindEngine("sampler"));
    StoreFileName(project->track_sample[v], "loop.wav");
  }
  app->ReloadVoiceSamples();
  ASSERT_NE(Sampler(0).sample(), nullptr);
  for (int v = 1; v < kVoiceCount; ++v) EXPECT_EQ(Sampler(v).sample().get(), Sampler(0).sample().get()) << v;
  EXPECT_EQ(app->sample_cache.decodes(), 1);

  WriteTone("loop.wav", 24000);  // a new take under the old name
  ASSERT_TRUE(app->LoadSample(3, "loop.wav"));
  EXPECT_EQ(Sampler(3).sample()->frames, 24000);
  EXPECT_EQ(Sampler(4).sample()->frames, 48000) << "the others keep what they play until they load";
  EXPECT_EQ(app->sample_cache.decodes(), 2);
}

// A new take of the same length under the old name plays, whether the card
// dates it after the old one or, keeping times in coarse steps (FAT: even
// seconds), gives both takes the same time.
TEST_F(AppSamplesTest, ANewTakeOfTheSameLengthUnderTheOldNamePlays) {
  for (int v : {3, 5, 6}) PutModule(v, FindEngine("sampler"));
  const std::string path = dir + "/samples/take.wav";
  auto modified = [&] {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
  };
  auto set_modified = [&](timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  auto peak = [&](int v) {
    float p = 0.0f;
    for (float x : Sampler(v).sample()->left) p = std::max(p, std::fabs(x));
    return p;
  };
  struct Case {
    const char* card;
    bool same_time;  // the new take keeps the old one's time
  };
  app->sample_cache.UseWallClock(&HandWallClock);
  for (const Case c : {Case{"dates the new take later", false}, Case{"keeps one time for both", true}}) {
    WriteTone("take.wav", 24000, 0.5f);
    timespec old_time = modified();
    g_wall_ns = Ns(old_time);  // every load of this case comes as the take is written
    if (!c.same_time) {  // an old take, from a minute ago
      old_time.tv_sec -= 60;
      set_modified(old_time);
    }
    ASSERT_TRUE(app->LoadSample(3, "take.wav"));
    ASSERT_NEAR(peak(3), 0.5f, 0.01f) << c.card;

    WriteTone("take.wav", 24000, 0.125f);  // quieter, the same size
    if (c.same_time) set_modified(old_time);
    ASSERT_TRUE(app->LoadSample(5, "take.wav"));
    EXPECT_NEAR(peak(5), 0.125f, 0.01f) << c.card << ": the old take plays";
    EXPECT_NEAR(peak(3), 0.5f, 0.01f) << c.card << ": a voice keeps what it plays until it loads";
    // Loaded again unchanged, the new take is shared, not decoded again.
    const int decodes = app->sample_cache.decodes();
    ASSERT_TRUE(app->LoadSample(6, "take.wav"));
    EXPECT_EQ(Sampler(6).sample().get(), Sampler(5).sample().get()) << c.card;
    EXPECT_EQ(app->sample_cache.decodes(), decodes) << c.card;
  }
}

// A sample too large for a handheld's memory is refused at once with the
// reason, and the voice keeps what it had.
TEST_F(AppSamplesTest, ASampleOverTheMemoryLimitIsRefusedWithAMessage) {
  WriteTone("small.wav", 4800);
  ASSERT_TRUE(app->LoadSample(8, "small.wav"));
  // 60 s of float stereo at 384 kHz: 184 MB.
  WriteSparseWav("huge.wav", 3, 2, 384000, 32, 60LL * 384000 * 8);
  EXPECT_FALSE(app->LoadSample(8, "huge.wav"));
  EXPECT_EQ(app->message, "CAN'T READ huge.wav (over 64 MB)");
  EXPECT_EQ(Sampler().sample()->frames, 4800);
  EXPECT_STREQ(project->track_sample[8], "small.wav");
}

// A file too large to load is refused by what its size and header say,
// before its frames are read: dated ahead of the clock (a handheld that
// starts with its clock behind the card), just written or long settled.
TEST_F(AppSamplesTest, ASampleTooLargeIsRefusedBeforeItIsRead) {
  const struct {
    const char* name;
    int64_t data_bytes;
    const char* message;
    int64_t most_read;  // bytes of the file read, at most
  } cases[] = {
      // 60 s of float stereo at 384 kHz decode to 184 MB: the header alone.
      {"over64.wav", 60LL * 384000 * 8, "CAN'T READ over64.wav (over 64 MB)", 64 * 1024},
      // Past the 400 MiB a WAV may have: refused by its size, unread.
      {"twogig.wav", 2LL * 1024 * 1024 * 1024, "CAN'T READ twogig.wav (bad size)", 0},
  };
  for (const auto& c : cases) {
    const std::string path = WriteSparseWav(c.name, 3, 2, 384000, 32, c.data_bytes);
    for (const int64_t dated : {int64_t{86400}, int64_t{0}, int64_t{-86400}}) {
      SCOPED_TRACE(std::string(c.name) + " dated " + std::to_string(dated) + " s from now");
      DateFromNow(path, dated);
      const int64_t before = app->sample_cache.bytes_read();
      EXPECT_FALSE(app->LoadSample(8, c.name));
      EXPECT_EQ(app->message, c.message);
      EXPECT_LE(app->sample_cache.bytes_read() - before, c.most_read);
    }
  }
}

// A sample dated ahead of the clock is read by its decode and not again
// while it stays as it is: each change of its size, time or inode has it
// read once more, and then no more.
TEST_F(AppSamplesTest, ASampleDatedAheadOfTheClockIsReadOncePerChange) {
  for (int v = 0; v < kVoiceCount; ++v) PutModule(v, FindEngine("sampler"));
  const std::string path = dir + "/samples/ahead.wav";
  WriteTone("ahead.wav", 48000);
  DateFromNow(path, 86400);
  const auto modified = [&] {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
  };
  const struct {
    const char* change;
    std::function<void()> make;
  } changes[] = {
      {"first load", [] {}},
      {"a later time", [&] { DateFromNow(path, 2 * 86400); }},
      {"a new size", [&] {
         const timespec was = modified();
         WriteTone("ahead.wav", 24000);
         const timespec times[2] = {was, was};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"a new inode, same size and time", [&] {
         const timespec was = modified();
         WriteTone("copy.wav", 24000);
         const std::string copy = dir + "/samples/copy.wav";
         const timespec times[2] = {was, was};
         ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
         ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
       }},
  };
  int voice = 0;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    c.make();
    const int decodes = app->sample_cache.decodes();
    const int64_t before = app->sample_cache.bytes_read();
    ASSERT_TRUE(app->LoadSample(voice, "ahead.wav"));
    EXPECT_EQ(app->sample_cache.decodes(), decodes + 1);
    EXPECT_GT(app->sample_cache.bytes_read(), before);
    const int64_t read = app->sample_cache.bytes_read();
    ASSERT_TRUE(app->LoadSample(voice + 1, "ahead.wav"));
    EXPECT_EQ(Sampler(voice + 1).sample().get(), Sampler(voice).sample().get());
    EXPECT_EQ(app->sample_cache.bytes_read(), read) << "loaded again unchanged, it is not read";
    EXPECT_EQ(app->sample_cache.decodes(), decodes + 1);
    voice += 2;  // the voices before keep the earlier file
  }
}

// A file changed a moment ago is checked at each load by the bytes its
// decode used: never more of the file than the decode read (here 60 s of a
// 90 s file, the rest never looked at).
TEST_F(AppSamplesTest, TheCheckOfAFreshSampleReadsNoMoreThanItsDecode) {
  for (int v : {3, 5}) PutModule(v, FindEngine("sampler"));
  const int64_t data = 90LL * 8000 * 2;  // 90 s of 16-bit mono at 8 kHz
  const std::string path = WriteSparseWav("fresh.wav", 1, 1, 8000, 16, data);
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  app->sample_cache.UseWallClock(&HandWallClock);
  g_wall_ns = Ns(st.st_mtim) + 1000000000;  // both loads a second after the change
  ASSERT_TRUE(app->LoadSample(3, "fresh.wav"));
  const int64_t decode = app->sample_cache.bytes_read();
  EXPECT_LT(decode, size - 8000 * 2 * 20) << "the decode stops at 60 s";
  ASSERT_TRUE(app->LoadSample(5, "fresh.wav"));
  EXPECT_EQ(Sampler(5).sample().get(), Sampler(3).sample().get());
  EXPECT_GT(app->sample_cache.bytes_read() - decode, 0) << "a fresh file is checked";
  EXPECT_LE(app->sample_cache.bytes_read() - decode, decode);
}

TEST_F(AppSamplesTest, TheDemoSampleVoicesSoundAfterAStart) {
  // The set-up puts two sounds in the samples folder; here, two tones.
  WriteTone("glass_bell.wav", 24000);
  WriteTone("chord_pad.wav", 96000);
  app->LoadStartupState();  // no autosave: the demo
  ASSERT_STREQ(project->track_sample[8], "glass_bell.wav");
  ASSERT_NE(Sampler(8).sample(), nullptr);
  ASSERT_NE(Sampler(9).sample(), nullptr);
  engine->Start(0);
  app->PushEvent(kSetPattern, 0, 1);  // the demo's pattern with the sample voices
  app->PushEvent(kPlay);
  float peak[2] = {0.0f, 0.0f};
  std::vector<float> out(2 * kBlockFrames);
  for (int block = 0; block < 48000 * 3 / kBlockFrames; ++block) {
    engine->Process(out.data(), kBlockFrames);
    for (int v = 8; v < 10; ++v) {
      for (int i = 0; i < kBlockFrames; ++i) {
        ASSERT_TRUE(std::isfinite(engine->stem_left(v)[i]));
        peak[v - 8] = std::max(peak[v - 8], std::fabs(engine->stem_left(v)[i]));
      }
    }
  }
  EXPECT_GT(peak[0], 0.01f) << "V9 stays silent";
  EXPECT_GT(peak[1], 0.01f) << "V10 stays silent";
}

// Choosing another module for a sampler that holds a sample asks first: B
// keeps the sampler and its sample, A replaces it. A sampler without a
// sample, or the same module chosen again, asks nothing.
TEST_F(AppSamplesTest, ReplacingASamplerThatHoldsASampleAsksFirst) {
  app->custom_layout = nullptr;  // the real VOICE page
  WriteTone("tone.wav", 4800);
  ASSERT_TRUE(app->LoadSample(8, "tone.wav"));
  const int sampler = FindEngine("sampler");
  const int plaits = FindEngine("plaits");
  auto choose = [&](int registry_index) {
    app->OpenEnginePicker(8);
    ASSERT_TRUE(app->list.open);
    // The picker's rows follow the registry; find the module's row by name.
    const std::string name = EnginePrototype(registry_index)->Name();
    int row = -1;
    for (size_t i = 0; i < app->list.items.size(); ++i) {
      if (app->list.items[i].rfind(name + "  -", 0) == 0) row = static_cast<int>(i);
    }
    ASSERT_GE(row, 0) << name;
    app->list.selection = row;
    app->CloseList(true);
  };

  choose(plaits);
  EXPECT_EQ(app->confirm_prompt, "REPLACE V9 SAMPLER AND UNLOAD ITS SAMPLE?");
  EXPECT_EQ(engine->voices[8].registry_index, sampler);  // nothing yet
  Tap(kB);
  EXPECT_TRUE(app->confirm_prompt.empty());
  EXPECT_EQ(engine->voices[8].registry_index, sampler);
  ASSERT_NE(Sampler().sample(), nullptr);

  choose(sampler);  // the module it already runs: no question, no change
  EXPECT_TRUE(app->confirm_prompt.empty());

  choose(plaits);
  Tap(kA);
  EXPECT_EQ(engine->voices[8].registry_index, plaits);

  // Back to an empty sampler: replacing it asks nothing.
  app->AssignVoiceEngine(8, sampler);
  ASSERT_TRUE(app->LoadSample(8, ""));
  choose(plaits);
  EXPECT_TRUE(app->confirm_prompt.empty());
  EXPECT_EQ(engine->voices[8].registry_index, plaits);
}

TEST(SampleTake, TrimAndFreeNames) {
  std::vector<float> take(2 * 10, 0.0f);
  take[2 * 3 + 1] = -0.0015f;  // right channel, at the threshold
  take[2 * 6] = 0.2f;
  const TakeBounds b = TrimSilence(take.data(), 10);
  EXPECT_EQ(b.start, 3);
  EXPECT_EQ(b.end, 7);
  take.assign(20, 0.00149f);
  const TakeBounds quiet = TrimSilence(take.data(), 10);
  EXPECT_EQ(quiet.end - quiet.start, 0);
  EXPECT_EQ(FreeTakeName("/nonexistent-fentrola-folder"), "REC_001.wav");
}

}  // namespace
}  // namespace fent
