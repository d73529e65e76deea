// What the file layer's own files share: path pieces, the temporary names
// of a write and the removal of what a cut-short write left. Not for use
// outside Source/common/FileStore*.
#pragma once

#include <string>
#include <string_view>

namespace FileStore::detail {

std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);
bool writeAll(int fd, const char* data, size_t size);

// The temporary files of a write: "." + name + "." + six letters and digits.
constexpr size_t randomPartLength = 6;
bool isTemporaryOf(std::string_view entry, std::string_view prefix);
// Whether the entry of a folder has the shape of any write's temporary file.
bool hasTemporaryShape(std::string_view entry);

// Removes one entry of a folder if it is a regular file of ours that no
// writer holds (a writer keeps its temporary file locked until it is
// renamed); a link of that name stays, and so does what it leads to. False
// only when a writer holds it.
bool removeUnheld(int folderFd, const char* entry);

// Removes the temporary files a cut-short write of path left beside it.
void removeLeftovers(const std::string& path);

// Whether a write of this (real) path is one into the per-user folder,
// whose files the organ alone names.
bool isPerUserFile(const std::string& path);

// The save journal's side of a write into a folder the user chose: makes
// the temporary file beside path, open and locked, after recording its
// name in the journal; -1 with errno set when none could be made. Without
// a journal open the file is made all the same, unrecorded.
int makeRecordedTemporary(const std::string& path, std::string& name);
// The temporary file is gone (renamed into place, or removed): its record goes.
void forgetTemporary(const std::string& name);

} // namespace FileStore::detail
