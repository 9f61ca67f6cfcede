#pragma once

// Folders in the working directory that the module reads or writes on the
// user's behalf (the debug log's, the page's): another user who could plant
// a folder, a link or a file there could read, redirect or replace them.

#include <string>

namespace lumora2 {

// Why `folder` must not be used, empty when it may: it must be a folder of
// this user's and no one else's to write in. A folder of ours that others may
// write is made private (`*changed` tells); a link in its place counts only
// when the link is ours too.
std::string OwnFolderProblem(const std::string& folder, std::string* changed);

// What OwnEntryProblem refuses a regular file that every user may write
// with: made private, it would still take what a writer who opened it before
// writes, so the user has to look at it.
inline constexpr const char kWritableByAll[] = "所有用户可写";

// The same for an entry inside such a folder: a folder or file must be ours
// and no one else's to write (made private when it is ours, `*changed`
// tells, except a regular file that every user may write: kWritableByAll);
// a link must be ours (what it leads to is checked where it lies). Other
// kinds of entries are no problem: nothing reads them as files.
std::string OwnEntryProblem(const std::string& path, std::string* changed);

}  // namespace lumora2
