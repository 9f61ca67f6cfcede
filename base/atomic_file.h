#pragma once

// The program's one way to replace a file on disk.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace atomic_file {

// Replaces the file at `path` with `content` so that readers, and the disk
// after a crash, see the old file or the new one and never a part of either:
// creates the missing folders (as MakePrivateFolders), writes a fresh temporary file in the same
// folder (TempPattern), gives it `mode`, flushes it to disk, renames it over `path`, then
// flushes the folder so that the rename lasts too.
//
// Returns an empty text when all of that succeeded, else a text naming the
// step that failed, its file and why, e.g.
// "写入 /home/u/.lumora2/.users.json.lumora2-tmp.Ab12Cd 失败: No space left on device".
// A failure before the rename removes the temporary file and leaves the old
// file as it was; after it (flushing the folder) the new file is in place but
// may not survive a crash.
[[nodiscard]] std::string Write(const std::string& path, std::string_view content,
                                mode_t mode = 0600);

// The name of Write's temporary files for `path`, with mkstemp's six X's:
// "<folder>/.<name>.lumora2-tmp.XXXXXX". Hidden and marked, so that no file a
// user keeps beside `path` (a backup "users.json.backup") is ever taken for one.
std::string TempPattern(const std::string& path);

// Removes what a writer of `path` that died before its rename left: regular
// files of this user named as TempPattern makes them, nothing else. Only where
// no other writer of `path` runs (under the store's lock).
void RemoveLeftoverTemps(const std::string& path);

// Creates `folder` and its missing parents with mode 0700 whatever the umask;
// folders that exist are left as they are. Returns an empty text on success,
// else a text naming the folder and why.
[[nodiscard]] std::string MakePrivateFolders(const std::string& folder);

// Takes the group's and others' bits off an existing folder or file of this
// user's: an older version, a copy or a restore may have left it open. Returns
// a text naming the path and both modes when it changed one, e.g.
// "/home/u/.lumora2 的权限已由 0755 改为 0700"; empty when nothing changed (a
// missing path, another user's, one already private, a link, anything but a
// folder or a regular file, or a failed change).
std::string TightenOwnMode(const std::string& path);

// TightenOwnMode of each path, in order; the texts of those it changed.
std::vector<std::string> TightenOwnModes(const std::vector<std::string>& paths);

}  // namespace atomic_file
