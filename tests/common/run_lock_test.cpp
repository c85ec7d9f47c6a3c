// The run lock between two runs: which uses exclude each other, one folder under two names, and a
// lock given back when its holder ends. (A holder in another process: tests/cli/run_lock_test.cpp.)
#include "common/run_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace lumora {
namespace {

TEST(RunLock, UsesThatExcludeEachOther) {
  testing::TempFolder tmp;
  const std::string folder = tmp / "card";
  std::filesystem::create_directories(testing::FsPath(folder));
  struct LockCase {
    LockUse held;
    LockUse asked;
    LockResult result;
  };
  const LockCase cases[] = {
      {LockUse::Exclusive, LockUse::Exclusive, LockResult::InUse},
      {LockUse::Exclusive, LockUse::Shared, LockResult::InUse},
      {LockUse::Shared, LockUse::Exclusive, LockResult::InUse},
      {LockUse::Shared, LockUse::Shared, LockResult::Locked},
  };
  for (const LockCase &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.held) << " then " << static_cast<int>(c.asked));
    RunLock first;
    ASSERT_EQ(first.Add(folder, c.held), LockResult::Locked);
    RunLock second;
    // The same folder spelt otherwise: with a trailing separator and a detour through "..".
    EXPECT_EQ(second.Add(testing::NativePath(tmp / "card/../card/"), c.asked), c.result);
  }
  // Given back with its holder: the next run finds the folder free.
  {
    RunLock ended;
    ASSERT_EQ(ended.Add(folder, LockUse::Exclusive), LockResult::Locked);
  }
  RunLock next;
  EXPECT_EQ(next.Add(folder, LockUse::Exclusive), LockResult::Locked);
  // One run that names the folder twice (an import into its own source) holds it once.
  EXPECT_EQ(next.Add(folder, LockUse::Shared), LockResult::Locked);
  // Another folder is free; a missing one cannot be locked and keeps nobody out.
  EXPECT_EQ(next.Add(tmp.Path(), LockUse::Exclusive), LockResult::Locked);
  EXPECT_EQ(next.Add(tmp / "missing", LockUse::Exclusive), LockResult::NotLockable);
}

TEST(RunLock, InUseTextNamesTheFolderWithoutItsSeparator) {
  EXPECT_EQ(InUseText(testing::NativePath("/media/card/")),
            "\"" + testing::NativePath("/media/card") + "\" is in use by another Lumora run");
  EXPECT_EQ(InUseText("/"), "\"/\" is in use by another Lumora run");
}

} // namespace
} // namespace lumora
