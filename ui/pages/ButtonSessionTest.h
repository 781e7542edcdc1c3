// A test fixture for sessions worked with the buttons alone: an App over a
// scratch base directory (removed afterwards), the test modules registered,
// and taps, holds and the focused control. Used by the tests only.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ui/pages/PageTestFixture.h"

namespace fent::pagetest {

class ButtonSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fent_session_XXXXXX";
    dir_ = mkdtemp(pattern);
    AllShapes();
    ShapeIndex(AllShapes().synth);
    f_ = std::make_unique<PageFixture>(dir_);
  }
  void TearDown() override {
    f_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  App& app() { return *f_->app; }
  void Tap(int b) {
    app().Button(b, true);
    app().Button(b, false);
  }
  void Hold(int held, int b, int times = 1) {
    app().Button(held, true);
    for (int i = 0; i < times; ++i) Tap(b);
    app().Button(held, false);
  }
  const Control& Focused() {
    app().RebuildControls();
    Control* c = app().SelectedControl();
    EXPECT_NE(c, nullptr);
    static Control none;
    return c ? *c : none;
  }

  std::string dir_;
  std::unique_ptr<PageFixture> f_;
};

}  // namespace fent::pagetest
