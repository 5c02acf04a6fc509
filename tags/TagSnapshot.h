// The bytes of a file's two tags as they stand, taken before a change so that the change can
// be put back byte for byte: by a batch that fails half way through a file, and by undo.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

struct FileStamp;

struct TagSnapshot {
    // The ID3v2 tag from the file's start (header, frames, padding and a 2.4 footer), and
    // the last 128 bytes when they are an ID3v1 tag; empty for a tag the file lacks.
    std::string id3v2, id3v1;
    std::int64_t size = 0; // of the whole file
};

// Where the ID3v2 tag the file starts with ends; 0 for none, or one whose size does not fit.
std::int64_t id3v2Extent(int fd, std::int64_t fileSize);

// Only `id3v1` and `size` are read when `withID3v2` is false: the ID3v2 tag, with its
// pictures, is then not read for nothing.
bool readTagSnapshot(int fd, std::int64_t fileSize, TagSnapshot& snapshot, bool withID3v2 = true);
// Reads the file `fileName` names; `stamp` gets what its fstat said.
bool readTagSnapshot(const std::string& fileName, TagSnapshot& snapshot, FileStamp* stamp = nullptr,
                     bool withID3v2 = true);

// Put the file's tags back as a snapshot had them, each a tag write of its own (in place under
// the journal, or through a new copy) with the rules of every tag write: no link in the name,
// not read-only, and given `checked` that file only. The last 128 bytes become `old` (the old
// ID3v1 tag in place of the one there now, or added, or the one there taken away); the ID3v2
// tag the file starts with becomes `old` (none for an empty one).
bool restoreID3v1(const std::string& fileName, const std::string& old,
                  const FileStamp* checked = nullptr);
bool restoreID3v2(const std::string& fileName, const std::string& old,
                  const FileStamp* checked = nullptr);

} // namespace quillon
