// Reading files that others may have placed: regular files only, bounded, inside their folder.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole of a regular file of at most maxBytes. The file is opened without blocking
// (a FIFO or device never stalls the caller) and checked on the opened descriptor. Returns
// an empty text on success, otherwise why the file was refused ("is not a regular file", ...).
std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out);

// As ReadRegularFile for folder + name (name may hold subfolders), where the file actually opened,
// every link resolved, must lie inside folder: a link that leads out is refused.
std::string ReadFileInFolder(const std::string& folder, const std::string& name, size_t maxBytes,
                             std::string& out);

// Whether path names a regular file (links followed); false when it is missing.
bool IsRegularFile(const std::string& path);
// Whether something exists under path (a dangling link included).
bool PathExists(const std::string& path);

// Removes what an interrupted WriteFileAtomically of path left behind: regular files named
// path + "." + six letters or digits in the same folder, not touched for a minute (a write in
// progress elsewhere keeps its file). Links are never followed. Returns the number removed.
int RemoveInterruptedWrites(const std::string& path);
// The same for every file of the folder whose name ends in suffix + ".XXXXXX".
int RemoveInterruptedWritesInFolder(const std::string& folder, const std::string& suffix);
