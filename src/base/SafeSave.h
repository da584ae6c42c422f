#pragma once
// The one way every writer of the program replaces a file. The new content
// goes to a temporary file in the target's folder and only a complete,
// synced file is renamed over the target, so a failed, abandoned or killed
// save leaves the previous file as it was.
//
//   TSafeSave save;
//   if (!SafeSaveBegin(save, path)) ...report "can't create" (errno says why)
//   write(save.Fd, ...)                     (a failed write: SafeSaveAbort)
//   if (!SafeSaveCommit(save)) ...report the write error
//
// - The temporary is unnamed (O_TMPFILE) where the file system allows it, so
//   a process killed while writing leaves nothing behind (it is named only
//   for the moment between its link and the rename); elsewhere it has a
//   short name ".tw~" + 8 random characters. Such names left by a killed
//   process (no live writer holds their lock, older than a few seconds) are
//   removed by the next save into the same folder.
// - The file is fsynced before the rename, the folder after it.
// - The temporary's name never grows with the target's, so any legal name
//   can be saved.
// - A replaced file keeps its permission bits and, where the process may
//   set them, its owner and group; a new file gets 0666 less the umask.
// - An existing target the user could not write in place is refused with
//   EACCES: the access check for the effective user must pass and, since
//   root passes that check on any file, at least one write bit must be set.
//   Targets other than regular files are refused (EISDIR for a folder).
// - A symbolic link as target is followed (up to 40 links) and the file it
//   leads to is replaced; the link stays. A file with further hard links is
//   replaced by a new one: the other names keep the old content.
//
// Plain C runtime only (no exceptions, no heap), so the TIFF library
// compiles it in as well. Not thread-safe per object; separate objects are
// independent.
#include <climits>

enum : unsigned {
  // Always a named temporary, even where an unnamed one is possible.
  ssNamedTemporary = 1,
};

struct TSafeSave {
  int Fd = -1;     // the temporary file, open for writing; -1 when idle
  int Error = 0;   // errno of the last failure of Begin or Commit

  // Internal state.
  int Dir = -1;           // the target's folder
  bool Unnamed = false;   // Fd is an O_TMPFILE file without a name yet
  char Base[NAME_MAX + 1] = {};  // the target's name in Dir
  char Temp[16] = {};     // the temporary's name in Dir while it has one
};

// Opens the temporary for `target`. false (errno and save.Error set) when the
// target is refused or the temporary cannot be made; nothing is left behind.
bool SafeSaveBegin(TSafeSave& save, const char* target, unsigned flags = 0);
// Syncs the temporary and renames it over the target; the object is idle
// afterwards either way. false (errno and save.Error set) leaves the target
// as it was and no temporary behind.
bool SafeSaveCommit(TSafeSave& save);
// Drops the temporary; the target stays as it was. Harmless when idle.
void SafeSaveAbort(TSafeSave& save);
