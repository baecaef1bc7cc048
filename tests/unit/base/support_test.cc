// The small facilities of the base layer: weak pointers, the at-exit registry, UTF conversion,
// file walks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/atexitmanager.h"
#include "base/check.h"
#include "base/fileutil.h"
#include "base/onceclosure.h"
#include "base/threadname.h"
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

TEST(WeakPtrTest, DereferencingAnInvalidPointerFailsACheck) {
  if (!DCHECK_IS_ON())
    GTEST_SKIP() << "DCHECKs are off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  base::WeakPtr<Target> weak;
  {
    Target target;
    weak = target.weak_factory.GetWeakPtr();
  }
  EXPECT_EQ(weak.get(), nullptr);  // asking is fine
  EXPECT_DEATH((void)weak->value, "dereferencing an invalid WeakPtr");
  EXPECT_DEATH((void)(*weak).value, "dereferencing an invalid WeakPtr");
}

TEST(WeakPtrTest, UseOnAnotherThreadThanTheBoundOneFailsACheck) {
  if (!DCHECK_IS_ON())
    GTEST_SKIP() << "DCHECKs are off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Target target;
  base::WeakPtr<Target> weak = target.weak_factory.GetWeakPtr();
  // Any thread may make and copy pointers; the first use binds them to this thread.
  std::thread([&target] { (void)target.weak_factory.GetWeakPtr(); }).join();
  EXPECT_EQ(weak->value, 7);
  EXPECT_DEATH(std::thread([weak] { (void)weak.get(); }).join(),
               "another thread than the one it is bound to");
  EXPECT_DEATH(std::thread([&target] { target.weak_factory.InvalidateWeakPtrs(); }).join(),
               "invalidated on another thread");
}

TEST(CheckTest, AFailedCheckNamesTheConditionAndTheDetail) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int answer = 41;
  EXPECT_DEATH(CHECK(answer == 42) << "answer is " << answer,
               "Check failed: answer == 42\\. answer is 41");
  CHECK(answer == 41) << "not reached";
  // A DCHECK's condition is not even evaluated when DCHECKs are off.
  bool evaluated = false;
  auto note = [&] {
    evaluated = true;
    return true;
  };
  DCHECK(note());
  EXPECT_EQ(evaluated, DCHECK_IS_ON() == 1);
  if (DCHECK_IS_ON()) {
    EXPECT_DEATH(DCHECK(answer > 100) << "too small", "Check failed: answer > 100");
  }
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

// The system's name of a thread of this process ("comm"), as ps and system monitors show it.
std::string SystemThreadName(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST(ThreadNameTest, NamesThreadsForTheSystemButLeavesTheProcessNameAlone) {
  const std::string process_name = SystemThreadName(::getpid());
  ASSERT_FALSE(process_name.empty());
  base::SetCurrentThreadName("VantorMainThread");
  EXPECT_EQ(base::GetCurrentThreadName(), "VantorMainThread");
  EXPECT_EQ(SystemThreadName(::getpid()), process_name);

  std::string program_name, system_name;
  std::thread worker([&] {
    base::SetCurrentThreadName("BlockingPoolWorker12");
    program_name = base::GetCurrentThreadName();
    system_name = SystemThreadName(::gettid());
  });
  worker.join();
  EXPECT_EQ(program_name, "BlockingPoolWorker12");
  EXPECT_EQ(system_name, "BlockingPoolWor");  // the kernel keeps 15 bytes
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
