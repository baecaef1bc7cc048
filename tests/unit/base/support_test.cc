// The small facilities of the base layer: weak pointers, the at-exit registry, UTF conversion,
// file walks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/atexitmanager.h"
#include "base/fileutil.h"
#include "base/onceclosure.h"
#include "base/utfconvert.h"
#include "base/weakptr.h"

namespace {

struct Target {
  int value = 7;
  base::WeakPtrFactory<Target> weak_factory{this};
};

TEST(WeakPtrTest, TurnsNullWhenFactoryGoes) {
  base::WeakPtr<Target> weak;
  {
    Target target;
    weak = target.weak_factory.GetWeakPtr();
    ASSERT_TRUE(weak);
    EXPECT_EQ(weak->value, 7);
  }
  EXPECT_FALSE(weak);
  EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakPtrTest, InvalidateKeepsLaterPointersValid) {
  Target target;
  auto before = target.weak_factory.GetWeakPtr();
  target.weak_factory.InvalidateWeakPtrs();
  auto after = target.weak_factory.GetWeakPtr();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

TEST(AtExitManagerTest, RunsLastRegisteredFirstAndNests) {
  std::vector<int> order;
  {
    base::AtExitManager outer;
    base::AtExitManager::RegisterCallback([&] { order.push_back(1); });
    {
      base::AtExitManager inner;
      base::AtExitManager::RegisterCallback([&] { order.push_back(10); });
      base::AtExitManager::RegisterCallback([&] {
        order.push_back(11);
        // A clean-up may register another; it runs too.
        base::AtExitManager::RegisterCallback([&] { order.push_back(12); });
      });
    }
    base::AtExitManager::RegisterCallback([&] { order.push_back(2); });
  }
  EXPECT_EQ(order, (std::vector<int>{11, 12, 10, 2, 1}));
  EXPECT_FALSE(base::AtExitManager::RegisterCallback([] {}));
}

TEST(OnceClosureTest, TakesMoveOnlyCapturesAndReleasesThemAfterRunning) {
  auto owned = std::make_shared<int>(5);
  std::weak_ptr<int> watch = owned;
  int seen = 0;
  base::OnceClosure closure(
      [p = std::make_unique<std::shared_ptr<int>>(std::move(owned)), &seen] { seen = **p; });
  std::move(closure).Run();
  EXPECT_EQ(seen, 5);
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(closure);
}

TEST(UtfConvertTest, RoundTripsAndRejectsInvalidInput) {
  std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, e acute, an emoji, z
  std::u16string wide = base::UTF8ToUTF16(text);
  EXPECT_EQ(wide.size(), 5u);  // the emoji takes two UTF-16 units
  EXPECT_EQ(base::UTF16ToUTF8(wide), text);
  std::u16string out;
  EXPECT_FALSE(base::UTF8ToUTF16("\xC3", &out));
  EXPECT_TRUE(out.empty());
}

TEST(FileUtilTest, WalksWithoutFollowingLinksAndReadsWriteTimes) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("quillor-walk-" + std::to_string(::getpid()));
  fs::path outside = root.string() + "-outside";
  fs::create_directories(root / "sub");
  fs::create_directories(outside);
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "sub" / "b.txt") << "b";
  std::ofstream(outside / "secret.txt") << "s";
  fs::create_directory_symlink(outside, root / "link");

  std::set<std::string> files;
  base::WalkFolder(root, true, base::WalkMode::kFiles, [&](const fs::directory_entry& entry) {
    files.insert(entry.path().lexically_relative(root).string());
    return true;
  });
  EXPECT_EQ(files, (std::set<std::string>{"a.txt", "sub/b.txt", "link"}));

  std::set<std::string> folders;
  base::WalkFolder(root, false, base::WalkMode::kDirectories,
                   [&](const fs::directory_entry& entry) {
                     folders.insert(entry.path().filename().string());
                     return true;
                   });
  EXPECT_EQ(folders, (std::set<std::string>{"sub"}));

  EXPECT_TRUE(base::GetLastWriteTime(root / "a.txt").has_value());
  EXPECT_FALSE(base::GetLastWriteTime(root / "none").has_value());
  fs::remove_all(root);
  fs::remove_all(outside);
}

}  // namespace
