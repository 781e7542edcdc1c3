#include "app/ControllerMappings.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/io/FileUtil.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

// Whatever stands at gamecontrollerdb.txt, start-up goes on: a FIFO with no
// writer, a folder or an oversized file is refused at once and SDL never
// opens it; a regular file's mappings reach SDL.
TEST(ControllerMappings, OnlyABoundedRegularFileReachesSdl) {
  std::string pattern = (fs::temp_directory_path() / "fent-pads-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  const std::string line = "03000000f00d0000beef000001000000,Test Pad,a:b0,b:b1,x:b2,y:b3,platform:Linux,\n";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    int added;
  };
  const Case cases[] = {
      {"a mapping file", [&](const std::string& p) { ASSERT_TRUE(WriteFileAtomic(p, line)); }, 1},
      {"missing", [](const std::string&) {}, -1},
      {"a FIFO nobody writes to", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, -1},
      {"a folder", [](const std::string& p) { ASSERT_TRUE(CreateDirectories(p)); }, -1},
      {"too large", [&](const std::string& p) {
         ASSERT_TRUE(WriteFileAtomic(p, line));
         ASSERT_EQ(truncate(p.c_str(), kMaxMappingFileBytes + 1), 0);
       }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/gamecontrollerdb.txt";
    fs::remove_all(path);
    c.plant(path);
    EXPECT_EQ(AddControllerMappingsFile(path), c.added);
  }
  SDL_Quit();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fent
