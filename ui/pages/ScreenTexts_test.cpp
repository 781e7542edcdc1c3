// The texts a user reads to learn the buttons, compared as text: a changed
// help row, SYS legend line or footer fails here even where a picture test
// would not notice it. The reference is golden/screen_texts.txt, made again
// with FENTROLA_UPDATE_GOLDEN=1 (look at the difference before committing
// it). Beside it, the footers' promises are held to what the buttons do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/HelpOverlay.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TextRecorder.h"
#include "ui/pages/SysPage.h"

namespace fent {
namespace {

using canvas_testing::TextRecorder;

std::string GoldenPath() {
  const std::string here = __FILE__;  // <source>/ui/pages/ScreenTexts_test.cpp
  return here.substr(0, here.rfind('/')) + "/golden/screen_texts.txt";
}

std::string FooterLine(App& app) {
  std::string line;
  for (const auto& [key, action] : app.HintPairs()) line += (line.empty() ? "" : "  ·  ") + key + " " + action;
  if (app.HelpHintShown()) line += "  ·  SELECT HELP";
  return line;
}

class ScreenTextsTest : public ::testing::Test, public AppFixture {
 protected:
  ScreenTextsTest() {
    app->custom_layout = nullptr;  // the real pages
    pixels_.assign(640 * 480, 0);
    canvas_.SetTextProbe(&recorder_);
  }

  // The texts one drawing call puts on a cleared screen.
  template <typename Draw>
  std::vector<std::string> TextsOf(Draw draw) {
    recorder_.texts.clear();
    canvas_.SetTarget(pixels_.data(), 640, 480, 640);
    canvas_.Clear(0xFF000000u);
    draw(canvas_);
    return recorder_.texts;
  }

  // Every kind of control the page (or the lock page) has, each focused in
  // turn, with each footer it shows there.
  void FootersOf(std::ostringstream& out, const std::string& label) {
    app->RebuildControls();
    std::set<std::pair<int, std::string>> seen;
    const std::vector<Control> controls = app->controls;
    int& focus = app->lock_page_open ? app->lock_focus : app->focus[app->page];
    for (size_t i = 0; i < controls.size(); ++i) {
      focus = static_cast<int>(i);
      const std::string line = FooterLine(*app);
      if (!seen.insert({controls[i].type, line}).second) continue;
      out << label << " / control type " << controls[i].type << ": " << line << "\n";
    }
    if (controls.empty()) out << label << ": " << FooterLine(*app) << "\n";
  }

  Canvas canvas_;
  std::vector<uint32_t> pixels_;
  TextRecorder recorder_;
};

TEST_F(ScreenTextsTest, HelpTablesSysLegendsAndFootersReadAsTheReference) {
  std::ostringstream out;
  PutModule(0, TestModuleIndex(false));  // a module without help of its own
  PutModule(1, FindEngine("sampler"));

  out << "== HELP: THIS PAGE, EACH PAGE, BESIDE THE CONTROL KINDS IT HAS\n";
  for (int page = 0; page < kPageCount; ++page) {
    app->SetPage(page);
    std::set<int> types;
    for (const Control& c : app->controls) types.insert(c.type);
    out << "-- " << HelpPageTitle(page) << " (controls:";
    for (int t : types) out << " " << t;
    out << ")\n";
    for (const HelpRow& row : HelpTables(page)) out << (row.key.empty() ? "" : "[" + row.key + "] ") << row.text << "\n";
  }
  out << "-- ANYWHERE\n";
  for (const HelpRow& row : HelpGlobalLegend()) out << "[" << row.key << "] " << row.text << "\n";

  out << "== HELP OVERLAY AS DRAWN ON THE RACK PAGE\n";
  app->SetPage(kRack);
  for (const std::string& t : TextsOf([&](Canvas& c) { app->DrawHelp(c); })) out << t << "\n";

  out << "== SYS PAGE AS DRAWN\n";
  app->SetPage(kSys);
  for (const std::string& t : TextsOf([&](Canvas& c) { app->DrawSysPage(c); })) out << t << "\n";

  out << "== FOOTERS\n";
  for (int page = 0; page < kPageCount; ++page) {
    app->SelectVoice(0);
    app->SetPage(page);
    FootersOf(out, PageName(page));
  }
  app->SelectVoice(1);
  app->SetPage(kVoice);
  FootersOf(out, "VOICE (SAMPLER)");
  app->SetPage(kSeq);
  app->lock_page_open = true;
  FootersOf(out, "lock page");
  app->lock_page_open = false;
  app->OpenList("LFO 1  SHAPE", {"SINE", "SAW"}, 0, 0, [](int) {});
  out << "list that plays live: " << FooterLine(*app) << "\n";
  app->CloseList(false);
  app->OpenSamplePicker(1);
  out << "sample list: " << FooterLine(*app) << "\n";
  app->list.selection = app->list.Count() - 1;
  out << "sample list on its last row (" << app->list.items.back() << "): " << FooterLine(*app) << "\n";
  app->CloseList(false);
  app->OpenImagePicker();
  out << "image list: " << FooterLine(*app) << "\n";
  app->CloseList(false);
  app->OpenEnginePicker(0);
  out << "module list: " << FooterLine(*app) << "\n";
  app->CloseList(false);
  app->help_open = true;
  out << "help: " << FooterLine(*app) << "\n";
  app->help_open = false;
  app->recording_open = true;
  out << "recording: " << FooterLine(*app) << "\n";
  app->recording_open = false;
  app->Confirm("SURE?", [] {});
  out << "question: " << FooterLine(*app) << "\n";

  const std::string text = out.str();
  if (const char* update = std::getenv("FENTROLA_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(GoldenPath(), std::ios::binary) << text;
    GTEST_SKIP() << "reference written";
  }
  std::ifstream in(GoldenPath(), std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing " << GoldenPath();
  std::stringstream reference;
  reference << in.rdbuf();
  // Line by line, so a failure names the line that changed.
  std::istringstream got(text), want(reference.str());
  std::string g, w;
  int line = 0;
  while (true) {
    const bool more_g = static_cast<bool>(std::getline(got, g));
    const bool more_w = static_cast<bool>(std::getline(want, w));
    ++line;
    if (!more_g && !more_w) break;
    ASSERT_EQ(g, w) << "line " << line << " of " << GoldenPath();
  }
}

// What the footer says A does is what A does, from where the focus starts.
TEST_F(ScreenTextsTest, TheFootersPromiseForAHoldsWhereTheFocusStarts) {
  PutModule(8, FindEngine("sampler"));
  const struct {
    const char* name;
    int page;
    int voice;
    int focus_type;  // 0: where the page opens
    const char* footer_a;
    const char* list_title;  // what A opens
  } cases[] = {
      {"sampler voice opens on its sample name", kVoice, 8, 0, "SAMPLE LIST", "V9 SAMPLER  SAMPLE"},
      {"the module box of a sampler", kVoice, 8, kCtlModuleChooser, "CHOOSE A MODULE", "V9  MODULE   (+ = PLUGIN)"},
      {"plaits' model box", kVoice, 0, kCtlModuleName, "MODEL LIST", "PLAITS  MODEL"},
      {"the module box of plaits", kVoice, 0, kCtlModuleChooser, "CHOOSE A MODULE", "V1  MODULE   (+ = PLUGIN)"},
      {"IMAGE load tile", kImage, 0, 0, "CHOOSE", "LOAD IMAGE  (IMAGES FOLDER)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->SetPage(kRack);
    app->focus[kVoice] = 0;
    app->SelectVoice(c.voice);
    app->SetPage(c.page);
    if (c.focus_type != 0) {
      for (size_t i = 0; i < app->controls.size(); ++i) {
        if (app->controls[i].type == c.focus_type) {
          app->focus[c.page] = static_cast<int>(i);
          break;
        }
      }
    }
    const auto hints = app->HintPairs();
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints[0], (std::pair<std::string, std::string>{"A", c.footer_a}));
    Tap(kA);
    ASSERT_TRUE(app->list.open);
    EXPECT_EQ(app->list.title, c.list_title);
    Tap(kB);
    EXPECT_FALSE(app->list.open);
  }
}

// On the recording screen only A, B and START work: SELECT opens no help and
// L1 turns no page, as the footer (which offers neither) says.
TEST_F(ScreenTextsTest, TheRecordingScreenOffersOnlyTheKeysThatWork) {
  PutModule(8, FindEngine("sampler"));
  app->SelectVoice(8);
  app->SetPage(kVoice);
  app->StartRecording(8, 0);
  ASSERT_TRUE(app->recording_open);
  EXPECT_EQ(FooterLine(*app), "A STOP AND KEEP  ·  B DISCARD  ·  START PLAY/STOP");
  Tap(kSelect);
  Tap(kL1);
  EXPECT_FALSE(app->help_open);
  EXPECT_EQ(app->page, kVoice);
  Tap(kB);
  EXPECT_FALSE(app->recording_open);
  EXPECT_EQ(app->message, "RECORDING DISCARDED");
}

// Every key a footer offers, on every page and focus kind, is explained by
// that page's help (its table or the global legend): a key row of the same
// button, a text that starts with the key and ":", or for A+DPAD a row of A
// with a direction.
TEST_F(ScreenTextsTest, EveryFooterKeyIsExplainedByItsPagesHelp) {
  auto norm = [](std::string k) {
    std::string out;
    for (char c : k.substr(0, k.find(" (HOLD)"))) {
      if (c != ' ') out += c;
    }
    return out;
  };
  PutModule(1, FindEngine("sampler"));
  std::string report;
  for (int voice : {0, 1}) {
    for (int page = 0; page < kPageCount; ++page) {
      app->SelectVoice(voice);
      app->SetPage(page);
      std::vector<HelpRow> rows = HelpTables(page);
      for (const HelpRow& r : HelpGlobalLegend()) rows.push_back(r);
      const std::vector<Control> controls = app->controls;
      for (size_t i = 0; i < std::max<size_t>(controls.size(), 1); ++i) {
        if (!controls.empty()) app->focus[page] = static_cast<int>(i);
        for (const auto& [key, action] : app->HintPairs()) {
          const std::string k = norm(key);
          bool explained = false;
          for (const HelpRow& r : rows) {
            const std::string rk = norm(r.key);
            explained |= rk == k || r.text.rfind(key + ":", 0) == 0 || (k == "A+DPAD" && rk.rfind("A+", 0) == 0);
          }
          if (!explained) report += std::string(PageName(page)) + ": " + key + " " + action + "\n";
        }
      }
    }
  }
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace fent
