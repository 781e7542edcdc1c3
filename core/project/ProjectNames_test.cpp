// Names in project files: no name breaks a line of a saved file or fools the
// check that the file is whole, and a name cut to its field is cut between
// characters and saved back clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/module/Engine.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectState.h"
#include "core/project/ProjectWriter.h"
#include "core/registry/EngineRegistry.h"
#include "core/text/NameText.h"
#include "tests/support/ProjectText.h"
#include "tests/support/RichProject.h"

namespace fent {
namespace {

using testing::FreshProject;
using testing::Lines;

// A plug-in's module whose second knob is named across two lines, the
// second reading "end".
class LineBreakingKnobs : public Engine {
 public:
  const char* Name() override { return "BREAKS"; }
  const char* Subtitle() override { return ""; }
  const char* Description() override { return ""; }
  EngineIdentity Identity() override { return {0x808080, "tbreaks"}; }
  const char* Help() override { return ""; }
  int ParamCount() override { return 2; }
  const ParamDesc* Params() override {
    static const ParamDesc kParams[2] = {{"GOOD", "GOOD", kParamPercent, 0.5f, 0, nullptr},
                                         {"LINE\nend", "LINE", kParamPercent, 0.5f, 0, nullptr}};
    return kParams;
  }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* left, float* right, int frames, float) override {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  std::string DisplayText(const float*) override { return ""; }
};

// A plug-in's module whose id and knob names hold blanks at their ends and
// a tab, as nothing forbids.
class BlankEdgedKnobs : public LineBreakingKnobs {
 public:
  EngineIdentity Identity() override { return {0x808080, "blank edged"}; }
  int ParamCount() override { return 3; }
  const ParamDesc* Params() override {
    static const ParamDesc kParams[3] = {{" LEAD", "LEAD", kParamPercent, 0.5f, 0, nullptr},
                                         {"TRAIL ", "TRAIL", kParamPercent, 0.5f, 0, nullptr},
                                         {"TAB\tKNOB", "TAB", kParamPercent, 0.5f, 0, nullptr}};
    return kParams;
  }
};

void RegisterLineBreakingKnobs() {
  if (FindEngine("tbreaks") < 0) {
    RegisterEngine("tbreaks", "TEST", [] { return static_cast<Engine*>(new LineBreakingKnobs()); }, true,
                   kBuiltinAbi);
  }
  if (FindEngine("blank edged") < 0) {
    RegisterEngine("blank edged", "TEST", [] { return static_cast<Engine*>(new BlankEdgedKnobs()); }, true,
                   kBuiltinAbi);
  }
}

// A field filled byte for byte, as no copy of the program's would.
template <size_t N>
void Plant(char (&field)[N], const std::string& bytes) {
  std::memset(field, 0, N);
  std::memcpy(field, bytes.data(), bytes.size());
}

template <size_t N>
bool FieldEq(const char (&field)[N], const std::string& bytes) {
  return FieldText(field) == bytes;
}

// A sample name legal on the card, and three lines if written raw.
const std::string kAcrossLines = "a\nend\nb.wav";

TEST(ProjectNames, ANameThatWouldBreakALineIsLeftOutAndTheRestStaysWhole) {
  RegisterProjectTestModules();
  RegisterLineBreakingKnobs();
  const std::string fresh = SaveProjectText(*FreshProject());
  const struct Case {
    const char* what;
    std::function<void(ProjectState&)> spoil;
    const char* raw;       // what must appear nowhere in the text
    const char* left_out;  // the start of the line that must not be written
    bool rest_as_fresh;    // the text is the fresh project's otherwise
  } cases[] = {
      {"a sample named across lines", [](ProjectState& p) { Plant(p.track_sample[8], kAcrossLines); }, "a\nend",
       "track_sample 8", true},
      {"a picture name with a carriage return", [](ProjectState& p) { Plant(p.image_file, "x\rend.png"); },
       "x\rend", "image_file", true},
      {"a sample name with a carriage return inside", [](ProjectState& p) { Plant(p.track_sample[9], "cr\r.wav"); },
       "cr\r", "track_sample 9", true},
      {"a plug-in knob named across lines",
       [](ProjectState& p) {
         SetTestModule(p, 2, "tbreaks");
         p.track[0][2].steps[3].on = 1;
         p.track[0][2].steps[3].locks[0] = 100;
         p.track[0][2].steps[3].locks[1] = 200;
       },
       "LINE", "param 2 LINE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = FreshProject();
    c.spoil(*p);
    const std::string text = SaveProjectText(*p);
    EXPECT_EQ(text.find(c.raw), std::string::npos);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "end");
    for (size_t i = 0; i < lines.size(); ++i) {
      for (const char ch : lines[i]) {
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << "line " << i << ": " << lines[i];
      }
      if (i + 1 < lines.size()) EXPECT_NE(lines[i], "end") << "line " << i;
      EXPECT_NE(lines[i].rfind(c.left_out, 0), 0u) << lines[i];
    }
    EXPECT_TRUE(ProjectTextComplete(text.c_str()));
    if (c.rest_as_fresh) EXPECT_EQ(text, fresh);

    // What was written reads back whole and saves the same again.
    auto q = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(text.c_str(), *q));
    EXPECT_STREQ(q->track_sample[8], "");
    EXPECT_STREQ(q->image_file, "");
    EXPECT_EQ(SaveProjectText(*q), text);
  }
  // The plug-in's well-named knob and the step keep their lines; the lock
  // on the badly named knob goes with its name.
  auto p = FreshProject();
  cases[3].spoil(*p);
  const std::string text = SaveProjectText(*p);
  EXPECT_NE(text.find("\nparam 2 GOOD|0.5\n"), std::string::npos);
  EXPECT_NE(text.find("\nstep 0 2 3 1 60 100 4 100 1 0\nlock 0 2 3 GOOD|100\n"), std::string::npos);

  // A module id holding a carriage return (a damaged file) could not be
  // saved back: the voice keeps its module, and nothing of the id is saved,
  // neither its line nor lines kept for it.
  auto ghost = FreshProject();
  ASSERT_TRUE(ReadProjectText("FENTROLA 1\nengine 3 ghost\rid\nparam 3 CUTOFF|0.25\nend\n", *ghost));
  const std::string ghost_text = SaveProjectText(*ghost);
  EXPECT_EQ(ghost_text.find("ghost"), std::string::npos);
  EXPECT_EQ(ghost_text.find("CUTOFF"), std::string::npos);
  EXPECT_TRUE(ProjectTextComplete(ghost_text.c_str()));
}

// Every name is read back byte for byte, as the writer wrote it after its
// one blank: blanks at its ends and control characters other than a line
// break included.
TEST(ProjectNames, EveryNameIsReadBackAsItWasWritten) {
  RegisterProjectTestModules();
  RegisterLineBreakingKnobs();
  const struct Case {
    const char* what;
    std::function<void(ProjectState&)> set;
    std::vector<std::string> lines;  // each written whole
    std::function<bool(const ProjectState&)> read_back;
  } cases[] = {
      {"a sample with blanks before its name", [](ProjectState& p) { Plant(p.track_sample[8], "  kick.wav"); },
       {"track_sample 8   kick.wav"}, [](const ProjectState& p) { return FieldEq(p.track_sample[8], "  kick.wav"); }},
      {"a sample with blanks at its ends", [](ProjectState& p) { Plant(p.track_sample[9], " kick.wav  "); },
       {"track_sample 9  kick.wav  "},
       [](const ProjectState& p) { return FieldEq(p.track_sample[9], " kick.wav  "); }},
      {"a picture with a blank at each end", [](ProjectState& p) { Plant(p.image_file, " dark.png "); },
       {"image_file  dark.png "}, [](const ProjectState& p) { return FieldEq(p.image_file, " dark.png "); }},
      {"a sample name with a tab", [](ProjectState& p) { Plant(p.track_sample[8], "a\tb.wav"); },
       {"track_sample 8 a\tb.wav"}, [](const ProjectState& p) { return FieldEq(p.track_sample[8], "a\tb.wav"); }},
      {"a sample name starting with a tab", [](ProjectState& p) { Plant(p.track_sample[8], "\tb.wav"); },
       {"track_sample 8 \tb.wav"}, [](const ProjectState& p) { return FieldEq(p.track_sample[8], "\tb.wav"); }},
      {"a sample name with an escape", [](ProjectState& p) { Plant(p.track_sample[9], "esc\x1B[2J.wav"); },
       {"track_sample 9 esc\x1B[2J.wav"},
       [](const ProjectState& p) { return FieldEq(p.track_sample[9], "esc\x1B[2J.wav"); }},
      {"a plug-in's id and knob names with blanks at their ends and a tab",
       [](ProjectState& p) {
         SetTestModule(p, 2, "blank edged");
         p.voice[2].values[0] = 0.25f;
         p.voice[2].values[1] = 0.75f;
         p.voice[2].values[2] = 1.0f;
         p.voice[2].lfo[0].dest = 0;
         p.track[0][2].steps[3].on = 1;
         p.track[0][2].steps[3].locks[2] = 100;
       },
       {"engine 2 blank edged", "param 2  LEAD|0.25", "param 2 TRAIL |0.75", "param 2 TAB\tKNOB|1",
        "lock 0 2 3 TAB\tKNOB|100"},
       [](const ProjectState& p) {
         return FieldEq(p.module_id[2], "blank edged") && p.voice[2].values[0] == 0.25f &&
                p.voice[2].values[1] == 0.75f && p.voice[2].values[2] == 1.0f && p.voice[2].lfo[0].dest == 0 &&
                p.track[0][2].steps[3].locks[2] == 100;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = FreshProject();
    c.set(*p);
    const std::string text = SaveProjectText(*p);
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << ShowControlCharacters(line);
    }
    auto q = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(text.c_str(), *q));
    EXPECT_TRUE(c.read_back(*q));
    EXPECT_EQ(SaveProjectText(*q), text);
  }

  // Another system's line ends are taken off before the name is read: a name
  // an older version wrote with a carriage return at its end loads without
  // it, the one name not read back as it was written (nothing can choose it
  // now, and no save writes it).
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText("FENTROLA 1\r\ntrack_sample 8  kick.wav \r\ntrack_sample 9 cr.wav\r\r\nend\r\n", *p));
  EXPECT_STREQ(p->track_sample[8], " kick.wav ");
  EXPECT_STREQ(p->track_sample[9], "cr.wav");
}

TEST(ProjectNames, AProjectNameWithAControlCharacterKeepsItsOtherCharacters) {
  auto p = FreshProject();
  Plant(p->name, "MY\tSONG\x7F");
  const std::string text = SaveProjectText(*p);
  EXPECT_NE(text.find("\nname MY SONG \n"), std::string::npos);
}

TEST(ProjectNames, NamesCutToTheirFieldsAreCutBetweenCharactersAndSavedBackClean) {
  RegisterProjectTestModules();
  const std::string cafe = "Caf\xC3\xA9 fran\xC3\xA7" "ais tr\xC3\xA8s ";  // 22 bytes
  ASSERT_EQ(cafe.size(), 22u);
  using Field = std::function<std::string(const ProjectState&)>;
  const Field name = [](const ProjectState& p) { return std::string(p.name); };
  const Field sample = [](const ProjectState& p) { return std::string(p.track_sample[8]); };
  const Field picture = [](const ProjectState& p) { return std::string(p.image_file); };
  const struct Case {
    const char* what;
    std::string line;
    Field field;
    std::string loaded;
    std::string saved_line;
  } cases[] = {
      {"a name cut inside a character", "name " + cafe + "\xC3\xA9t\xC3\xA9", name, cafe, "name " + cafe},
      {"a name an earlier cut left broken", "name " + cafe + "\xC3", name, cafe, "name " + cafe},
      {"a stray byte inside a name", "name MY\xFFSONG", name, "MYSONG", "name MYSONG"},
      {"a name holding a control character", "name MY\x01SONG", name, "MY SONG", "name MY SONG"},
      {"a sample name cut inside a character", "track_sample 8 " + std::string(62, 's') + "\xC3\xA9.wav", sample,
       std::string(62, 's'), "track_sample 8 " + std::string(62, 's')},
      {"a picture name an earlier cut left broken", "image_file " + std::string(62, 'p') + "\xE2\x82", picture,
       std::string(62, 'p'), "image_file " + std::string(62, 'p')},
      // Bytes of another encoding inside a file name are the file's own.
      {"a sample name in another encoding", "track_sample 8 caf\xE9.wav", sample, "caf\xE9.wav",
       "track_sample 8 caf\xE9.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(("FENTROLA 1\n" + c.line + "\nend\n").c_str(), *p));
    EXPECT_EQ(c.field(*p), c.loaded);
    const std::string saved = SaveProjectText(*p);
    EXPECT_NE(saved.find("\n" + c.saved_line + "\n"), std::string::npos);
    auto q = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(saved.c_str(), *q));
    EXPECT_EQ(c.field(*q), c.loaded);
    EXPECT_EQ(SaveProjectText(*q), saved);
  }

  // Copies into a field cut between characters too.
  auto p = FreshProject();
  CopyText(p->name, cafe + "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(std::string(p->name), cafe);
  CopyText(p->module_id[1], "abcdefghijklm\xE2\x82\xAC");  // the euro sign takes bytes 14 to 16
  EXPECT_EQ(std::string(p->module_id[1]), "abcdefghijklm");
  // A module that is not installed is known by its id cut the same way,
  // and saved by the id the file gave.
  const std::string ghost = "nowhere-module\xC3\xB4-x";  // the "ô" takes bytes 15 and 16
  ASSERT_TRUE(ReadProjectText(("FENTROLA 1\nengine 4 " + ghost + "\nend\n").c_str(), *p));
  EXPECT_EQ(std::string(p->module_id[4]), "nowhere-module");
  EXPECT_NE(SaveProjectText(*p).find("\nengine 4 " + ghost + "\n"), std::string::npos);
}

TEST(ProjectNames, OnlyTheLastLineEndsAFile) {
  const struct {
    const char* what;
    std::string text;
    bool complete;
  } cases[] = {
      {"whole", "FENTROLA 1\nname X\nend\n", true},
      {"no last line feed", "FENTROLA 1\nname X\nend", true},
      {"line ends of another system", "FENTROLA 1\r\nname X\r\nend\r\n", true},
      {"blank lines after the end", "FENTROLA 1\nname X\nend\n\n \n", true},
      {"cut after an older file's name that broke its line",
       "FENTROLA 1\ntrack_sample 8 a\nend\nb.wav\nbpm 90\nsong 0 4", false},
      {"cut just before the last line", "FENTROLA 1\nend\nbpm 90\n", false},
      {"an end inside a line", "FENTROLA 1\nname end\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProjectTextComplete(c.text.c_str()), c.complete) << c.what;
}

}  // namespace
}  // namespace fent
