#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/module/ParamDesc.h"
#include "core/project/SharedValue.h"
#include "core/registry/EngineRegistry.h"
#include "ui/app/AppTestFixture.h"

namespace fent {
namespace app_list_test {

class AppListTest : public ::testing::Test, public AppFixture {};

// A list knob (a model, a shape, a play mode) whose value comes back from a
// file with six digits sits a hair off its step (5/6 reads back as
// 0.833333): its option list opens on the option in use and marks that row
// as the one in use, and a move then B leaves that option playing, for
// every option of every list knob of every built-in module.
TEST_F(AppListTest, AListKnobOpensOnTheOptionInUseFromSixDigits) {
  int knobs = 0;
  for (int index = 0; index < static_cast<int>(List().size()); ++index) {
    const RegistryEntry& entry = List()[index];
    if (entry.plugin || entry.missing) continue;
    PutModule(0, index);
    for (int p = 0; p < app->VoiceParamCount(0); ++p) {
      const ParamDesc& d = app->VoiceKnobDesc(0, p);
      const int n = d.option_count;
      if (d.kind != kParamList || n < 2) continue;
      ++knobs;
      // "%f" as six decimals, "%.6g" as the project file writes a value.
      for (const char* format : {"%f", "%.6g"}) {
        for (int k = 0; k < n; ++k) {
          char text[32];
          std::snprintf(text, sizeof(text), format, static_cast<double>(k) / (n - 1));
          SCOPED_TRACE(std::string(entry.id) + " " + SafeText(d.name) + " option " + std::to_string(k) + " of " +
                       std::to_string(n) + " stored as " + text);
          float& value = project->voice[0].values[p];
          value = std::strtof(text, nullptr);
          app->OpenModelPicker(0, p);
          ASSERT_TRUE(app->list.open);
          ASSERT_EQ(app->list.Count(), n);
          EXPECT_EQ(app->list.selection, k) << "opens on another option";
          EXPECT_EQ(app->list.initial, k) << "marks another option as the one in use";
          app->ListButton(k + 1 < n ? kDown : kUp);  // heard at once
          EXPECT_NE(OptionIndex(value, n), k);
          app->ListButton(kB);
          EXPECT_FALSE(app->list.open);
          EXPECT_EQ(OptionIndex(value, n), k) << "B left another option playing";
        }
      }
    }
  }
  EXPECT_GT(knobs, 5);  // the table is not empty
}

}  // namespace app_list_test
}  // namespace fent
