/*
 * Tests the atomic_file helpers. Write stores content and replaces the target through a hidden
 * temporary file in the same folder, creating any missing folders privately. Failures come back as
 * a message string, which is empty on success. RemoveLeftoverTemps deletes only regular files
 * matching TempPattern's name, and TightenOwnMode strips group and other permission bits. Each
 * test runs in a fresh mkdtemp folder that TearDown removes with everything left in it.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace atomic_file {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer, and dir_ is
    // taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "lumora2-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Names in a folder, so that a test sees any temporary file left behind.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

// A new file gets 0600, an explicit mode is applied as given, and rewriting with larger or empty
// content replaces the whole file.
TEST_F(AtomicFileTest, CreatesFoldersAndReplacesTheFileWithItsMode) {
  const fs::path path = dir_ / "a" / "b" / "store.json";
  EXPECT_EQ(Write(path.string(), "first"), "");
  EXPECT_EQ(Read(path), "first");
  EXPECT_EQ(Write(path.string(), std::string(100000, 'x')), "");
  EXPECT_EQ(Read(path), std::string(100000, 'x'));
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // umask is process-wide, so it is restored right after the call to keep later tests unaffected.
  const mode_t old_mask = ::umask(0077);  // the mode given wins over the mask
  EXPECT_EQ(Write(path.string(), "", 0640), "");
  ::umask(old_mask);
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Read(path), "");
  // Only the target remains, which shows that no temporary file was left beside it.
  EXPECT_EQ(Names(path.parent_path()), std::vector<std::string>{"store.json"});
}

// Under umask 022 a plain mkdir would give 0755. The cases show that folders these calls create
// get 0700, while an existing folder keeps its mode.
TEST_F(AtomicFileTest, FoldersItCreatesArePrivateWhateverTheUmask) {
  const mode_t old_mask = ::umask(022);
  fs::create_directories(dir_ / "kept");
  fs::permissions(dir_ / "kept", fs::perms(0755));
  EXPECT_EQ(MakePrivateFolders((dir_ / "kept" / "x" / "y").string()), "");
  EXPECT_EQ(Write((dir_ / "z" / "f").string(), "data"), "");
  ::umask(old_mask);
  struct Case {
    const char* folder;
    mode_t mode;
  };
  for (const Case& c :
       {Case{"kept", 0755}, Case{"kept/x", 0700}, Case{"kept/x/y", 0700}, Case{"z", 0700}}) {
    struct stat info{};
    ASSERT_EQ(::stat((dir_ / c.folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode) << c.folder;
  }
  // A regular file in the path makes folder creation fail, and the call reports that as non-empty
  // text.
  EXPECT_NE(MakePrivateFolders((dir_ / "z" / "f" / "below").string()), "");  // a file in the way
}

TEST_F(AtomicFileTest, AFailedRenameRemovesTheTemporaryFile) {
  // A folder in the target's place cannot be renamed over.
  const fs::path path = dir_ / "taken";
  fs::create_directories(path / "inside");
  const std::string failure = Write(path.string(), "content");
  // rename cannot replace a non-empty folder, so Write returns the rename failure, and the check
  // after it shows the temporary file was removed.
  EXPECT_NE(failure.find("改名为 " + path.string() + " 失败: "), std::string::npos) << failure;
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"taken"});
}

TEST_F(AtomicFileTest, AFileInTheFoldersPlaceIsReported) {
  std::ofstream(dir_ / "file") << "not a folder";
  const std::string failure = Write((dir_ / "file" / "store.json").string(), "content");
  // rfind at position 0 checks that the message starts with the folder failure. The blocking
  // file's content stays untouched.
  EXPECT_EQ(failure.rfind("创建目录 " + (dir_ / "file").string() + " 失败: ", 0), 0u) << failure;
  EXPECT_EQ(Read(dir_ / "file"), "not a folder");
}

// A user's own files beside the store look like mkstemp's names too; only the
// hidden, marked names of our temporary files are ever removed.
TEST_F(AtomicFileTest, OnlyOurOwnLeftoversAreRemoved) {
  const fs::path store = dir_ / "users.json";
  // The temporary name is hidden, tagged with the store's own name, and ends in six mkstemp
  // characters.
  EXPECT_EQ(TempPattern(store.string()), (dir_ / ".users.json.lumora2-tmp.XXXXXX").string());
  // Each of these differs from the pattern in one way: it is not hidden, its suffix has five or
  // seven characters or a '-', or it names another store.
  const std::vector<std::string> kept = {
      "users.json",
      "users.json.backup",
      "users.json.2024Q4",
      "users.json.notes1",
      "users.json.Ab12Cd",
      ".users.json.lumora2-tmp.Ab12C",
      ".users.json.lumora2-tmp.Ab12Cd7",
      ".users.json.lumora2-tmp.Ab-2Cd",
      ".other.json.lumora2-tmp.Ab12Cd",
  };
  for (const std::string& name : kept) std::ofstream(dir_ / name) << "mine";
  // Named as ours but no file of ours to remove: a folder, a link.
  fs::create_directory(dir_ / ".users.json.lumora2-tmp.Dir123");
  // The link points at a kept file. That file still reading "mine" afterwards shows the link was
  // neither followed nor removed.
  fs::create_symlink(dir_ / "users.json.backup", dir_ / ".users.json.lumora2-tmp.Lnk123");
  std::ofstream(dir_ / ".users.json.lumora2-tmp.Ab12Cd") << "half";
  std::ofstream(dir_ / ".users.json.lumora2-tmp.zZ09aA") << "half";
  RemoveLeftoverTemps(store.string());
  std::vector<std::string> expected = kept;
  expected.push_back(".users.json.lumora2-tmp.Dir123");
  expected.push_back(".users.json.lumora2-tmp.Lnk123");
  std::vector<std::string> names = Names(dir_);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const std::string& name : kept) EXPECT_EQ(Read(dir_ / name), "mine") << name;
}

// The owner's bits are kept as they are, so 0444 becomes 0400 rather than gaining write. The
// message names both modes in four-digit octal only when something changed.
TEST_F(AtomicFileTest, TightenOwnModeTakesOnlyGroupAndOtherBits) {
  struct Case {
    const char* name;
    bool folder;
    mode_t before;
    mode_t after;
    bool told;
  };
  for (const Case& c :
       {Case{"open_folder", true, 0755, 0700, true}, Case{"open_file", false, 0644, 0600, true},
        Case{"read_only_file", false, 0444, 0400, true},
        Case{"private_folder", true, 0700, 0700, false},
        Case{"private_file", false, 0600, 0600, false}}) {
    const fs::path path = dir_ / c.name;
    if (c.folder) {
      fs::create_directory(path);
    } else {
      std::ofstream(path) << "x";
    }
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    const std::string told = TightenOwnMode(path.string());
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.after) << c.name;
    if (c.told) {
      char modes[64];
      std::snprintf(modes, sizeof modes, " 的权限已由 %04o 改为 %04o", c.before, c.after);
      EXPECT_EQ(told, path.string() + modes);
    } else {
      EXPECT_EQ(told, "") << c.name;
    }
  }
  // A path that does not exist yields no message.
  EXPECT_EQ(TightenOwnMode((dir_ / "missing").string()), "");
}

}  // namespace
}  // namespace atomic_file
