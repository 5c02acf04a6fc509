// The folder of journals and what it holds: a folder or a journal that another
// user could have written is never replayed, and root with another user's HOME
// makes nothing there; a journal whose file is out of reach (its drive away)
// waits for it; a file in a folder of any depth is saved and replayed.
#include "tags/Journal.h"
#include "tags/FileAccess.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"

#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillon;

namespace {

const Bytes Audio = audioBytes(3000);
const Bytes Before = concat({id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Old"), 40), Audio});
// Where the title's text starts, and where a save of "New" writes first.
constexpr std::size_t kTitleAt = 21;

bool saveTitle(const std::string& path, const std::string& title = "New") {
    TID3v2 tag;
    tag.SetTitle(title);
    return tag.Save(path);
}

// The file as a save of `title` leaves it.
Bytes savedWith(const TestDir& dir, const std::string& title = "New") {
    const std::string reference = dir.createFile("reference.mp3", Before);
    EXPECT_TRUE(saveTitle(reference, title));
    const Bytes after = readFile(reference);
    ::unlink(reference.c_str());
    return after;
}

// Whether the file has the title and the audio it had, however the save went.
bool hasTitle(const std::string& path, const std::string& title) {
    TID3v2 tag;
    const Bytes bytes = readFile(path);
    return tag.Load(path) && tag.Title() == title && bytes.size() >= Audio.size() &&
           std::equal(Audio.rbegin(), Audio.rend(), bytes.rbegin());
}

// Writes the first byte of a save of "New" alone, as a save killed midway leaves the file.
void tear(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "N", 1, kTitleAt), 1);
    ::close(fd);
}

// Runs `save` in a child killed once its journal is on the disk, before a byte
// of a file is written.
void leaveJournal(const std::function<bool()>& save) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        setWriteStepObserver([](WriteStep step) {
            if (step == WriteStep::JournalSynced)
                ::raise(SIGKILL);
        });
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// Sets an environment variable (or unsets it, with no value) until the object goes.
class Environment {
public:
    Environment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::vector<std::string> journalsIn(const std::string& folder) {
    std::vector<std::string> journals;
    for (const std::string& name : entriesOf(folder))
        if (name.ends_with(".journal"))
            journals.push_back(name);
    return journals;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

bool saidAbout(const std::vector<std::string>& said, const std::string& what) {
    for (const std::string& message : said)
        if (message.find(what) != std::string::npos)
            return true;
    return false;
}

} // namespace

// A journal left in a state folder that another user could write, or owned by
// another user, or open to others, could write any bytes into any file: it is
// never replayed (a journal ignored is named), and a save goes through a new
// copy when the folder is not usable, as without one.
TEST(Journal, AFolderOrJournalAnotherUserCouldWriteIsNeverReplayed) {
    struct Case {
        const char* name;
        bool asRootOnly;
        // Changes the state home `state` (XDG_STATE_HOME) whose "quillon" holds the journal.
        void (*twist)(const std::string& state, const std::string& journal);
        bool journalNamed;   // the replay names the journal it ignores
        bool folderIsUsable; // a fitting title is still written in place
    };
    const Case cases[] = {
        {"a group-writable state folder", false,
         [](const std::string& state, const std::string&) {
             ::chmod((state + "/quillon").c_str(), 0770);
         },
         false, false},
        {"a folder holding it that others may write", false,
         [](const std::string& state, const std::string&) { ::chmod(state.c_str(), 0777); }, false,
         false},
        {"the state folder a link to the folder of journals", false,
         [](const std::string& state, const std::string&) {
             ::rename((state + "/quillon").c_str(), (state + "/elsewhere").c_str());
             ::symlink("elsewhere", (state + "/quillon").c_str());
         },
         false, false},
        {"a journal open to the group", false,
         [](const std::string&, const std::string& journal) { ::chmod(journal.c_str(), 0640); },
         true, true},
        {"a journal of another user", true,
         [](const std::string&, const std::string& journal) {
             [[maybe_unused]] const int r = ::chown(journal.c_str(), 65534, 65534);
         },
         true, true},
        {"a state folder of another user", true,
         [](const std::string& state, const std::string&) {
             [[maybe_unused]] const int r = ::chown((state + "/quillon").c_str(), 65534, 65534);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRootOnly && ::geteuid() != 0) {
            std::cout << "skipped \"" << c.name
                      << "\": only root can give a file to another user\n";
            continue;
        }
        TestDir dir;
        const std::string state = dir.file("state");
        ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
        Environment env("XDG_STATE_HOME", state.c_str());
        const std::string victim = dir.createFile("victim.mp3", Before);
        leaveJournal([&] { return saveTitle(victim); });
        tear(victim); // a replay would finish it
        const Bytes torn = readFile(victim);
        const std::vector<std::string> journals = journalsIn(state + "/quillon");
        ASSERT_EQ(journals.size(), 1u);
        const std::string journal = state + "/quillon/" + journals[0];
        c.twist(state, journal);

        const std::vector<std::string> said = replayJournals();
        EXPECT_EQ(readFile(victim), torn);
        EXPECT_EQ(saidAbout(said, journals[0]), c.journalNamed) << testing::PrintToString(said);
        struct stat st {};
        EXPECT_EQ(::lstat(journal.c_str(), &st), 0) << "the journal is left where it is";

        const std::string song = dir.createFile("song.mp3", Before);
        const ino_t inode = inodeOf(song);
        EXPECT_TRUE(saveTitle(song)) << lastWriteError();
        EXPECT_TRUE(hasTitle(song, "New"));
        EXPECT_EQ(inodeOf(song) == inode, c.folderIsUsable);
        EXPECT_EQ(readFile(victim), torn);
        ::chmod(state.c_str(), 0700);
    }
}

// The state folder is swapped, again and again, with a link to a folder of
// journals made for another purpose, while journals are replayed: a folder
// checked by name and then opened by name would at some moment be the link.
TEST(Journal, AFolderSwappedForALinkWhileReplayingIsNeverFollowed) {
    TestDir dir;
    const std::string forged = dir.file("forged");
    ASSERT_EQ(::mkdir(forged.c_str(), 0700), 0);
    const std::string victim = dir.createFile("victim.mp3", Before);
    {
        Environment env("XDG_STATE_HOME", forged.c_str());
        leaveJournal([&] { return saveTitle(victim); });
    }
    tear(victim); // a replay would finish it
    const Bytes torn = readFile(victim);
    ASSERT_EQ(journalsIn(forged + "/quillon").size(), 1u);

    const std::string state = dir.file("state");
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((state + "/quillon").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((forged + "/quillon").c_str(), (state + "/link").c_str()), 0);
    Environment env("XDG_STATE_HOME", state.c_str());
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, (state + "/quillon").c_str(), AT_FDCWD, (state + "/link").c_str(),
                        RENAME_EXCHANGE);
    });
    int tries = 0;
    for (; tries < 20000 && readFile(victim) == torn; ++tries)
        replayJournals();
    stop = true;
    swapper.join();
    EXPECT_EQ(readFile(victim), torn) << "written after " << tries << " replays";
}

// Root whose HOME is another user's (sudo -E) neither replays that user's
// journals nor makes folders there; its save goes through a new copy.
TEST(Journal, RootWithAnotherUsersHomeNeitherReplaysNorMakesFoldersThere) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can be given another user's HOME";
    TestDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string victim = dir.createFile("victim.mp3", Before);
    // A home of the user "nobody", with a journal of "nobody" that would write the victim.
    const std::string home = dir.file("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    {
        Environment state("XDG_STATE_HOME", nullptr);
        Environment env("HOME", home.c_str());
        leaveJournal([&] { return saveTitle(victim); });
    }
    tear(victim); // a replay would finish it
    const Bytes torn = readFile(victim);
    const std::string journals = home + "/.local/state/quillon";
    ASSERT_EQ(journalsIn(journals).size(), 1u);
    for (const std::string& path : {home, home + "/.local", home + "/.local/state", journals})
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((journals + "/" + journalsIn(journals)[0]).c_str(), 65534, 65534), 0);
    const std::string emptyHome = dir.file("empty home");
    ASSERT_EQ(::mkdir(emptyHome.c_str(), 0755), 0);
    ASSERT_EQ(::chown(emptyHome.c_str(), 65534, 65534), 0);

    for (const std::string& given : {home, emptyHome}) {
        SCOPED_TRACE(given);
        Environment state("XDG_STATE_HOME", nullptr);
        Environment env("HOME", given.c_str());
        EXPECT_EQ(replayJournals(), std::vector<std::string>{});
        EXPECT_EQ(readFile(victim), torn);
        const std::string song = dir.createFile("song.mp3", Before);
        const ino_t inode = inodeOf(song);
        EXPECT_TRUE(saveTitle(song)) << lastWriteError();
        EXPECT_TRUE(hasTitle(song, "New"));
        EXPECT_NE(inodeOf(song), inode) << "saved through a new copy";
        EXPECT_EQ(readFile(victim), torn);
    }
    EXPECT_EQ(entriesOf(emptyHome), std::vector<std::string>{});
    EXPECT_EQ(journalsIn(journals).size(), 1u);
}

namespace {

// Gives the device number that a journal of one file records another value,
// as when its drive comes back under another number.
void changeRecordedDevice(const std::string& journal) {
    Bytes bytes = readFile(journal);
    ASSERT_GT(bytes.size(), 24u);
    bytes.resize(bytes.size() - 24); // the end that marks it complete
    const std::size_t pathLength = bytes[16] | bytes[17] << 8 | bytes[18] << 16 | bytes[19] << 24;
    bytes[20 + pathLength] ^= 0x5A;
    sealJournal(bytes);
    const int fd = ::open(journal.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

} // namespace

// A file that cannot be reached (a drive unplugged) keeps its journal, with
// nothing said, until the file is back, under its device number or another;
// only bytes that prove the file changed since set the journal aside. In a
// journal of several files, those finished are not looked at again, so a file
// saved since does not set aside the journal of one still away.
TEST(Journal, AJournalWhoseFileIsOutOfReachWaitsForIt) {
    struct Case {
        const char* name;
        bool onAnotherDevice;
        bool changedWhileAway;
    };
    const Case cases[] = {
        {"moved away and back", false, false},
        {"back under another device number", true, false},
        {"back with other bytes", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const Bytes after = savedWith(dir);
        const std::string path = dir.createFile("song.mp3", Before);
        const std::string away = dir.file("away.mp3");
        leaveJournal([&] { return saveTitle(path); });
        tear(path);
        ASSERT_EQ(journalsIn(stateFolder()).size(), 1u);
        ASSERT_EQ(::rename(path.c_str(), away.c_str()), 0);
        for (int start = 0; start < 2; ++start) {
            EXPECT_EQ(replayJournals(), std::vector<std::string>{});
            EXPECT_EQ(replayJournals({path}), std::vector<std::string>{});
        }
        EXPECT_EQ(journalsIn(stateFolder()).size(), 1u);
        if (c.onAnotherDevice)
            changeRecordedDevice(stateFolder() + "/" + journalsIn(stateFolder())[0]);
        Bytes changed = readFile(away);
        if (c.changedWhileAway) {
            changed[kTitleAt + 1] = 'X'; // in the title, where the journal writes
            const int fd = ::open(away.c_str(), O_WRONLY);
            ASSERT_EQ(::pwrite(fd, &changed[kTitleAt + 1], 1, kTitleAt + 1), 1);
            ::close(fd);
        }
        ASSERT_EQ(::rename(away.c_str(), path.c_str()), 0);
        const std::vector<std::string> said = replayJournals();
        if (c.changedWhileAway) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("set-aside"), std::string::npos) << said[0];
            EXPECT_EQ(readFile(path), changed);
        } else {
            EXPECT_EQ(said, std::vector<std::string>{});
            EXPECT_EQ(readFile(path), after);
        }
        EXPECT_EQ(journalsIn(stateFolder()), std::vector<std::string>{});
        for (const std::string& name : entriesOf(stateFolder() + "/set-aside"))
            ::unlink((stateFolder() + "/set-aside/" + name).c_str());
        ::rmdir((stateFolder() + "/set-aside").c_str());
    }

    SCOPED_TRACE("a batch, one of whose files is away");
    TestDir dir;
    const Bytes after = savedWith(dir);
    const Bytes newer = savedWith(dir, "Newer");
    const std::string first = dir.createFile("first.mp3", Before);
    const std::string second = dir.createFile("second.mp3", Before);
    leaveJournal([&] {
        WriteBatch batch;
        saveTitle(first);
        saveTitle(second);
        batch.commit();
        return true;
    });
    tear(first);
    tear(second);
    ASSERT_EQ(journalsIn(stateFolder()).size(), 1u);
    const std::string away = dir.file("away.mp3");
    ASSERT_EQ(::rename(first.c_str(), away.c_str()), 0);
    EXPECT_EQ(replayJournals(), std::vector<std::string>{});
    EXPECT_EQ(readFile(second), after);
    EXPECT_TRUE(saveTitle(second, "Newer")) << lastWriteError();
    ASSERT_EQ(::rename(away.c_str(), first.c_str()), 0);
    EXPECT_EQ(replayJournals(), std::vector<std::string>{});
    EXPECT_EQ(readFile(first), after);
    EXPECT_EQ(readFile(second), newer);
    EXPECT_EQ(entriesOf(stateFolder()), std::vector<std::string>{});
}

namespace {

// Folders nested deeper than a path can name: each level's name is 200 bytes.
constexpr int kLevels = 30;
const std::string kLevelName(200, 'd');

// Removes what the deep folders hold, from the deepest up.
void removeDeep(int top) {
    std::vector<int> levels{top};
    for (int i = 0; i < kLevels; ++i) {
        const int next = ::openat(levels.back(), kLevelName.c_str(), O_RDONLY | O_DIRECTORY);
        if (next < 0)
            break;
        levels.push_back(next);
    }
    while (levels.size() > 1) {
        const int fd = levels.back();
        levels.pop_back();
        for (const std::string& name : entriesOf(fd))
            ::unlinkat(fd, name.c_str(), 0);
        ::close(fd);
        ::unlinkat(levels.back(), kLevelName.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

// A file named relative to a folder whose path is longer than the system's
// limit on a path is saved in place under the journal, through a new copy
// and with an ID3v1 tag appended, and a journal of it left by a crash is replayed.
TEST(Journal, AFileInAFolderDeeperThanAPathCanNameIsSavedAndReplayed) {
    TestDir dir;
    const Bytes after = savedWith(dir);
    const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    int at = ::dup(top);
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(::mkdirat(at, kLevelName.c_str(), 0700), 0);
        const int next = ::openat(at, kLevelName.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        ::close(at);
        at = next;
    }
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::fchdir(at), 0);
    auto create = [&](const Bytes& content) {
        const int fd = ::openat(at, "song.mp3", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
        ::close(fd);
    };
    auto content = [&] {
        const int fd = ::openat(at, "song.mp3", O_RDONLY);
        Bytes bytes(Before.size() + 2000);
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        bytes.resize(std::size_t(std::max<ssize_t>(n, 0)));
        return bytes;
    };

    create(Before);
    EXPECT_TRUE(saveTitle("song.mp3")) << "in place: " << lastWriteError();
    EXPECT_EQ(content(), after);
    create(Before);
    EXPECT_TRUE(saveTitle("song.mp3", std::string(200, 'N'))) << "a new copy: " << lastWriteError();
    create(Before);
    TID3v1 v1;
    v1.SetTitle("New");
    EXPECT_TRUE(v1.Save("song.mp3")) << "ID3v1: " << lastWriteError();
    EXPECT_EQ(content(), concat({Before, id3v1Tag({.title = "New"})}));

    create(Before);
    leaveJournal([] { return saveTitle("song.mp3"); });
    const int song = ::openat(at, "song.mp3", O_WRONLY);
    EXPECT_EQ(::pwrite(song, "N", 1, kTitleAt), 1);
    ::close(song);
    EXPECT_EQ(journalsIn(stateFolder()).size(), 1u);
    EXPECT_EQ(replayJournals(), std::vector<std::string>{});
    EXPECT_EQ(content(), after);
    EXPECT_EQ(entriesOf(stateFolder()), std::vector<std::string>{});

    ASSERT_EQ(::fchdir(cwd), 0);
    ::close(cwd);
    ::close(at);
    removeDeep(top);
    ::close(top);
}
