// The window's save upload and settings save when the disk fails them: a full file system, a save
// folder that goes before it is packed, a temporary folder that cannot be written. Each ends in the
// flow's message, sends nothing that is not whole, and leaves the previous local settings copy as
// it was. The small file systems are tmpfs mounts of the test's own (root only; skipped otherwise).
#include <future>
#include <random>

#include "savemanagementtest.h"
#include "support/scopedtmpfs.h"

namespace {

using test_support::ScopedTmpfs;

class DiskFaultTest : public SaveManagementTest {
 protected:
  void TearDown() override {
    SaveManagementTest::TearDown();
    disk_.reset();
  }

  // Mounts a small file system at temp/disk for the archive and the settings copy (the window is
  // opened again to use it); skips the test when that is not allowed.
  void MountDisk() {
    disk_ = std::make_unique<ScopedTmpfs>(temp_.path() / "disk", 256 * 1024);
    if (!disk_->is_mounted())
      GTEST_SKIP() << disk_->error();
    CloseWindow();
    save_archive_ = disk_->folder() / "PalSavedInfo.zip";
    settings_copy_ = disk_->folder() / "NorrPalServerConfig.ini";
    OpenWindow();
  }

  // A world whose level file does not compress: larger than the small file system as an archive.
  std::filesystem::path MakeLargeWorld() {
    std::filesystem::path world = MakeWorld(temp_.path() / "local", "World");
    std::mt19937 random(7);
    // A save file's header, then bytes as the game's compressed stream gives them.
    std::string noise(kSaveHeader, sizeof(kSaveHeader) - 1);
    noise.resize(1 << 20);
    for (size_t i = sizeof(kSaveHeader) - 1; i < noise.size(); ++i)
      noise[i] = static_cast<char>(random());
    EXPECT_TRUE(test_support::WriteFile(world / "Level.sav", noise));
    return world;
  }

  void UploadThroughThePicker(const std::filesystem::path& world) {
    picker_answer_ = world;
    OpenUploadSourceChoice();
    Click("manual_choose_button");
  }

  // Nothing reached the service and no archive (whole or partial) is left on `folder`'s disk.
  void ExpectNothingSent(const std::filesystem::path& folder) {
    EXPECT_EQ(RequestCount("upload"), 0u);
    EXPECT_TRUE(window_->restart_guard().IsOperationAllowed());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find("PalSavedInfo"), std::string::npos)
          << entry.path();
    }
  }

  std::string ReadCopy() { return ReadBytes(SettingsCopy()); }

  // Saves the custom form with ExpRate typed as `value`.
  void SaveCustomExpRate(const std::string& value) {
    if (SelectedPage() != 1)
      ShowControlPage();
    ChooseMode("mode_custom_option");
    Retype(Row("ExpRate"), value);
    ASSERT_NO_FATAL_FAILURE(SaveThroughThePopup());
  }

  std::unique_ptr<ScopedTmpfs> disk_;
};

TEST_F(DiskFaultTest, PackingIntoAFullDiskSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(MountDisk());
  ShowControlPage();
  std::filesystem::path world = MakeLargeWorld();
  UploadThroughThePicker(world);
  EXPECT_EQ(WaitForMessage(), Text("res_zip_file_failed"));
  ExpectNothingSent(disk_->folder());

  // Once there is room the same world goes up whole.
  CloseWindow();
  save_archive_ = temp_.path() / "PalSavedInfo.zip";
  OpenWindow();
  ShowControlPage();
  UploadThroughThePicker(world);
  EXPECT_EQ(WaitForMessage(), Text("res_op_server_success_text"));
  EXPECT_EQ(EntryNames(SaveOnTheServer()), "Level.sav\nLevelMeta.sav\nPlayers/0001.sav\n");
}

// The folder passes the check, then goes before the IO thread packs it (the user moved it, or
// the drive went): an empty archive would replace the server's world with nothing.
TEST_F(DiskFaultTest, ASaveFolderRemovedBeforeItIsPackedSendsNothing) {
  std::filesystem::path world = MakeWorld(temp_.path() / "local", "World");
  ShowControlPage();
  // The IO thread waits until the folder is gone.
  std::promise<void> removed;
  std::shared_future<void> removed_future = removed.get_future().share();
  ASSERT_TRUE(VantorThread::PostTask(VantorThread::IO, FROM_HERE,
                                     [removed_future] { removed_future.wait(); }));
  UploadThroughThePicker(world);
  EXPECT_TRUE(Visible("common_loading"));
  std::filesystem::remove_all(world);
  removed.set_value();
  EXPECT_EQ(WaitForMessage(), Text("res_zip_file_failed"));
  ExpectNothingSent(temp_.path());
}

TEST_F(DiskFaultTest, AReadOnlyTemporaryFolderFailsThePackingAndKeepsTheSettingsCopy) {
  ASSERT_NO_FATAL_FAILURE(MountDisk());
  ReopenWithSettingsCopy("(ServerName=\"Pals\",ExpRate=2.000000)");
  const std::string previous = ReadCopy();
  ASSERT_FALSE(previous.empty());
  ASSERT_TRUE(disk_->MakeReadOnly());

  ShowControlPage();
  UploadThroughThePicker(MakeWorld(temp_.path() / "local", "World"));
  EXPECT_EQ(WaitForMessage(), Text("res_zip_file_failed"));
  ExpectNothingSent(disk_->folder());

  // The settings still go to the server; the local copy stays as it was.
  SaveCustomExpRate("3");
  EXPECT_EQ(Shown("floating_text"), Text("res_update_config_ok"));
  EXPECT_NE(SettingsOnTheServer().value_or("").find("ExpRate=3,"), std::string::npos);
  EXPECT_EQ(ReadCopy(), previous);
}

TEST_F(DiskFaultTest, ASettingsCopyWrittenIntoAFullDiskLeavesThePreviousCopy) {
  ASSERT_NO_FATAL_FAILURE(MountDisk());
  ReopenWithSettingsCopy("(ServerName=\"Pals\",ExpRate=2.000000)");
  const std::string previous = ReadCopy();
  ASSERT_FALSE(previous.empty());
  ASSERT_TRUE(disk_->Fill());

  SaveCustomExpRate("3");
  // The server has the new settings; the local copy is the previous one, whole, with nothing
  // half-written beside it.
  EXPECT_EQ(Shown("floating_text"), Text("res_update_config_ok"));
  EXPECT_NE(SettingsOnTheServer().value_or("").find("ExpRate=3,"), std::string::npos);
  EXPECT_EQ(ReadCopy(), previous);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(disk_->folder()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"NorrPalServerConfig.ini", "filler"}));

  // Once there is room again the next save replaces it.
  std::filesystem::remove(disk_->folder() / "filler");
  now_ += 181;
  timers_.AdvanceBy(seconds(5));
  SaveCustomExpRate("4");
  WorldSettingsStore reloaded;
  ASSERT_TRUE(reloaded.LoadFromProfile(SettingsCopy()));
  EXPECT_EQ(reloaded.Get("ExpRate"), "4");
}

}  // namespace
