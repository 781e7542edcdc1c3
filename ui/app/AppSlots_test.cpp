#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/project/SharedValue.h"
#include "core/io/FileUtil.h"
#include "ui/app/AppTestFixture.h"

namespace fent {
namespace {

class AppSlotsTest : public ::testing::Test, public AppFixture {
 protected:
  std::string Read(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
  }
  bool Exists(const std::string& path) { return FileExists(path); }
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
  EXPECT_EQ(app->message, "SAVE FAILED - CARD READ-ONLY?");
  EXPECT_EQ(Read(app->SlotPath(0)), before);
}

TEST_F(AppSlotsTest, SaveIntoAFolderThatCannotBeMadeFails) {
  ASSERT_TRUE(WriteFileAtomic(dir + "/projects", "a file where the folder should be"));
  app->SaveSlot(3);
  EXPECT_EQ(app->message, "SAVE FAILED - CARD READ-ONLY?");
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
  EXPECT_TRUE(DemoMessage()) << app->message;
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
    EXPECT_TRUE(DemoMessage()) << fifo << " " << app->message;
    EXPECT_EQ(app->current_slot, 0);
    EXPECT_STRNE(project->name, "UNTITLED");
    CopyText(project->name, "KEEP");
    EXPECT_FALSE(app->LoadSlot(0));
    EXPECT_EQ(app->message, "SLOT IS NOT A PROJECT");
    EXPECT_STREQ(project->name, "KEEP");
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

TEST_F(AppSlotsTest, MixRecordingIntoAnUnwritableFolderSaysSo) {
  recorder = std::make_unique<MixRecorder>();
  MakeApp();
  ASSERT_TRUE(WriteFileAtomic(dir + "/recordings", "a file where the folder should be"));
  app->ToggleMixRecording();
  EXPECT_EQ(app->message, "CANNOT WRITE RECORDINGS FOLDER");
  EXPECT_FALSE(recorder->recording.load());
  app->writes_enabled = false;  // a fuzz run records nothing at all
  std::filesystem::remove(dir + "/recordings");
  app->ToggleMixRecording();
  EXPECT_FALSE(recorder->recording.load());
}

}  // namespace
}  // namespace fent
