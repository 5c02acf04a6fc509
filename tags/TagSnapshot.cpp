/*
 * Reads a file's ID3v2 and ID3v1 tag bytes into a TagSnapshot and writes them back from one.
 * readTagSnapshot takes the ID3v2 extent from the header at offset 0 and copies those bytes when
 * asked. It then checks the last 128 bytes for the "TAG" mark, but only when they lie wholly past
 * that extent. restoreID3v1 rereads the file under a locked write target and replaces, adds or
 * removes those 128 bytes as one in-place change, while restoreID3v2 rebuilds the file with the
 * old tag as its head.
 */
#include "tags/TagSnapshot.h"

#include "tags/FileAccess.h"
#include "tags/FileRebuild.h"
#include "tags/Journal.h"
#include "tags/id3v2/Frames.h"

#include <fcntl.h>

namespace quillon {

namespace {
constexpr std::int64_t kID3v1Size = 128;
}

std::int64_t id3v2Extent(int fd, std::int64_t fileSize) {
    unsigned char header[id3v2::kHeaderSize];
    // A file too short for a header, or one whose header cannot be read, counts as having no tag,
    // so callers treat the whole file as body.
    if (fileSize < id3v2::kHeaderSize || !readExactAt(fd, header, sizeof header, 0))
        return 0;
    return id3v2::readHeader(header, fileSize).extent;
}

bool readTagSnapshot(int fd, std::int64_t fileSize, TagSnapshot& snapshot, bool withID3v2) {
    // Reset first so that no field of an earlier snapshot carries over into this one.
    snapshot = TagSnapshot{};
    snapshot.size = fileSize;
    const std::int64_t extent = id3v2Extent(fd, fileSize);
    if (withID3v2)
        snapshot.id3v2.resize(std::size_t(extent));
    if (withID3v2 && extent > 0 &&
        !readExactAt(fd, snapshot.id3v2.data(), snapshot.id3v2.size(), 0))
        return false;
    // The ID3v1 block must lie past the ID3v2 tag: a 200-byte file with an extent of 100 has only
    // 100 bytes left, so its end is not checked, and no range counts as both tags.
    if (fileSize - extent >= kID3v1Size) {
        std::string last(kID3v1Size, '\0');
        if (!readExactAt(fd, last.data(), last.size(), fileSize - kID3v1Size))
            return false;
        if (last.compare(0, 3, "TAG") == 0)
            snapshot.id3v1 = std::move(last);
    }
    return true;
}

bool readTagSnapshot(const std::string& fileName, TagSnapshot& snapshot, FileStamp* stamp,
                     bool withID3v2) {
    FileHandle file;
    FileStamp opened;
    if (!file.openForReading(fileName, opened))
        return false;
    if (stamp)
        *stamp = opened;
    return readTagSnapshot(file.fd(), opened.size, snapshot, withID3v2);
}

bool restoreID3v1(const std::string& fileName, const std::string& old, const FileStamp* checked) {
    clearWriteError();
    WriteTarget target;
    if (!openWriteTarget(fileName, O_RDWR, checked, target) || !lockWriteTarget(target))
        return false;
    InPlaceChange change;
    change.file = std::move(target.file);
    if (!describeFile(change, fileName))
        return false;
    TagSnapshot now;
    // Reread under the lock, so the choice below goes by what the file holds now rather than when
    // the snapshot was taken.
    if (!readTagSnapshot(change.file.fd(), change.oldSize, now))
        return writeFailed();
    if (now.id3v1 == old)
        return true;
    const bool replace = !now.id3v1.empty();
    // With a current tag, a 5000-byte file gets offset 4872 and oldLength 128; without one, it
    // gets offset 5000 and oldLength 0. newSize is the offset plus old's size, so an empty old
    // removes the tag.
    change.offset = replace ? change.oldSize - kID3v1Size : change.oldSize;
    change.oldLength = replace ? kID3v1Size : 0;
    change.newSize = change.offset + std::int64_t(old.size());
    if (!old.empty())
        change.pieces.push_back({NewPiece::Kind::Bytes, {old.begin(), old.end()}, 0, 0});
    return writeInPlace(std::move(change));
}

bool restoreID3v2(const std::string& fileName, const std::string& old, const FileStamp* checked) {
    clearWriteError();
    return rebuildFile(fileName, checked,
                       [&](int fd, std::int64_t fileSize) -> std::optional<RebuildPlan> {
                           RebuildPlan plan;
                           plan.head.assign(old.begin(), old.end());
                           // The kept body starts where the current tag ends, measured on the file
                           // as the rebuild sees it.
                           plan.keepFrom = id3v2Extent(fd, fileSize);
                           return plan;
                       });
}

} // namespace quillon
