/*
 * Tests the world-folder check: IsSaveFileHeader judges a save by its opening bytes, and
 * CheckWorldFolder reports one problem, the damaged file if any, Describe text and whether
 * WorldOption.sav is present. The fixture builds a complete world in a temporary folder; each case
 * changes one thing in it and checks the report.
 */
#include "tool_edit_pal_server/savefoldercheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/localsystem.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"

namespace {

// The start of a game save: the two lengths, the marker and the type byte, then some data.
std::string Save(std::string_view marker = "PlZ") {
  // The eight bytes are the two non-zero lengths, the marker and the type byte "1" follow them, so
  // Save("PlM") gives the other accepted marker; the trailing text is never read by the header
  // check.
  return std::string("\x10\x00\x00\x00\x08\x00\x00\x00", 8) + std::string(marker) + "1" +
         "compressed data";
}

TEST(SaveFileHeaderTest, LengthsAndMarker) {
  const std::string lengths("\x10\x00\x00\x00\x08\x00\x00\x00", 8);
  const std::string no_length("\x00\x00\x00\x00\x08\x00\x00\x00", 8);
  struct Case {
    const char* name;
    std::string header;
    bool is_save;
  };
  // Each failing case differs from a passing header in one place: a length, the marker's spelling
  // or case, or the header being too short.
  const Case cases[] = {
      {"zlib", lengths + "PlZ1", true},
      {"Oodle", lengths + "PlM1", true},
      {"wrapped in a chunk header", lengths + "CNK1" + lengths + "PlZ2", true},
      {"a chunk header around something else", lengths + "CNK1" + lengths + "GVAS", false},
      {"the plain engine format", "GVAS" + std::string(20, '\0'), false},
      {"an uncompressed length of 0", no_length + "PlZ1", false},
      {"a compressed length of 0", lengths.substr(0, 4) + std::string(4, '\0') + "PlZ1", false},
      {"cut short", lengths + "Pl", false},
      {"empty", "", false},
      {"marker case matters", lengths + "plz1", false},
  };
  // The case name is printed on failure, since all cases share one assertion.
  for (const Case& c : cases)
    EXPECT_EQ(IsSaveFileHeader(c.header), c.is_save) << c.name;
}

// Each test gets its own temporary folder, so worlds from different tests never meet.
class SaveFolderCheckTest : public ::testing::Test {
 protected:
  // A complete world: Level.sav and one player save.
  std::filesystem::path World(const std::string& name = "World") {
    // Taking a name lets one test build several worlds in the same temporary folder.
    std::filesystem::path world = temp_.path() / name;
    std::filesystem::create_directories(world / "Players");
    Write(world / "Level.sav", Save());
    Write(world / "LevelMeta.sav", Save());
    Write(world / "Players/00000000000000000000000000000001.sav", Save());
    return world;
  }
  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    ASSERT_TRUE(test_support::WriteFile(path, bytes)) << path;
  }

  test_support::ScopedTempDir temp_;
};

TEST_F(SaveFolderCheckTest, ACompleteWorldPasses) {
  WorldFolderCheck check = CheckWorldFolder(World());
  EXPECT_TRUE(check.ok()) << check.Describe();
  EXPECT_FALSE(check.has_world_option);
}

TEST_F(SaveFolderCheckTest, NamesWhatIsMissingOrDamaged) {
  using Problem = WorldFolderCheck::Problem;
  struct Case {
    const char* name;
    // Each change is applied to a fresh complete world and should cause exactly one problem.
    std::function<void(const std::filesystem::path& world)> change;
    Problem problem;
    // Left empty when the problem is a missing file rather than a damaged one.
    std::filesystem::path damaged_file = {};
    // Cases that make symbolic links are skipped where the system cannot create them.
    bool makes_link = false;
  };
  const std::string player = "Players/00000000000000000000000000000001.sav";
  const Case cases[] = {
      {"no Level.sav", [](auto& w) { std::filesystem::remove(w / "Level.sav"); },
       Problem::kNoLevelSave},
      {"Level.sav is a folder",
       [](auto& w) {
         std::filesystem::remove(w / "Level.sav");
         std::filesystem::create_directory(w / "Level.sav");
       },
       Problem::kNoLevelSave},
      // The archive leaves links out, so a linked Level.sav would never reach the server.
      {"Level.sav is a link",
       [](auto& w) {
         std::filesystem::rename(w / "Level.sav", w / "Real.sav");
         std::filesystem::create_symlink(w / "Real.sav", w / "Level.sav");
       },
       Problem::kNoLevelSave,
       {},
       true},
      {"Level.sav damaged", [](auto& w) { Write(w / "Level.sav", "GVAS plain"); },
       Problem::kLevelSaveDamaged, "Level.sav"},
      {"Level.sav empty", [](auto& w) { Write(w / "Level.sav", ""); }, Problem::kLevelSaveDamaged,
       "Level.sav"},
      {"Players is empty", [&](auto& w) { std::filesystem::remove(w / player); },
       Problem::kNoPlayerSave},
      {"Players holds no .sav",
       [&](auto& w) { std::filesystem::rename(w / player, w / "Players/notes.txt"); },
       Problem::kNoPlayerSave},
      {"Players is a file",
       [](auto& w) {
         std::filesystem::remove_all(w / "Players");
         Write(w / "Players", Save());
       },
       Problem::kNoPlayerSave},
      {"every player save damaged",
       [&](auto& w) {
         // With both player saves bad, one by wrong content and one by being empty, the check must
         // name the first player save and not FFFF.sav.
         Write(w / player, "broken");
         Write(w / "Players/FFFF.sav", "");
       },
       Problem::kPlayerSaveDamaged, player},
  };
  // The counter gives each case its own world folder, so one case's change cannot leak into the
  // next.
  int n = 0;
  for (const Case& c : cases) {
    if (c.makes_link && !test_support::CanMakeLinks())
      continue;
    std::filesystem::path world = World("w" + std::to_string(n++));
    c.change(world);
    WorldFolderCheck check = CheckWorldFolder(world);
    EXPECT_EQ(check.problem, c.problem) << c.name;
    EXPECT_EQ(check.damaged_file, c.damaged_file) << c.name;
    // The file is named with the system's separators.
    const std::string named = std::filesystem::path(c.damaged_file).make_preferred().string();
    // A missing file is expected to show up as "no " in the text; a damaged file shows up by its
    // path.
    EXPECT_NE(check.Describe().find(c.damaged_file.empty() ? "no " : named), std::string::npos)
        << c.name << ": " << check.Describe();
  }
}

// Level.sav and the Players folder are found whatever their case, and one sound player save
// outweighs a damaged one beside it.
TEST_F(SaveFolderCheckTest, OneSoundPlayerSaveAndNamesInAnyCaseAreEnough) {
  std::filesystem::path world = temp_.path() / "World";
  std::filesystem::create_directories(world / "PLAYERS");
  Write(world / "level.SAV", Save("PlM"));
  Write(world / "PLAYERS/0001.sav", "damaged");
  Write(world / "PLAYERS/0002.SAV", Save());
  Write(world / "PLAYERS/0002_dps.sav", Save());
  EXPECT_TRUE(CheckWorldFolder(world).ok()) << CheckWorldFolder(world).Describe();
}

TEST_F(SaveFolderCheckTest, WorldOptionIsReportedWithTheResult) {
  std::filesystem::path world = World();
  Write(world / "WorldOption.sav", Save());
  WorldFolderCheck check = CheckWorldFolder(world);
  EXPECT_TRUE(check.ok());
  EXPECT_TRUE(check.has_world_option);

  // Also beside a problem, and in any case.
  std::filesystem::remove(world / "WorldOption.sav");
  // Only the presence of WorldOption.sav is reported, so its contents need not be a valid save.
  Write(world / "worldoption.sav", "anything");
  // Removing Level.sav shows that has_world_option is still set when the check fails.
  std::filesystem::remove(world / "Level.sav");
  check = CheckWorldFolder(world);
  EXPECT_EQ(check.problem, WorldFolderCheck::Problem::kNoLevelSave);
  EXPECT_TRUE(check.has_world_option);
}

}  // namespace
