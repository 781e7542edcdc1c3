#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/io/WavReader.h"
#include "core/io/WavTestFixture.h"
#include "core/io/WavWriter.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "core/project/SharedValue.h"
#include "core/text/NameText.h"
#include "modules/sampler/SamplerEngine.h"
#include "tests/support/FilesAsUser.h"
#include "tests/support/HandOff.h"
#include "tests/support/ProjectText.h"
#include "tests/support/SmallCard.h"
#include "tests/support/StepUntil.h"
#include "tests/support/TestImages.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/pages/SysPage.h"

namespace fent {
namespace {

class AppSlotsTest : public ::testing::Test, public AppFixture {
 protected:
  bool Exists(const std::string& path) { return FileExists(path); }
  // Writes a filler file into folder until the card holds no more.
  static void FillCard(const std::string& folder) {
    std::FILE* f = std::fopen((folder + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string chunk(512, 'f');
    // A small card fills in a few kilobytes; the bound keeps a folder that
    // is no small card from filling the disk.
    bool short_write = false;
    const ::testing::AssertionResult full = testing::StepUntil(
        "the card under " + folder + " to fill", 64 * 1024, [&] { return short_write; },
        [&] { short_write = std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size(); });
    std::fclose(f);
    ASSERT_TRUE(full);
  }
  // Pushes blocks of a steady mix (and voices) into the recorder.
  void PushBlocks(int blocks) {
    std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
    std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
    for (int b = 0; b < blocks; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
  }
  // A stereo tone of `frames` frames in the samples folder.
  void WriteTone(const std::string& name, int frames) {
    ASSERT_TRUE(CreateDirectories(dir + "/samples"));
    std::vector<float> data(2 * static_cast<size_t>(frames), 0.25f);
    WavWriter w;
    ASSERT_TRUE(w.Open(dir + "/samples/" + name, 2, 24, 48000));
    w.Write(data.data(), frames);
    ASSERT_TRUE(w.Close());
  }
  // A grey picture of one brightness in the images folder.
  void WritePicture(const std::string& name, uint8_t grey) {
    ASSERT_TRUE(CreateDirectories(dir + "/images"));
    std::vector<uint8_t> pixels(40 * 20, grey);
    WriteTestPng(dir + "/images/" + name, pixels.data(), 40, 20, 1);
  }
  // The frames of the sample voice v plays, 0 for none.
  int SampleFrames(int v) {
    auto* sampler = dynamic_cast<SamplerEngine*>(engine->voices[v].engine);
    return sampler != nullptr && sampler->sample() ? sampler->sample()->frames : 0;
  }
  // "" when the two texts are the same, else their first line that differs,
  // control characters shown by name.
  static std::string FirstDifference(const std::string& got, const std::string& want) {
    const std::vector<std::string> a = testing::Lines(got), b = testing::Lines(want);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
      if (x != y) return "line " + std::to_string(i + 1) + ": \"" + ShowControlCharacters(x) + "\" for \"" +
                         ShowControlCharacters(y) + "\"";
    }
    return got == want ? "" : "line ends differ";
  }
  // The project and the App made anew, as after a restart, before a load.
  void Restart() {
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      ResetProject(*project, *engine);
    }
    MakeApp();
  }
  std::string LastName() const { return app->last_recording.substr(app->last_recording.find_last_of('/') + 1); }
  // The demo's message, unless the demo's picture (not in this scratch
  // folder) was reported after it.
  bool DemoMessage() {
    return app->message == "DEMO LOADED - PRESS START" || app->message.rfind("CAN'T READ ", 0) == 0;
  }
};

TEST_F(AppSlotsTest, SlotPathsAreNumberedFromOne) {
  EXPECT_EQ(app->SlotPath(0), dir + "/projects/P01.mrd");
  EXPECT_EQ(app->SlotPath(15), dir + "/projects/P16.mrd");
  EXPECT_EQ(app->AutosavePath(), dir + "/projects/autosave.mrd");
  EXPECT_EQ(app->SettingsPath(), dir + "/settings.cfg");
}

TEST_F(AppSlotsTest, SaveThenLoadRestoresTheProject) {
  CopyText(project->name, "SAVED SONG");
  app->SaveSlot(0);
  EXPECT_EQ(app->message, "SAVED TO SLOT 01");
  ASSERT_TRUE(Exists(app->SlotPath(0)));
  EXPECT_EQ(Read(app->SlotPath(0)).rfind("FENTROLA", 0), 0u);

  CopyText(project->name, "CHANGED");
  events.clear();
  EXPECT_TRUE(app->LoadSlot(0));
  EXPECT_STREQ(project->name, "SAVED SONG");
  EXPECT_EQ(app->message, "LOADED SLOT 01");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, kStop);
  EXPECT_EQ(events[1].kind, kAllNotesOff);
}

TEST_F(AppSlotsTest, EmptySlotChangesNothing) {
  CopyText(project->name, "KEEP");
  EXPECT_FALSE(app->LoadSlot(4));
  EXPECT_EQ(app->message, "SLOT IS EMPTY");
  EXPECT_STREQ(project->name, "KEEP");
  EXPECT_TRUE(events.empty());  // the transport keeps running
}

TEST_F(AppSlotsTest, SlotThatIsNotAProjectLeavesProjectAndTransportAlone) {
  CreateDirectories(dir + "/projects");
  ASSERT_TRUE(WriteFileAtomic(app->SlotPath(2), "this is not a project\nend\n"));
  CopyText(project->name, "KEEP");
  SharedStore(project->bpm, 133.0f);
  EXPECT_FALSE(app->LoadSlot(2));
  EXPECT_EQ(app->message, "SLOT IS NOT A PROJECT");
  EXPECT_STREQ(project->name, "KEEP");
  EXPECT_FLOAT_EQ(project->bpm, 133.0f);
  EXPECT_TRUE(events.empty());
}

TEST_F(AppSlotsTest, FailedSaveSaysSoAndKeepsThePreviousFile) {
  CopyText(project->name, "FIRST");
  app->SaveSlot(0);
  const std::string before = Read(app->SlotPath(0));
  // The temporary file cannot be made: a folder sits where it would go. (A
  // read-only folder would not stop a test running as root.)
  std::filesystem::create_directory(app->SlotPath(0) + ".tmp");
  CopyText(project->name, "SECOND");
  app->SaveSlot(0);
  EXPECT_EQ(app->message, "SAVE FAILED - FOLDER MISSING OR BLOCKED");
  EXPECT_EQ(Read(app->SlotPath(0)), before);
}

TEST_F(AppSlotsTest, SaveIntoAFolderThatCannotBeMadeFails) {
  ASSERT_TRUE(WriteFileAtomic(dir + "/projects", "a file where the folder should be"));
  app->SaveSlot(3);
  EXPECT_EQ(app->message, "SAVE FAILED - FOLDER MISSING OR BLOCKED");
}

// A full card and a read-only one are told apart, for a slot save and for a
// mix recording that cannot start, and the slot saved before stays whole.
TEST_F(AppSlotsTest, AFullOrReadOnlyCardSaysWhich) {
  fenttest::SmallCard projects(dir + "/projects", 256 * 1024);
  fenttest::SmallCard recordings(dir + "/recordings", 16 * 1024);
  if (!projects.Mounted() || !recordings.Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  app->SaveSlot(0);
  ASSERT_EQ(app->message, "SAVED TO SLOT 01");
  const std::string saved = Read(app->SlotPath(0));
  FillCard(dir + "/projects");
  FillCard(dir + "/recordings");

  CopyText(project->name, "LATER");
  app->SaveSlot(0);
  EXPECT_EQ(app->message, "SAVE FAILED - CARD FULL");
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "CANNOT WRITE RECORDINGS FOLDER - CARD FULL");
  EXPECT_FALSE(recorder->recording.load());

  ASSERT_TRUE(projects.MakeReadOnly());
  ASSERT_TRUE(recordings.MakeReadOnly());
  app->SaveSlot(0);
  EXPECT_EQ(app->message, "SAVE FAILED - CARD READ-ONLY");
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "CANNOT WRITE RECORDINGS FOLDER - CARD READ-ONLY");
  EXPECT_FALSE(recorder->recording.load());
  EXPECT_EQ(Read(app->SlotPath(0)), saved);
}

// A folder not there yet that cannot be made (a read-only card, a base
// folder that may not be written) is the cause every write into it names:
// a slot save, a mix recording's start, a sampler take and QUIT, never the
// "missing" that follows from it.
TEST_F(AppSlotsTest, AFolderThatCannotBeMadeNamesItsCause) {
  const struct {
    const char* base;
    bool read_only_card;
    std::string words;
  } cases[] = {
      {"a read-only card", true, "CARD READ-ONLY"},
      {"a base folder nobody may write", false, "FOLDER NOT WRITABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    std::unique_ptr<fenttest::SmallCard> card;
    std::optional<fenttest::FilesAsUser> user;
    if (c.read_only_card) {
      card = std::make_unique<fenttest::SmallCard>(dir, 64 * 1024);
      if (!card->Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
      ASSERT_TRUE(card->MakeReadOnly());
    } else {
      ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
      user.emplace();
    }
    recorder = std::make_unique<MixRecorder>();
    MakeApp();
    PutModule(8, FindEngine("sampler"));

    app->SaveSlot(0);
    EXPECT_EQ(app->message, "SAVE FAILED - " + c.words);
    app->ToggleMixRecording();
    EXPECT_EQ(app->message, "CANNOT WRITE RECORDINGS FOLDER - " + c.words);
    EXPECT_FALSE(recorder->recording.load());
    app->StartRecording(8, 0);
    FillSampleRecorder(0, 48000, 0);
    Tap(kA);
    EXPECT_EQ(app->message, "CAN'T WRITE REC_001.wav (" + c.words + ")");
    app->QuitFromMenu();
    EXPECT_FALSE(app->quit);
    EXPECT_EQ(app->confirm_prompt, "AUTOSAVE + SETTINGS FAILED - " + c.words);
    for (const char* folder : {"/projects", "/recordings", "/samples"}) EXPECT_FALSE(PathOccupied(dir + folder));

    app.reset();
    user.reset();
    card.reset();
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  }
}

TEST_F(AppSlotsTest, FirstStartLoadsTheDemoAtSlotOne) {
  app->LoadStartupState();
  EXPECT_TRUE(DemoMessage()) << app->message;
  EXPECT_EQ(app->current_slot, 0);
  EXPECT_STRNE(project->name, "UNTITLED");
  EXPECT_FALSE(Exists(app->AutosavePath()));  // nothing written at start
}

TEST_F(AppSlotsTest, CorruptAutosaveFallsBackToTheDemoAndIsNotOverwritten) {
  CreateDirectories(dir + "/projects");
  const std::string junk = std::string("\x00\x01garbage", 9) + "\nmore\n";
  ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), junk));
  app->LoadStartupState();
  EXPECT_EQ(app->message, "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT");
  EXPECT_STRNE(project->name, "UNTITLED");
  app->SaveSlot(1);  // saving elsewhere leaves it alone too
  EXPECT_EQ(Read(app->AutosavePath()), junk);
}

// A FIFO or a link to an endless device in place of each file read at start
// (settings, autosave, a slot): refused at once, never read or waited on;
// the program starts on its defaults and the demo.
TEST_F(AppSlotsTest, FifosAndDevicesInPlaceOfItsFilesStartTheDemo) {
  for (const bool fifo : {true, false}) {
    MakeApp();
    std::filesystem::remove_all(dir + "/projects");
    std::filesystem::remove(app->SettingsPath());
    CreateDirectories(dir + "/projects");
    std::filesystem::remove_all(dir + "/images");
    std::filesystem::remove_all(dir + "/samples");
    CreateDirectories(dir + "/images");
    CreateDirectories(dir + "/samples");
    // The demo's picture and one of its samples too.
    for (const std::string& path : {app->SettingsPath(), app->AutosavePath(), app->SlotPath(0),
                                    dir + "/images/horizon.png", dir + "/samples/glass_bell.wav"}) {
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      } else {
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
      }
    }
    app->LoadStartupState();
    // Both files stood there: the screen says so, and the demo plays.
    EXPECT_EQ(app->message, "AUTOSAVE + SETTINGS UNREADABLE - FILES KEPT") << fifo;
    EXPECT_EQ(app->current_slot, 0);
    EXPECT_STRNE(project->name, "UNTITLED");
    CopyText(project->name, "KEEP");
    EXPECT_FALSE(app->LoadSlot(0));
    EXPECT_EQ(app->message, "SLOT IS NOT A PROJECT");
    EXPECT_STREQ(project->name, "KEEP");
  }
}

// The user's autosave or settings.cfg stands at start-up but cannot be loaded
// whole: the screen says so, and the exit keeps the file (moved aside as
// ".bad") instead of writing the demo or the defaults over it.
TEST_F(AppSlotsTest, AFileThatCouldNotBeLoadedIsKeptAsideNotOverwritten) {
  CopyText(project->name, "MY SONG");
  const std::string song = SaveProjectText(*project);
  const auto put = [](const std::string& text) {
    return [text](const std::string& path) { ASSERT_TRUE(WriteFileAtomic(path, text)); };
  };
  struct Case {
    const char* name;
    bool autosave;  // else settings.cfg
    std::function<void(const std::string&)> plant;
    const char* message;
    bool same_bytes;  // the kept file holds what was planted, byte for byte
  };
  const Case cases[] = {
      {"byte-order mark", true, put("\xEF\xBB\xBF" + song), "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT", true},
      {"binary junk", true, put(std::string("\x00\x01junk", 6)), "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT",
       true},
      {"cut short", true, put(song.substr(0, song.size() / 2)), "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT",
       true},
      {"too large", true,
       [&](const std::string& path) {
         put(song)(path);
         ASSERT_EQ(truncate(path.c_str(), kMaxTextFileBytes + 1), 0);
       },
       "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT", true},
      {"a folder", true, [](const std::string& path) { ASSERT_TRUE(CreateDirectories(path)); },
       "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT", false},
      {"a link to itself", true, [](const std::string& path) { ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0); },
       "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT", false},
      {"settings: a folder", false, [](const std::string& path) { ASSERT_TRUE(CreateDirectories(path)); },
       "SETTINGS UNREADABLE - DEFAULTS USED, FILE KEPT", false},
      {"settings: too large", false,
       [&](const std::string& path) {
         put("last_project 3\n")(path);
         ASSERT_EQ(truncate(path.c_str(), kMaxTextFileBytes + 1), 0);
       },
       "SETTINGS UNREADABLE - DEFAULTS USED, FILE KEPT", true},
      // One byte over the bound, good lines first: refused by its size alone,
      // so even the first line is not applied.
      {"settings: a runaway line past 64 kB", false,
       [&](const std::string& path) {
         std::string text = "last_project 3\n";
         while (static_cast<int64_t>(text.size()) <= kMaxSettingsBytes) text += "k 1 ";
         text.resize(static_cast<size_t>(kMaxSettingsBytes) + 1);
         put(text)(path);
       },
       "SETTINGS UNREADABLE - DEFAULTS USED, FILE KEPT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    ASSERT_TRUE(CreateDirectories(dir + "/projects"));
    settings = Settings{};
    MakeApp();
    const std::string path = c.autosave ? app->AutosavePath() : app->SettingsPath();
    c.plant(path);
    std::string planted;
    if (c.same_bytes) {
      ASSERT_TRUE(ReadWholeFile(path, planted, 2 * kMaxTextFileBytes));
    }

    app->LoadStartupState();
    EXPECT_EQ(app->message, c.message);
    if (!c.autosave) {
      EXPECT_EQ(app->current_slot, 0) << "defaults, nothing of the file";
    }
    app->SaveShutdownState();

    // The exit wrote its own files, and the planted one is kept beside.
    std::string autosave;
    ASSERT_TRUE(ReadWholeFile(app->AutosavePath(), autosave));
    EXPECT_TRUE(ProjectTextComplete(autosave.c_str()));
    std::string cfg;
    ASSERT_TRUE(ReadWholeFile(app->SettingsPath(), cfg));
    ASSERT_TRUE(PathOccupied(path + ".bad"));
    if (c.same_bytes) {
      std::string kept;
      ASSERT_TRUE(ReadWholeFile(path + ".bad", kept, 2 * kMaxTextFileBytes));
      EXPECT_TRUE(kept == planted);
    } else {
      EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path + ".bad")));
    }
    // The file written in its place loads at the next start without a word.
    MakeApp();
    app->LoadStartupState();
    EXPECT_EQ(app->message.find("UNREADABLE"), std::string::npos) << app->message;
    EXPECT_EQ(app->message.find("CUT SHORT"), std::string::npos) << app->message;
  }
}

// A second unreadable autosave does not push out the first one kept.
TEST_F(AppSlotsTest, KeptFilesAreNeverReplaced) {
  CreateDirectories(dir + "/projects");
  for (const char* junk : {"first junk\n", "second junk\n"}) {
    MakeApp();
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), junk));
    app->LoadStartupState();
    app->SaveShutdownState();
  }
  EXPECT_EQ(Read(app->AutosavePath() + ".bad"), "first junk\n");
  EXPECT_EQ(Read(app->AutosavePath() + ".bad2"), "second junk\n");
}

// A slot file that stands there but cannot be read is not called empty.
TEST_F(AppSlotsTest, ASlotThatCannotBeReadSaysSo) {
  CreateDirectories(dir + "/projects");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* message;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, "SLOT IS EMPTY"},
      {"a link to itself", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
       "SLOT CANNOT BE READ"},
      {"a link to a card that is gone", [](const std::string& p) {
         ASSERT_EQ(symlink("/nonexistent/card/P03.mrd", p.c_str()), 0);
       }, "SLOT CANNOT BE READ"},
      {"a folder", [](const std::string& p) { ASSERT_TRUE(CreateDirectories(p)); }, "SLOT IS NOT A PROJECT"},
      {"no read permission", [](const std::string& p) {
         ASSERT_TRUE(WriteFileAtomic(p, "FENTROLA 1\nend\n"));
         ASSERT_EQ(chmod(p.c_str(), 0), 0);
       }, geteuid() == 0 ? "LOADED SLOT 03" : "SLOT CANNOT BE READ"},  // root reads it anyway
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(app->SlotPath(2));
    c.plant(app->SlotPath(2));
    app->LoadSlot(2);
    EXPECT_EQ(app->message, c.message);
  }
}

// LOAD SLOT on the SYS page, as the user reaches it: a slot shown "(EMPTY)"
// says so at once, with no question about losing unsaved changes; a slot
// with a file there (a project, or one that cannot be read) asks first.
TEST_F(AppSlotsTest, LoadSlotAsksOnlyWhenThereIsAFileToLoad) {
  CreateDirectories(dir + "/projects");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* row;     // the SLOT row's value
    const char* prompt;  // "" when nothing is asked
    const char* message;
  };
  const Case cases[] = {
      {"never saved", [](const std::string&) {}, "02 (EMPTY)", "", "SLOT IS EMPTY"},
      {"a project", [this](const std::string&) { app->SaveSlot(1); }, "02 UNSAVED",
       "LOAD SLOT 2? UNSAVED CHANGES ARE LOST", ""},
      {"a link to itself", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
       "02 (UNREADABLE)", "LOAD SLOT 2? UNSAVED CHANGES ARE LOST", ""},
  };
  app->custom_layout = nullptr;
  app->SetPage(kSys);
  app->current_slot = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(app->SlotPath(1));
    CopyText(project->name, "UNSAVED");
    c.plant(app->SlotPath(1));
    app->SetPage(kSys);
    app->message.clear();
    events.clear();
    app->RebuildControls();
    ASSERT_TRUE(FocusOn(kCtlSysRow, 1));  // LOAD SLOT
    EXPECT_EQ(SysRowValue(*app, 0), c.row);
    Tap(kA);
    EXPECT_EQ(app->confirm_prompt, c.prompt);
    EXPECT_EQ(app->message, c.message);
    EXPECT_STREQ(project->name, "UNSAVED");
    EXPECT_TRUE(events.empty());
    if (!app->confirm_prompt.empty()) Tap(kB);
  }
}

// A project file the writer did not finish (its closing "end" line missing)
// loads what it holds, and the screen says it is cut short; old files and
// other line ends load as before.
TEST_F(AppSlotsTest, ASlotCutShortLoadsInPartAndSaysSo) {
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    LoadDemoProject(*project, *engine);
  }
  // Without the demo's samples and picture (not in this scratch folder):
  // the cut is the news here.
  for (auto& sample : project->track_sample) CopyText(sample, "");
  CopyText(project->image_file, "");
  const std::string whole = SaveProjectText(*project);
  ASSERT_GT(whole.size(), 3000u);
  std::string crlf;
  for (char ch : whole) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const std::string older = "MIREDUNE 1\nname OLD SONG\nbpm 97\nend";  // no last line feed
  const std::string broken = "FENTROLA 1\nname OLD SONG\ntrack_sample 8 a\nend\nb.wav\nbpm 97\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"whole", whole, "LOADED SLOT 01"},
      {"line ends of another system", crlf, "LOADED SLOT 01"},
      {"an older file", older, "LOADED SLOT 01"},
      {"cut at 3000 bytes", whole.substr(0, 3000), "SLOT 01 IS CUT SHORT - LOADED IN PART"},
      {"cut before the last line", whole.substr(0, whole.size() - 4), "SLOT 01 IS CUT SHORT - LOADED IN PART"},
      {"cut inside the last line", whole.substr(0, whole.size() - 2), "SLOT 01 IS CUT SHORT - LOADED IN PART"},
      // An older version wrote a sample named across lines raw: its "end"
      // line is not the file's.
      // (Its sample "a" is not in the folder.)
      {"an older file whose sample name broke its lines", broken + "end\n", "LOADED SLOT 01 - 1 SAMPLE NOT LOADED"},
      {"the same cut after the name's end line", broken,
       "SLOT 01 IS CUT SHORT - LOADED IN PART, 1 SAMPLE NOT LOADED"},
  };
  CreateDirectories(dir + "/projects");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileAtomic(app->SlotPath(0), c.text));
    EXPECT_TRUE(app->LoadSlot(0));
    EXPECT_EQ(app->message, c.message);
    EXPECT_EQ(Read(app->SlotPath(0)), c.text) << "the file itself is left as it was";
  }
}

// A project loads whatever of its samples and picture cannot be loaded,
// and the load's message says that something was not loaded (each file's
// own CAN'T READ or CAN'T USE would be gone under it); the VOICE and IMAGE
// pages say which and why. Unreadable files, a name too long for its field
// (cut, it names no file), and a name holding a control character alike.
TEST_F(AppSlotsTest, ALoadSaysWhatItCouldNotLoad) {
  ASSERT_TRUE(CreateDirectories(dir + "/projects"));
  ASSERT_TRUE(CreateDirectories(dir + "/samples"));
  ASSERT_TRUE(CreateDirectories(dir + "/images"));
  ASSERT_TRUE(WriteFileAtomic(dir + "/samples/junk.wav", "hello bell"));
  ASSERT_TRUE(WriteFileAtomic(dir + "/images/junk.png", "hello sky"));
  const wavtest::Bytes wav = wavtest::SimpleWav(1, 1, 48000, 16, wavtest::Bytes(64, 0));
  ASSERT_TRUE(WriteFileAtomic(dir + "/samples/good.wav", std::string(wav.begin(), wav.end())));
  std::vector<uint8_t> pixels(40 * 20, 128);
  ASSERT_TRUE(WriteTestPng(dir + "/images/good.png", pixels.data(), 40, 20, 1));
  const std::string long_name(80, 'w');
  const struct {
    const char* what;
    std::string lines;
    bool complete;
    const char* message;
    bool sample_fault, picture_fault;  // what voice 9 and the IMAGE page then say
  } cases[] = {
      {"every file loads", "track_sample 8 good.wav\nimage_file good.png\n", true, "LOADED SLOT 01", false, false},
      {"an unreadable sample", "track_sample 8 junk.wav\nimage_file good.png\n", true,
       "LOADED SLOT 01 - 1 SAMPLE NOT LOADED", true, false},
      {"an unreadable picture", "track_sample 8 good.wav\nimage_file junk.png\n", true,
       "LOADED SLOT 01 - PICTURE NOT LOADED", false, true},
      {"a sample name too long", "track_sample 8 " + long_name + ".wav\n", true,
       "LOADED SLOT 01 - 1 SAMPLE NOT LOADED", true, false},
      {"a picture name too long", "image_file " + long_name + ".png\n", true, "LOADED SLOT 01 - PICTURE NOT LOADED",
       false, true},
      {"a sample name holding a control character", "track_sample 8 a\x1B" "b.wav\n", true,
       "LOADED SLOT 01 - 1 SAMPLE NOT LOADED", true, false},
      {"a picture name holding a control character", "image_file a\x1B" "b.png\n", true,
       "LOADED SLOT 01 - PICTURE NOT LOADED", false, true},
      {"two samples and the picture", "track_sample 8 junk.wav\ntrack_sample 9 gone.wav\nimage_file junk.png\n", true,
       "LOADED SLOT 01 - 2 SAMPLES + PICTURE NOT LOADED", true, true},
      {"a file cut short", "track_sample 8 junk.wav\n", false,
       "SLOT 01 IS CUT SHORT - LOADED IN PART, 1 SAMPLE NOT LOADED", true, false},
      // Counted as what they are: one file, however many voices name it.
      {"one missing sample named by two voices", "track_sample 8 snare.wav\ntrack_sample 9 snare.wav\n", true,
       "LOADED SLOT 01 - 1 SAMPLE NOT LOADED", true, false},
      {"a module id with a blank after it", "engine 8 sampler \ntrack_sample 8 junk.wav\n", true,
       "LOADED SLOT 01 - 1 SAMPLE NOT LOADED", true, false},
      {"a module not installed", "engine 4 gone-synth\n", true, "LOADED SLOT 01 - 1 MODULE NOT LOADED", false,
       false},
      {"two modules not installed on three voices", "engine 3 gone-synth\nengine 4 gone-synth\nengine 5 gone-fm\n",
       true, "LOADED SLOT 01 - 2 MODULES NOT LOADED", false, false},
      {"a module, a sample on two voices and the picture",
       "engine 4 gone-synth\ntrack_sample 8 junk.wav\ntrack_sample 9 junk.wav\nimage_file junk.png\n", false,
       "SLOT 01 IS CUT SHORT - LOADED IN PART, 1 MODULE + 1 SAMPLE + PICTURE NOT LOADED", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(app->SlotPath(0), "FENTROLA 1\nname FILES\n" + c.lines + (c.complete ? "end\n" : "")));
    ASSERT_TRUE(app->LoadSlot(0));
    EXPECT_EQ(app->message, c.message);
    EXPECT_EQ(app->VoiceSampleFault(8).Any(), c.sample_fault);
    EXPECT_EQ(app->ImageFault().Any(), c.picture_fault);
  }
}

// The start resumes the autosave the same way: one file not loaded keeps
// its own message, naming it; more than one are counted, and beside the
// start's own news about the user's files they are counted as files, so
// that none goes unsaid.
TEST_F(AppSlotsTest, TheStartSaysWhatOfTheResumedProjectItCouldNotLoad) {
  ASSERT_TRUE(CreateDirectories(dir + "/projects"));
  ASSERT_TRUE(CreateDirectories(dir + "/samples"));
  ASSERT_TRUE(WriteFileAtomic(dir + "/samples/junk.wav", "hello bell"));
  const struct {
    const char* what;
    std::string lines;
    bool complete;
    const char* message;
  } cases[] = {
      {"one sample", "track_sample 8 junk.wav\n", true, "CAN'T READ junk.wav (not a WAV file)"},
      {"a sample and the picture", "track_sample 8 junk.wav\nimage_file gone.png\n", true,
       "1 SAMPLE + PICTURE NOT LOADED"},
      {"one sample of an autosave cut short", "track_sample 8 junk.wav\n", false,
       "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT, 1 FILE NOT LOADED"},
      {"a sample and the picture of an autosave cut short", "track_sample 8 junk.wav\nimage_file gone.png\n", false,
       "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT, 2 FILES NOT LOADED"},
      // One file named by two voices is one file.
      {"one missing sample named by two voices", "track_sample 8 snare.wav\ntrack_sample 9 snare.wav\n", true,
       "CAN'T READ snare.wav (can't open)"},
      {"one missing sample named by two voices, of an autosave cut short",
       "track_sample 8 snare.wav\ntrack_sample 9 snare.wav\n", false,
       "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT, 1 FILE NOT LOADED"},
      // A module not installed says nothing else.
      {"a module not installed", "engine 4 gone-synth\n", true, "1 MODULE NOT LOADED"},
      {"a module and a sample", "engine 4 gone-synth\ntrack_sample 8 junk.wav\n", true,
       "1 MODULE + 1 SAMPLE NOT LOADED"},
      {"a module and a sample of an autosave cut short", "engine 4 gone-synth\ntrack_sample 8 junk.wav\n", false,
       "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT, 1 MODULE + 1 FILE NOT LOADED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(app->AutosavePath(), "FENTROLA 1\nname MINE\n" + c.lines + (c.complete ? "end\n" : "")));
    MakeApp();
    app->LoadStartupState();
    EXPECT_STREQ(project->name, "MINE");
    EXPECT_EQ(app->message, c.message);
  }
}

// A project name an earlier version cut inside a character, or one cut to
// its field when read, loads and saves back clean; a sample name the file
// cannot hold never reaches a saved file.
TEST_F(AppSlotsTest, NamesLoadAndSaveBackClean) {
  const std::string cafe = "Caf\xC3\xA9 fran\xC3\xA7" "ais tr\xC3\xA8s ";  // 22 bytes
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"a name cut to its field", "name " + cafe + "\xC3\xA9t\xC3\xA9"},
      {"a name holding a broken byte", "name " + cafe + "\xC3"},
  };
  CreateDirectories(dir + "/projects");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(app->SlotPath(0), "FENTROLA 1\n" + c.line + "\nend\n"));
    ASSERT_TRUE(app->LoadSlot(0));
    EXPECT_EQ(app->message, "LOADED SLOT 01");
    EXPECT_EQ(std::string(project->name), cafe);
    app->SaveSlot(1);
    const std::string saved = Read(app->SlotPath(1));
    EXPECT_NE(saved.find("\nname " + cafe + "\n"), std::string::npos);
  }

  const std::string across = "a\nend\nb.wav";
  std::memcpy(project->track_sample[8], across.c_str(), across.size() + 1);
  app->SaveSlot(2);
  EXPECT_EQ(app->message, "SAVED TO SLOT 03");
  const std::string saved = Read(app->SlotPath(2));
  EXPECT_EQ(saved.find("\nend\n"), saved.size() - 5) << "one end line, the last";
  EXPECT_EQ(saved.find("b.wav"), std::string::npos);
  ASSERT_TRUE(app->LoadSlot(2));
  EXPECT_EQ(app->message, "LOADED SLOT 03");
  EXPECT_STREQ(project->track_sample[8], "");
}

// A file name keeps its blanks at either end through a save and the next
// load: "  kick.wav" is another file than "kick.wav", which a trimmed name
// would play in its place.
TEST_F(AppSlotsTest, AFileNameWithBlanksAtItsEndsLoadsAsItWasSaved) {
  WriteTone("kick.wav", 100);
  WritePicture("dark.png", 51);
  const struct {
    const char* what;
    std::string name;
    bool picture;
    std::string line;
  } cases[] = {
      {"a sample with blanks before its name", "  kick.wav", false, "track_sample 8   kick.wav"},
      {"a sample with a blank at each end", " kick.wav ", false, "track_sample 8  kick.wav "},
      {"a picture with blanks before its name", "  dark.png", true, "image_file   dark.png"},
      {"a picture with blanks at both ends", " dark.png ", true, "image_file  dark.png "},
  };
  CreateDirectories(dir + "/projects");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.picture) {
      WritePicture(c.name, 204);
      ASSERT_TRUE(app->LoadImageFile(c.name));
    } else {
      WriteTone(c.name, 300);
      ASSERT_TRUE(app->LoadSample(8, c.name));
    }
    app->SaveSlot(0);
    const std::string saved = Read(app->SlotPath(0));
    const std::vector<std::string> lines = testing::Lines(saved);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;

    Restart();
    ASSERT_TRUE(app->LoadSlot(0));
    EXPECT_EQ(app->message, "LOADED SLOT 01");
    if (c.picture) {
      EXPECT_EQ(std::string(project->image_file), c.name);
      EXPECT_EQ(engine->image_scan.loaded, 1);
      EXPECT_FLOAT_EQ(engine->image_scan.lanes[0][0], 0.8f) << "the picture of that name, not dark.png";
    } else {
      EXPECT_EQ(std::string(project->track_sample[8]), c.name);
      EXPECT_EQ(SampleFrames(8), 300) << "the sample of that name, not kick.wav";
    }
    app->SaveSlot(1);
    EXPECT_EQ(FirstDifference(Read(app->SlotPath(1)), saved), "") << "written back the same";
    if (c.picture) {
      ASSERT_TRUE(app->LoadImageFile(""));
    } else {
      ASSERT_TRUE(app->LoadSample(8, ""));
    }
    ASSERT_EQ(std::remove((dir + (c.picture ? "/images/" : "/samples/") + c.name).c_str()), 0);
  }
}

// A project an earlier version saved with a tab or an escape in a file name
// (it took such names) loads with its samples and picture, and is saved back
// as it was read; only a name that holds a line break, which no save can
// write, is left out.
TEST_F(AppSlotsTest, AnOlderProjectsNamesWithControlCharactersAreSavedBackAsRead) {
  // That version's text: today's, with the names it wrote in place (the
  // format is the same).
  auto older = testing::FreshProject();
  CopyText(older->track_sample[8], "TAB_NAME");
  CopyText(older->track_sample[9], "ESC_NAME");
  CopyText(older->image_file, "PICTURE_NAME");
  std::string text = SaveProjectText(*older);
  const auto put = [&text](const std::string& mark, const std::string& name) {
    const size_t at = text.find(mark);
    ASSERT_NE(at, std::string::npos) << mark;
    text.replace(at, mark.size(), name);
  };
  put("TAB_NAME", "a\tb.wav");
  put("ESC_NAME", "esc\x1B[1m.wav");
  put("PICTURE_NAME", "tab\t.png");
  const std::string with_cr = "track_sample 7 x\ry.wav\n";
  std::string with_cr_text = text;
  with_cr_text.insert(with_cr_text.find("track_sample 8"), with_cr);
  WriteTone("a\tb.wav", 300);
  WriteTone("esc\x1B[1m.wav", 200);
  WritePicture("tab\t.png", 204);
  CreateDirectories(dir + "/projects");

  const struct {
    const char* what;
    std::string file;
    std::string saved;
  } cases[] = {
      {"names with a tab and an escape", text, text},
      {"and one with a carriage return inside", with_cr_text, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomic(app->SlotPath(0), c.file));
    Restart();
    ASSERT_TRUE(app->LoadSlot(0));
    EXPECT_STREQ(project->track_sample[8], "a\tb.wav");
    EXPECT_EQ(SampleFrames(8), 300);
    EXPECT_STREQ(project->track_sample[9], "esc\x1B[1m.wav");
    EXPECT_EQ(SampleFrames(9), 200);
    EXPECT_STREQ(project->image_file, "tab\t.png");
    EXPECT_EQ(engine->image_scan.loaded, 1);
    app->SaveSlot(1);
    EXPECT_EQ(app->message, "SAVED TO SLOT 02");
    EXPECT_EQ(FirstDifference(Read(app->SlotPath(1)), c.saved), "");
  }
}

// Something planted at the temporary file's name (a link out of the base
// folder, a FIFO) neither redirects nor holds up a save.
TEST_F(AppSlotsTest, APlantedTemporaryFileCannotRedirectOrStallASave) {
  CreateDirectories(dir + "/projects");
  const std::string tmp = app->SlotPath(0) + ".tmp";
  const std::string outside = dir + "/outside.txt";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  int fifo_fd = -1;
  const Case cases[] = {
      {"a link to a file outside", [&] {
         ASSERT_TRUE(WriteFileAtomic(outside, "not yours"));
         ASSERT_EQ(symlink(outside.c_str(), tmp.c_str()), 0);
       }},
      {"a link to a name outside", [&] { ASSERT_EQ(symlink(outside.c_str(), tmp.c_str()), 0); }},
      {"a FIFO", [&] {
         ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
         // Held open at both ends with room for a whole project, so that a
         // writer that opened it would fail instead of waiting for ever.
         fifo_fd = open(tmp.c_str(), O_RDWR | O_NONBLOCK);
         ASSERT_GE(fifo_fd, 0);
         fcntl(fifo_fd, F_SETPIPE_SZ, 1 << 20);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(outside);
    std::filesystem::remove(app->SlotPath(0));
    c.plant();
    const bool outside_before = std::filesystem::exists(outside);
    CopyText(project->name, c.name);
    app->SaveSlot(0);
    EXPECT_EQ(app->message, "SAVED TO SLOT 01");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(app->SlotPath(0))));
    EXPECT_TRUE(ProjectTextComplete(Read(app->SlotPath(0)).c_str()));
    EXPECT_FALSE(PathOccupied(tmp));
    if (outside_before) {
      EXPECT_EQ(Read(outside), "not yours");
    } else {
      EXPECT_FALSE(PathOccupied(outside));
    }
    if (fifo_fd >= 0) close(fifo_fd);
    fifo_fd = -1;
  }
}

TEST_F(AppSlotsTest, ShutdownSavesAutosaveAndSlotAndTheNextStartUsesThem) {
  app->LoadStartupState();
  app->current_slot = 5;
  CopyText(project->name, "LAST NIGHT");
  app->SaveShutdownState();
  EXPECT_NE(Read(app->SettingsPath()).find("last_project 5\n"), std::string::npos);

  CopyText(project->name, "OTHER");
  settings = Settings{};
  MakeApp();
  app->LoadStartupState();
  EXPECT_EQ(app->current_slot, 5);
  EXPECT_STREQ(project->name, "LAST NIGHT");  // the autosave, not slot 6
  EXPECT_FALSE(app->message == "DEMO LOADED - PRESS START");
}

TEST_F(AppSlotsTest, RunsWithWritesOffSaveNothing) {
  app->writes_enabled = false;
  app->SaveSlot(0);
  app->SaveShutdownState();
  EXPECT_FALSE(Exists(app->SlotPath(0)));
  EXPECT_FALSE(Exists(app->AutosavePath()));
  EXPECT_FALSE(Exists(app->SettingsPath()));
}

TEST_F(AppSlotsTest, QuickSaveWithSelectB) {
  app->current_slot = 15;
  Press(kSelect);
  Tap(kB);
  Release(kSelect);
  EXPECT_EQ(app->message, "SAVED TO SLOT 16");
  EXPECT_TRUE(Exists(app->SlotPath(15)));
}

TEST_F(AppSlotsTest, MixRecordingStartsAndStopsWithItsMessages) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  Press(kSelect);
  Tap(kX);
  Release(kSelect);
  EXPECT_EQ(app->message, "RECORDING MIX TO WAV");
  ASSERT_TRUE(recorder->recording.load());
  EXPECT_EQ(app->StatusBoxes()[2].text, "REC 00:00");
  app->ToggleMixRecording();
  EXPECT_FALSE(recorder->recording.load());
  ASSERT_FALSE(app->last_recording.empty());
  EXPECT_TRUE(Exists(app->last_recording));
  EXPECT_EQ(app->last_recording.rfind(dir + "/recordings/", 0), 0u);
  const std::string name = app->last_recording.substr(app->last_recording.find_last_of('/') + 1);
  EXPECT_EQ(app->message, "SAVED " + name);
}

// A take from which a stalled card made the recorder drop blocks says how
// much is missing instead of a plain "SAVED".
TEST_F(AppSlotsTest, AMixRecordingWithGapsSaysSo) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
  std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.0f);
  struct Case {
    int blocks;  // pushed while the writer is held
    const char* gaps;
  };
  const Case cases[] = {
      {100, ""},
      {MixRecorder::kRingBlocks + 1, " WITH 0.1 S OF GAPS"},  // one block, 4 ms, rounded up
      {MixRecorder::kRingBlocks + 250, " WITH 1.0 S OF GAPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    recorder->hold_writer.store(true);  // a stalled card
    app->ToggleMixRecording();
    ASSERT_TRUE(recorder->recording.load());
    for (int b = 0; b < c.blocks; ++b) {
      recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
    }
    recorder->hold_writer.store(false);
    app->ToggleMixRecording();
    const std::string name = app->last_recording.substr(app->last_recording.find_last_of('/') + 1);
    EXPECT_EQ(app->message, "SAVED " + name + c.gaps);
  }
}

// A card that fills during a take: the message says what is left of it,
// and every file left on the card plays to its end.
TEST_F(AppSlotsTest, AMixRecordingTheCardCutsShortSaysWhatIsLeft) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  SharedStore(settings.record_stems, 1);
  std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
  std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
  struct Case {
    rlim_t card_bytes;  // how large a file the card lets grow
    const char* message;
    int files;   // left on the card
    int frames;  // in each of them
  };
  const Case cases[] = {
      // 20000 bytes hold 3326 whole 24-bit stereo frames: 0.069 s, shown
      // rounded down, as no more than the file holds.
      {20000, "RECORDING FAILED (WRITE ERROR) - MIX CUT SHORT AT 0.0 S, 10 FILES CUT SHORT", 11, 3326},
      // 1.002 s: 48096 frames.
      {44 + 6 * 48096, "RECORDING FAILED (WRITE ERROR) - MIX CUT SHORT AT 1.0 S, 10 FILES CUT SHORT", 11, 48096},
      {44, "RECORDING FAILED (WRITE ERROR) - 11 FILES REMOVED", 0, 0},  // the headers and no frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card_bytes);
    std::filesystem::remove_all(dir + "/recordings");
    {
      wavtest::FileSizeLimit limit(c.card_bytes);
      app->ToggleMixRecording();
      ASSERT_TRUE(recorder->recording.load());
      for (int b = 0; b < 255; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
      app->ToggleMixRecording();
    }
    EXPECT_EQ(app->message, c.message);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/recordings")) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::string error;
      const auto take = LoadWav(entry.path().string(), &error);
      ASSERT_TRUE(take) << entry.path() << ": " << error;
      EXPECT_EQ(take->frames, c.frames) << entry.path();
      EXPECT_EQ(std::filesystem::file_size(entry.path()), 44u + 6u * c.frames) << entry.path();
    }
    EXPECT_EQ(files, c.files);
  }
}

TEST_F(AppSlotsTest, MixRecordingIntoAnUnwritableFolderSaysSo) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  ASSERT_TRUE(WriteFileAtomic(dir + "/recordings", "a file where the folder should be"));
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "CANNOT WRITE RECORDINGS FOLDER - FOLDER MISSING OR BLOCKED");
  EXPECT_FALSE(recorder->recording.load());
  app->writes_enabled = false;  // a fuzz run records nothing at all
  std::filesystem::remove(dir + "/recordings");
  app->ToggleMixRecording();
  EXPECT_FALSE(recorder->recording.load());
}

// A take that reaches the WAV size limit (handed small here) ends there and
// says so, whether the interface stops it or the user does; the mix and each
// stem hold exactly what fits, with headers to match.
TEST_F(AppSlotsTest, AMixRecordingEndsTruthfullyAtTheFileLimit) {
  constexpr int kFitFrames = 100 * MixRecorder::kBlockFrames;
  // Three bytes more than the frames: only whole frames are written.
  recorder = std::make_unique<MixRecorder>(6u * kFitFrames + 3u);
  MakeApp();
  SharedStore(settings.record_stems, 1);
  for (const bool user_stops : {false, true}) {
    SCOPED_TRACE(user_stops ? "stopped by the user" : "stopped at the limit");
    app->ToggleMixRecording();
    ASSERT_TRUE(recorder->recording.load());
    PushBlocks(150);
    if (user_stops) {
      app->ToggleMixRecording();
    } else {
      // The interface stops the take once the writer thread has reached the
      // limit (waited for, not timed).
      ASSERT_TRUE(testing::WaitForHandOff("the recorder to stop at the file limit", [&] { return !recorder->recording.load(); },
                                          [&] { app->Update(0.0f); }));
    }
    EXPECT_EQ(app->message, "RECORDING STOPPED AT THE 4 GB FILE LIMIT - SAVED " + LastName());
    const std::string stems = app->last_recording.substr(0, app->last_recording.size() - 4) + "_stems";
    std::vector<std::string> files{app->last_recording};
    for (const auto& entry : std::filesystem::directory_iterator(stems)) files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 11u);
    for (const std::string& file : files) {
      std::string error;
      const auto take = LoadWav(file, &error);
      ASSERT_TRUE(take) << file << ": " << error;
      EXPECT_EQ(take->frames, kFitFrames) << file;
      EXPECT_FALSE(take->cut_short) << file;
      EXPECT_EQ(std::filesystem::file_size(file), 44u + 6u * kFitFrames) << file;
    }
  }
  // Under the limit a take is plainly saved.
  app->ToggleMixRecording();
  PushBlocks(50);
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "SAVED " + LastName());
}

// Any entry at a recording's name takes it, a link leading nowhere too; stems
// that cannot be written are named at the start and at the stop.
TEST_F(AppSlotsTest, MixNamesSkipDanglingLinksAndFailedStemsAreSaid) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  SharedStore(settings.record_stems, 1);
  ASSERT_TRUE(CreateDirectories(dir + "/recordings"));
  // A link at the stems folder name of the second the take starts in (the
  // recorder's clock stands still for the test).
  recorder->wall_clock = [] { return std::time_t{1767225600}; };
  const std::time_t when = recorder->wall_clock();
  std::tm local{};
  char stamp[64];
  localtime_r(&when, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  const std::vector<std::string> planted = {std::string("FENTROLA_") + stamp};
  std::filesystem::create_symlink(dir + "/nowhere", dir + "/recordings/" + planted.back() + "_stems");
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "RECORDING MIX TO WAV");
  PushBlocks(10);
  app->ToggleMixRecording();
  const std::string name = LastName();
  EXPECT_EQ(app->message, "SAVED " + name);
  EXPECT_EQ(name, planted.back() + "_2.wav");
  int stems = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           app->last_recording.substr(0, app->last_recording.size() - 4) + "_stems")) {
    stems += entry.is_regular_file();
  }
  EXPECT_EQ(stems, MixRecorder::kVoices);
  for (const std::string& link : planted) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/recordings/" + link + "_stems"));
  }

  // A card with room for the mix file and no other entry: no stems folder.
  fenttest::SmallCard card(dir + "/recordings", 1024 * 1024, 2);
  if (!card.Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "RECORDING MIX TO WAV - STEMS FAILED (CARD FULL)");
  ASSERT_TRUE(recorder->recording.load());
  PushBlocks(10);
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "SAVED " + LastName() + " - STEMS FAILED");
  EXPECT_TRUE(FileExists(app->last_recording));
}

}  // namespace
}  // namespace fent
