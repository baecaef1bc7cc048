// The small facilities of the base layer: weak pointers, the at-exit registry, hexadecimal
// encoding, file walks, reading and writing files.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/atexitmanager.h"
#include "base/atomicfilewriter.h"
#include "base/check.h"
#include "base/fileutil.h"
#include "base/hexencoding.h"
#include "base/onceclosure.h"
#include "base/threadname.h"
#include "base/utfconvert.h"
#include "base/weakptr.h"
#include "support/scopedtempdir.h"

namespace {

// Members are destroyed in reverse order, so weak_factory goes first and its pointers are invalid
// before value is destroyed.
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
  // Leaving the block destroyed target and its factory, so weak now tests false.
  EXPECT_FALSE(weak);
  EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakPtrTest, InvalidateKeepsLaterPointersValid) {
  Target target;
  auto before = target.weak_factory.GetWeakPtr();
  // Invalidation reaches only pointers already handed out. Ones made afterwards start out valid.
  target.weak_factory.InvalidateWeakPtrs();
  auto after = target.weak_factory.GetWeakPtr();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

TEST(WeakPtrTest, DereferencingAnInvalidPointerFailsACheck) {
  if (!DCHECK_IS_ON())
    GTEST_SKIP() << "DCHECKs are off in this build";
  // With the "threadsafe" style, the death-test child re-executes the test binary instead of only
  // forking, which gtest advises when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  base::WeakPtr<Target> weak;
  {
    Target target;
    weak = target.weak_factory.GetWeakPtr();
  }
  // get() returns nullptr without a check. Only -> and * fail, as the next two lines show.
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
  // This first use binds weak to the test's thread. Making a pointer on the other thread just
  // above did not bind it.
  EXPECT_EQ(weak->value, 7);
  // Calling get() from a second thread fails the check, even though the pointer is still valid.
  EXPECT_DEATH(std::thread([weak] { (void)weak.get(); }).join(),
               "another thread than the one it is bound to");
  // Invalidating from a thread other than the bound one also fails its check.
  EXPECT_DEATH(std::thread([&target] { target.weak_factory.InvalidateWeakPtrs(); }).join(),
               "invalidated on another thread");
}

TEST(CheckTest, AFailedCheckNamesTheConditionAndTheDetail) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int answer = 41;
  // The failure message is "Check failed: ", then the condition text, then ". ", then whatever was
  // streamed. The regex escapes the dot.
  EXPECT_DEATH(CHECK(answer == 42) << "answer is " << answer,
               "Check failed: answer == 42\\. answer is 41");
  // A passing CHECK lets execution go on.
  CHECK(answer == 41) << "not reached";
  // A DCHECK's condition is not even evaluated when DCHECKs are off.
  bool evaluated = false;
  auto note = [&] {
    evaluated = true;
    return true;
  };
  DCHECK(note());
  // The lambda ran only if DCHECKs are on.
  EXPECT_EQ(evaluated, DCHECK_IS_ON() == 1);
  if (DCHECK_IS_ON()) {
    EXPECT_DEATH(DCHECK(answer > 100) << "too small", "Check failed: answer > 100");
  }
}

// Each manager runs the callbacks registered while it is the innermost one, last registered first,
// when it is destroyed.
TEST(AtExitManagerTest, RunsLastRegisteredFirstAndNests) {
  std::vector<int> order;
  {
    base::AtExitManager outer;
    base::AtExitManager::RegisterCallback([&] { order.push_back(1); });
    {
      base::AtExitManager inner;
      base::AtExitManager::RegisterCallback([&] { order.push_back(10); });
      // While inner runs its callbacks, 11 registers 12, and 12 still runs before 10. The inner
      // total is 11, 12, 10, and the outer then adds 2, 1.
      base::AtExitManager::RegisterCallback([&] {
        order.push_back(11);
        // A clean-up may register another; it runs too.
        base::AtExitManager::RegisterCallback([&] { order.push_back(12); });
      });
    }
    base::AtExitManager::RegisterCallback([&] { order.push_back(2); });
  }
  EXPECT_EQ(order, (std::vector<int>{11, 12, 10, 2, 1}));
  // With no manager alive, registering is refused.
  EXPECT_FALSE(base::AtExitManager::RegisterCallback([] {}));
}

TEST(OnceClosureTest, TakesMoveOnlyCapturesAndReleasesThemAfterRunning) {
  auto owned = std::make_shared<int>(5);
  std::weak_ptr<int> watch = owned;
  int seen = 0;
  // The capture is a unique_ptr, which can only be moved, and OnceClosure accepts it.
  base::OnceClosure closure(
      [p = std::make_unique<std::shared_ptr<int>>(std::move(owned)), &seen] { seen = **p; });
  std::move(closure).Run();
  EXPECT_EQ(seen, 5);
  // The shared_ptr's only owner lived in the capture. watch has expired, so the capture was
  // destroyed after Run.
  EXPECT_TRUE(watch.expired());
  // Run through an rvalue leaves the closure empty.
  EXPECT_FALSE(closure);
}

#if !defined(_WIN32)
// The system's name of a thread of this process ("comm"), as ps and system monitors show it.
std::string SystemThreadName(pid_t tid) {
  // /proc/self/task/<tid>/comm holds the kernel's name for that thread. The main thread's tid
  // equals the pid.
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
  // Naming the main thread left the name the system shows for the process unchanged.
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
#endif

TEST(HexEncodingTest, EncodesAndDecodes) {
  // The explicit length 6 keeps the leading zero byte, which would otherwise end the literal.
  const std::string bytes("\x00\x01\x7F\x80\xAB\xFF", 6);
  // Two digits per byte, upper case unless kLower is asked for.
  EXPECT_EQ(base::HexEncode(bytes), "00017F80ABFF");
  EXPECT_EQ(base::HexEncode(bytes, base::HexDigits::kLower), "00017f80abff");
  // Empty input gives empty output.
  EXPECT_EQ(base::HexEncode(""), "");

  struct Case {
    const char* hex;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"", true, ""},
      {"00017F80ABFF", true, bytes},
      {"00017f80abff", true, bytes},
      {"aB", true, "\xAB"},
      {"0", false, ""},     // odd count
      {"0g", false, ""},    // not a digit
      {"00 1", false, ""},  // a blank
      {"0x12", false, ""},
  };
  for (const Case& c : cases) {
    // It starts with junk so that each case also shows a failed decode clears the output, and a
    // successful one replaces it.
    std::string decoded = "left over";
    EXPECT_EQ(base::HexDecode(c.hex, &decoded), c.ok) << c.hex;
    EXPECT_EQ(decoded, c.bytes) << c.hex;
  }
  EXPECT_EQ(base::HexDigitValue('7'), 7);
  EXPECT_EQ(base::HexDigitValue('f'), 15);
  EXPECT_EQ(base::HexDigitValue('F'), 15);
  // -1 marks a character that is not a hexadecimal digit, in either case.
  EXPECT_EQ(base::HexDigitValue('g'), -1);
}

// Every file test runs in a plain folder and in one whose name needs more than the ANSI code page
// (Windows calls taking narrow strings would miss it).
class FileUtilTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    // UTF8ToPath turns the UTF-8 parameter into a path with the same characters on each platform.
    folder_ = temp_.path() / base::UTF8ToPath(GetParam());
    std::filesystem::create_directories(folder_);
  }

  std::filesystem::path Put(const std::string& name, const std::string& contents) {
    std::filesystem::path path = folder_ / name;
    // Binary mode writes the contents byte for byte.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  // The names in the temp folder, to see that no temporary file is left.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.insert(base::PathToUTF8(entry.path().filename()));
    return names;
  }
  std::string Read(const std::filesystem::path& path) {
    std::string contents;
    EXPECT_TRUE(base::ReadFileToString(path, &contents)) << base::PathToUTF8(path);
    return contents;
  }

  test_support::ScopedTempDir temp_;
  std::filesystem::path folder_;
};

// The second folder name is UTF-8 text with characters outside ASCII and a space.
INSTANTIATE_TEST_SUITE_P(Folders, FileUtilTest,
                         ::testing::Values("plain",
                                           "\xC3\x9Cn\xC3\xAF"
                                           "c\xC3\xB8"
                                           "d\xC3\xA9 "
                                           "\xE4\xB8\x96\xE7\x95\x8C"));

TEST_P(FileUtilTest, WalksWithoutFollowingLinksAndReadsWriteTimes) {
  namespace fs = std::filesystem;
  fs::path root = folder_ / "root";
  fs::path outside = folder_ / "outside";
  fs::create_directories(root / "sub");
  fs::create_directories(outside);
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "sub" / "b.txt") << "b";
  std::ofstream(outside / "secret.txt") << "s";
  // generic_string uses '/' on every platform, so "sub/b.txt" matches on Windows too.
  std::set<std::string> expected_files = {"a.txt", "sub/b.txt"};
#if !defined(_WIN32)  // the C++ library there makes no links
  // The link points outside root. The walk reports the link itself but does not follow it, so
  // secret.txt never appears.
  fs::create_directory_symlink(outside, root / "link");
  expected_files.insert("link");
#endif

  std::set<std::string> files;
  // With true the walk goes into sub and reports sub/b.txt. The call below with false reports only
  // root's own entries.
  base::WalkFolder(root, true, base::WalkMode::kFiles, [&](const fs::directory_entry& entry) {
    files.insert(entry.path().lexically_relative(root).generic_string());
    return true;
  });
  EXPECT_EQ(files, expected_files);

  std::set<std::string> folders;
  base::WalkFolder(root, false, base::WalkMode::kDirectories,
                   [&](const fs::directory_entry& entry) {
                     folders.insert(entry.path().filename().string());
                     return true;
                   });
  EXPECT_EQ(folders, (std::set<std::string>{"sub"}));

  EXPECT_TRUE(base::GetLastWriteTime(root / "a.txt").has_value());
  // A path that does not exist gives no value.
  EXPECT_FALSE(base::GetLastWriteTime(root / "none").has_value());
}

TEST_P(FileUtilTest, ReadsRegularFilesWholeAndRefusesTheRest) {
  // Larger than one read, with every byte value.
  std::string big;
  // i * 7 cast to char takes every byte value: 7 is odd, so any 256 consecutive i cover all 256
  // residues.
  for (int i = 0; i < 40000; ++i)
    big.push_back(static_cast<char>(i * 7));
  Put("big.bin", big);
  Put("five.txt", "12345");
  std::filesystem::create_directories(folder_ / "folder");
#if !defined(_WIN32)
  // Reading a FIFO must fail at once instead of blocking for a writer.
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
#endif

  EXPECT_EQ(Read(folder_ / "big.bin"), big);
  std::string contents;
  // A max_size equal to the file's 5 bytes is allowed. With 4, the call fails with EFBIG.
  EXPECT_TRUE(base::ReadFileToString(folder_ / "five.txt", &contents, 5));
  EXPECT_EQ(contents, "12345");

  struct Case {
    const char* name;
    size_t max_size;
    int error;
  } failures[] = {
    {"missing", 100, ENOENT},
    {"folder", 100, EINVAL},
#if !defined(_WIN32)
    {"fifo", 100, EINVAL},  // never waits for a writer
#endif
    {"five.txt", 4, EFBIG},
  };
  for (const Case& c : failures) {
    // Both values are reset for each case, so each check sees only this call's effects.
    contents = "left over";
    errno = 0;
    EXPECT_FALSE(base::ReadFileToString(folder_ / c.name, &contents, c.max_size)) << c.name;
    // The failure reasons are ENOENT for a missing path, EINVAL for a folder or FIFO, and EFBIG
    // for a file over max_size.
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_EQ(contents, "") << c.name;
  }
}

TEST_P(FileUtilTest, WritesAllAndPatchesInPlace) {
  const std::string data(1 << 20, 'x');
  std::filesystem::path path = folder_ / "out.bin";
  // The writer fills a temporary file beside the target, and Commit puts it at the target path.
  base::AtomicFileWriter writer(path, 0600);
  ASSERT_TRUE(writer.is_open());
  EXPECT_TRUE(base::WriteAll(writer.file(), data));
  // Overwrites bytes 10 to 14 of what was written, without changing the length.
  EXPECT_TRUE(base::WriteAllAt(writer.file(), "PATCH", 10));
  // The patch leaves the position at the end: the next write appends.
  EXPECT_TRUE(base::WriteAll(writer.file(), "end"));
  ASSERT_TRUE(writer.Commit());
  std::string expected = data + "end";
  expected.replace(10, 5, "PATCH");
  EXPECT_EQ(Read(path), expected);
  // After Commit the writer's file is closed, and writing to it fails.
  EXPECT_FALSE(base::WriteAll(writer.file(), "closed"));
}

TEST_P(FileUtilTest, AtomicWriteReplacesTheFileWhole) {
  std::filesystem::path target = Put("settings.ini", "old");
  ASSERT_TRUE(base::WriteFileAtomically(target, "new contents", 0640));
  EXPECT_EQ(Read(target), "new contents");
#if !defined(_WIN32)
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits, which must be exactly the 0640 asked
  // for.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
  EXPECT_EQ(Names(), (std::set<std::string>{"settings.ini"}));

  // A writer given up before Commit leaves the old file and nothing else.
  {
    base::AtomicFileWriter writer(target, 0600);
    ASSERT_TRUE(writer.is_open());
    ASSERT_TRUE(base::WriteAll(writer.file(), "half"));
    // Until Commit, the folder holds both the target and the writer's temporary file.
    EXPECT_EQ(Names().size(), 2u);  // the temporary file beside the target
  }
  EXPECT_EQ(Read(target), "new contents");
  EXPECT_EQ(Names(), (std::set<std::string>{"settings.ini"}));
}

TEST_P(FileUtilTest, AtomicWriteFailuresLeaveTheTargetAndNoTemporaryFile) {
  // No folder to put the temporary file in.
  errno = 0;
  // The temporary file cannot be made, so the call fails with errno ENOENT.
  EXPECT_FALSE(base::WriteFileAtomically(folder_ / "missing" / "a.ini", "x", 0600));
  EXPECT_EQ(errno, ENOENT);

  // The rename fails: a folder with contents stands at the target.
  std::filesystem::create_directories(folder_ / "taken" / "inside");
  // The temporary file is written, but moving it onto a non-empty folder fails. The folder stays,
  // and the temporary file is gone.
  EXPECT_FALSE(base::WriteFileAtomically(folder_ / "taken", "x", 0600));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "taken" / "inside"));
  EXPECT_EQ(Names(), (std::set<std::string>{"taken"}));
}

TEST_P(FileUtilTest, CommitIfAbsentKeepsAnExistingFile) {
  std::filesystem::path target = folder_ / "key";
  {
    base::AtomicFileWriter first(target, 0600);
    ASSERT_TRUE(base::WriteAll(first.file(), "first"));
    // No file exists at the target yet, so this commit goes through.
    EXPECT_TRUE(first.CommitIfAbsent());
  }
  {
    base::AtomicFileWriter second(target, 0600);
    ASSERT_TRUE(base::WriteAll(second.file(), "second"));
    errno = 0;
    // The target now exists, so CommitIfAbsent refuses with EEXIST and keeps the first contents.
    EXPECT_FALSE(second.CommitIfAbsent());
    EXPECT_EQ(errno, EEXIST);
  }
  // The refused writer's temporary file is gone as well.
  EXPECT_EQ(Read(target), "first");
  EXPECT_EQ(Names(), (std::set<std::string>{"key"}));
}

TEST_P(FileUtilTest, RemovesOnlyTheLeftoversOfItsTarget) {
  std::filesystem::path target = Put("a.zip", "archive");
  Put(".a.zip.partial-Xy12Ab", "left by a crash");
  Put(".b.zip.partial-Xy12Ab", "another target's");
  Put("a.zip.partial-Xy12Ab", "not hidden: not ours");
  // Only names of the form "." + target name + ".partial-" + suffix belong to this target. Here
  // ".a.zip.partial-Xy12Ab" is removed, ".b.zip.partial-…" belongs to b.zip, and the name without
  // the leading dot does not match.
  base::AtomicFileWriter::RemoveLeftovers(target);
  EXPECT_EQ(Names(),
            (std::set<std::string>{"a.zip", ".b.zip.partial-Xy12Ab", "a.zip.partial-Xy12Ab"}));
}

}  // namespace
