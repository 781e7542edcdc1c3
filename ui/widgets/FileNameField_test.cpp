/*
 * Checks StoreFileName on a project's sample and image fields: a 63-byte name is kept whole, while
 * a 64-byte name or one with an inner NUL is refused and the field is left untouched. An empty
 * name clears the field.
 */
#include "ui/widgets/FileNameField.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/project/ProjectState.h"

namespace fent {
namespace {

TEST(FileNameFieldTest, NamesThatFitAreStoredWholeAndLongerOnesAreRefused) {
  ProjectState project;
  CopyText(project.track_sample[2], "kick.wav");
  const std::string exact(63, 'a');
  const std::string longer = std::string(60, 'b') + ".wav";  // 64 bytes
  EXPECT_TRUE(StoreFileName(project.track_sample[2], exact));
  EXPECT_EQ(std::string(project.track_sample[2]), exact);
  EXPECT_FALSE(StoreFileName(project.track_sample[2], longer));
  EXPECT_EQ(std::string(project.track_sample[2]), exact);  // unchanged, not cut
  // The explicit length of 3 keeps the NUL inside the string instead of ending it at "a".
  EXPECT_FALSE(StoreFileName(project.image_file, std::string("a\0b", 3)));
  EXPECT_TRUE(StoreFileName(project.image_file, ""));
  EXPECT_EQ(project.image_file[0], '\0');
}

}  // namespace
}  // namespace fent
