// What a tag write may touch: the file that was checked, by a name without links, and never a
// file its user marked read-only. Root runs the tools on folders other users can write, where
// a name can be swapped for a link to any file between the check and the write.
#include "mpeg/MPEGaudio.h"
#include "tags/FileAccess.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"

#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quillon;

namespace {

// Each kind of write: the ID3v1 tag replaced or appended, the ID3v2 tag written in its room,
// rebuilt through a new copy, or removed.
enum class Write { ID3v1Replaced, ID3v1Appended, ID3v2InPlace, ID3v2Rebuilt, ID3v2Removed };
constexpr Write kWrites[] = {Write::ID3v1Replaced, Write::ID3v1Appended, Write::ID3v2InPlace,
                             Write::ID3v2Rebuilt, Write::ID3v2Removed};

const char* nameOf(Write write) {
    switch (write) {
    case Write::ID3v1Replaced:
        return "ID3v1 replaced";
    case Write::ID3v1Appended:
        return "ID3v1 appended";
    case Write::ID3v2InPlace:
        return "ID3v2 in place";
    case Write::ID3v2Rebuilt:
        return "ID3v2 rebuilt";
    case Write::ID3v2Removed:
        return "ID3v2 removed";
    }
    return "";
}

// An MPEG audio file with the tags the write finds.
Bytes songFor(Write write) {
    const Bytes v2 = id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Old"), 16);
    const Bytes v1 = write == Write::ID3v1Appended ? Bytes{} : id3v1Tag({.title = "Old"});
    return concat({v2, cbrFrames(5004), v1});
}

bool perform(Write write, const std::string& path, const FileStamp* checked) {
    switch (write) {
    case Write::ID3v1Replaced:
    case Write::ID3v1Appended: {
        TID3v1 tag;
        tag.SetTitle("Title\nwith a line");
        return tag.Save(path, checked);
    }
    case Write::ID3v2InPlace:
    case Write::ID3v2Rebuilt: {
        TID3v2 tag;
        tag.SetTitle(write == Write::ID3v2InPlace ? "New" : "A new title that outgrows the room");
        return tag.Save(path, checked);
    }
    case Write::ID3v2Removed:
        return TID3v2().Strip(path, checked);
    }
    return false;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

// A name swapped back and forth with a link to another file, as fast as a loop can, while the
// file is checked as MPEG audio and written as the tools do: the link's target, MPEG audio
// too, is never written.
TEST(WriteTarget, ANameSwappedForALinkNeverLeadsTheWriteElsewhere) {
    TestDir dir;
    int written = 0;
    for (Write write : kWrites) {
        SCOPED_TRACE(nameOf(write));
        const Bytes song = songFor(write);
        const std::string link = dir.file("decoy");
        std::remove(link.c_str());
        std::remove(dir.file("song.mp3").c_str());
        const std::string target = dir.createFile("root-only.mp3", song);
        const std::string path = dir.createFile("song.mp3", song);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

        std::atomic_bool stop{false};
        std::thread swapper([&] {
            while (!stop.load())
                ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        });
        int checkedCount = 0;
        for (int attempt = 0; attempt < 200; ++attempt) {
            FileStamp checked;
            if (checkMpegAudio(path, checked)) {
                ++checkedCount;
                written += perform(write, path, &checked);
            }
        }
        stop = true;
        swapper.join();
        EXPECT_EQ(readFile(target), song);
        EXPECT_GT(checkedCount, 0);
    }
    // The race was run: writes in place found the real file under the name. (A rebuild also
    // refuses a file whose change time moved, as each swap moves it.)
    EXPECT_GT(written, 0);
}

// Without the identity of a check, a link at any step of the name is refused all the same:
// the tools and the window resolve the user's names first, once.
TEST(WriteTarget, ALinkInTheNameIsRefusedAndResolvedFirstItIsWritten) {
    TestDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", dir.file("folder-link").c_str()), 0);
    ASSERT_EQ(::symlink("real/song.mp3", dir.file("link.mp3").c_str()), 0);
    for (Write write : kWrites) {
        for (const char* name : {"link.mp3", "folder-link/song.mp3"}) {
            SCOPED_TRACE(testing::Message() << nameOf(write) << " through " << name);
            const Bytes song = songFor(write);
            const std::string real = dir.createFile("real/song.mp3", song);
            EXPECT_FALSE(perform(write, dir.file(name), nullptr));
            EXPECT_EQ(readFile(real), song);
            EXPECT_NE(lastWriteError().find("symbolic link"), std::string::npos)
                << lastWriteError();

            EXPECT_EQ(resolveLinks(dir.file(name)), real);
            EXPECT_TRUE(perform(write, resolveLinks(dir.file(name)), nullptr));
            EXPECT_NE(readFile(real), song);
            EXPECT_EQ(entriesOf(dir.file("real")), std::vector<std::string>{"song.mp3"});
        }
    }
}

// Another user's link is never followed for a write: that user could swap it in for the file
// the moment before the name is resolved.
TEST(WriteTarget, AnotherUsersLinkIsNotResolved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a link that belongs to another user";
    TestDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    const Bytes song = songFor(Write::ID3v2InPlace);
    const std::string real = dir.createFile("real/song.mp3", song);
    for (const char* name : {"link.mp3", "folder-link"}) {
        SCOPED_TRACE(name);
        const std::string link = dir.file(name);
        ASSERT_EQ(
            ::symlink(name == std::string("link.mp3") ? "real/song.mp3" : "real", link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const std::string through = name == std::string("link.mp3") ? link : link + "/song.mp3";
        EXPECT_EQ(resolveLinks(through), through);
        EXPECT_FALSE(perform(Write::ID3v2InPlace, resolveLinks(through), nullptr));
        EXPECT_EQ(readFile(real), song);
    }
}

// A file replaced under its name after the check (another program's rebuild, say) is not
// written: the write was checked for the file before.
TEST(WriteTarget, AFileReplacedSinceItsCheckIsNotWritten) {
    TestDir dir;
    for (Write write : kWrites) {
        SCOPED_TRACE(nameOf(write));
        const Bytes song = songFor(write);
        const std::string path = dir.createFile("song.mp3", song);
        FileStamp checked;
        ASSERT_TRUE(checkMpegAudio(path, checked));
        const std::string other = dir.createFile("other.mp3", song);
        ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        EXPECT_FALSE(perform(write, path, &checked));
        EXPECT_EQ(lastWriteError(), kFileChanged);
        EXPECT_EQ(readFile(path), song);
    }
}

// A file without write permission is never written, by its owner or by root, and keeps its
// mode: the program never makes a file writable for a moment.
TEST(WriteTarget, AReadOnlyFileIsNotWrittenAndKeepsItsMode) {
    TestDir dir;
    for (Write write : kWrites) {
        for (mode_t mode : {0444, 0400, 0440, 0555}) {
            SCOPED_TRACE(testing::Message() << nameOf(write) << " " << std::oct << mode);
            const Bytes song = songFor(write);
            const std::string path = dir.createFile("song.mp3", song);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            EXPECT_FALSE(perform(write, path, nullptr));
            EXPECT_EQ(lastWriteError(), kReadOnly);
            EXPECT_EQ(readFile(path), song);
            EXPECT_EQ(modeOf(path), mode);
            EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"song.mp3"});
            ::unlink(path.c_str());
        }
    }
}
