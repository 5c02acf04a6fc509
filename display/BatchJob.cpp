/*
 * Plans and carries out batch edits of MPEG audio files. The plan functions turn a list of paths
 * into a BatchPlan: FileEdits that carry tag values to set and/or a new path, plus skipped entries
 * with a reason for each, and every value is checked against the tag's fields first. BatchJob::run
 * takes the edits in groups of m_groupSize. It writes the ID3v1 tags of a whole group in one
 * WriteBatch and the ID3v2 tags in another, then renames, and puts back the written tags of any
 * file that failed part way. A file that succeeds can be recorded in a BatchUndo with its old tags
 * and a stamp of size, modification time and tag hash. BatchJob::undo restores a file only while
 * that stamp still matches.
 */
#include "display/BatchJob.h"

#include "display/NameRules.h"
#include "display/TagFields.h"
#include "mpeg/MPEGaudio.h"
#include "shell/FileName.h"
#include "shell/PathInfo.h"
#include "tags/FileAccess.h"
#include "tags/FileRebuild.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/Journal.h"
#include "tags/TagSnapshot.h"
#include "tags/TagText.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace quillon {

namespace {

// Builds the QString from the view's pointer and length, so the view does not need to end in a
// NUL.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Meant to be called right after a failed Save or restore, so the reason from lastWriteError
// belongs to that write; when it gives no reason, a generic one is used.
QString writeError(const QString& what) {
    const std::string why = lastWriteError();
    return what + QStringLiteral(": ") +
           (why.empty() ? QStringLiteral("the file could not be written") : fromStd(why));
}

// The first letter is lower-cased so the system's message reads on after the "...: " of the
// messages built below.
QString errnoText(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// The values of `values` that the tag has a field for.
template <class Tag>
std::optional<PatternValues> onlyFieldsOf(const std::vector<TagField<Tag>>& fields,
                                          const PatternValues& values) {
    // Keys with no field in this tag are dropped, and the result is engaged even when nothing is
    // kept, so the edit still counts as writing this tag.
    PatternValues kept;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (findField(fields, it.key().toStdString()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// Returns the first reason `values` cannot go into this tag, or an empty string when they can or
// when the tag is not edited at all. Each value is tried on a throwaway tag, so nothing real
// changes, and the message ends with the field's `accepts` text.
template <class Tag>
QString refusalIn(const char* tagName, const std::vector<TagField<Tag>>& fields,
                  const std::optional<PatternValues>& values) {
    if (!values)
        return {};
    for (auto it = values->begin(); it != values->end(); ++it) {
        const TagField<Tag>* field = findField(fields, it.key().toStdString());
        if (!field)
            return QStringLiteral("%1 has no field \"%2\"").arg(QLatin1String(tagName), it.key());
        Tag scratch;
        if (!field->set(scratch, it.value().toStdString()))
            return QStringLiteral("%1 %2: \"%3\" is not %4")
                .arg(QLatin1String(tagName), it.key(), it.value(), fromView(field->accepts));
    }
    return {};
}

// Keys without a field are skipped here, unlike in refusalIn. The loop stops at the first value a
// setter rejects, and the fields set before it stay set on `tag`.
template <class Tag>
bool setFields(Tag& tag, const std::vector<TagField<Tag>>& fields, const PatternValues& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        const TagField<Tag>* field = findField(fields, it.key().toStdString());
        if (field && !field->set(tag, it.value().toStdString()))
            return false;
    }
    return true;
}

using TagBytes = TagSnapshot;

// Reads the raw ID3v2 and ID3v1 bytes by the native path, and the file's stamp too when one is
// asked for.
bool readTagBytes(const QString& path, TagBytes& bytes, FileStamp* stamp = nullptr) {
    return readTagSnapshot(nativePath(path), bytes, stamp);
}

// FNV-1a over both tags' bytes, each led by its length.
std::uint64_t hashOf(const TagBytes& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&](const std::string& part) {
        // The length and a colon lead each part, so bytes moving from one tag to the other still
        // change the hash: parts "ab" and "c" hash "2:ab1:c", while "a" and "bc" hash "1:a2:bc".
        const std::string length = std::to_string(part.size()) + ':';
        for (const std::string* piece : {&length, &part}) {
            for (const char c : *piece) {
                hash ^= static_cast<unsigned char>(c);
                hash *= 1099511628211ull;
            }
        }
    };
    add(bytes.id3v2);
    add(bytes.id3v1);
    return hash;
}

// Records how the run left the file, to know it again.
bool stampAfterRun(BatchUndo::File& record) {
    TagBytes bytes;
    FileStamp stamp;
    // If the file cannot be read back, the caller gives it no undo record. Otherwise undo later
    // compares this size, this time to the nanosecond and this hash.
    if (!readTagBytes(record.path, bytes, &stamp))
        return false;
    record.size = stamp.size;
    record.modifiedSeconds = stamp.modifiedSeconds;
    record.modifiedNanoseconds = stamp.modifiedNanoseconds;
    record.tagHash = hashOf(bytes);
    return true;
}

// Creates the folders of `path` that are missing; the error number, or 0.
int makeFoldersOf(const QString& path) {
    // Recurses up to the first folder that exists, or to a path that is its own folder, then makes
    // each missing folder on the way back down. EEXIST counts as success, so a folder made
    // meanwhile does no harm. For a/b/c/x.mp3 where only a exists, this makes a/b and then a/b/c.
    const QString folder = folderOf(path);
    if (folder == path || isDirectory(folder))
        return 0;
    if (const int error = makeFoldersOf(folder))
        return error;
    return ::mkdir(fileNameBytes(folder).constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// Pads with zeros to `width` digits: numberText(7, 2) gives "07", and a number longer than `width`
// stays whole.
QString numberText(int number, int width) {
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

} // namespace

// ID3v1 is checked first, so only its reason is shown when both tags refuse.
QString refusalOf(const FileEdit& edit) {
    QString refused = refusalIn("ID3v1", ID3v1Fields(), edit.id3v1);
    if (refused.isEmpty())
        refused = refusalIn("ID3v2", ID3v2Fields(), edit.id3v2);
    return refused;
}

BatchPlan planTagsFromNames(const QStringList& paths, const NamePattern& pattern, TagChoice tags) {
    BatchPlan plan;
    for (const QString& path : paths) {
        QString why;
        const std::optional<PatternValues> values = pattern.match(path, &why);
        // The match's own reason is used when it gives one; otherwise the pattern's error if the
        // pattern is invalid, else a plain mismatch.
        if (!values) {
            if (why.isEmpty())
                why = pattern.isValid() ? QStringLiteral("the name does not match the pattern")
                                        : pattern.error();
            plan.skipped.push_back({path, why});
            continue;
        }
        // No new path is given, so this plan only writes tags.
        FileEdit edit{path, {}, {}, {}};
        if (tags.id3v1)
            edit.id3v1 = onlyFieldsOf(ID3v1Fields(), *values);
        if (tags.id3v2)
            edit.id3v2 = onlyFieldsOf(ID3v2Fields(), *values);
        if (const QString refused = refusalOf(edit); !refused.isEmpty())
            plan.skipped.push_back({path, refused});
        else
            plan.edits.push_back(std::move(edit));
    }
    return plan;
}

BatchPlan planRenameFromTags(const QStringList& paths, const NamePattern& pattern, TagChoice tags,
                             const PendingFields* pending) {
    BatchPlan plan;
    // An invalid pattern skips every file with the same error before any file is read.
    if (!pattern.isValid()) {
        for (const QString& path : paths)
            plan.skipped.push_back({path, pattern.error()});
        return plan;
    }
    std::vector<FileEdit> renames;
    for (const QString& path : paths) {
        TID3v1 v1;
        TID3v2 v2;
        const std::string native = nativePath(path);
        // A tag that is not chosen counts as read. So this check skips a file for reading only
        // when both tags are chosen and neither one loads.
        const bool read1 = !tags.id3v1 || v1.Load(native);
        const bool read2 = !tags.id3v2 || v2.Load(native);
        if (!pathInfo(path).isFile || (!read1 && !read2)) {
            plan.skipped.push_back({path, QStringLiteral("the file cannot be read")});
            continue;
        }
        PatternValues values;
        QString missing;
        for (const QString& key : pattern.fields()) {
            const std::string name = key.toStdString();
            std::string text;
            // ID3v2 is tried first; ID3v1 fills in only when ID3v2 gave no text for the key.
            if (const auto* field = findField(ID3v2Fields(), name); field && v2.Exists())
                text = field->get(v2);
            if (const auto* field = findField(ID3v1Fields(), name);
                text.empty() && field && v1.Exists())
                text = field->get(v1);
            QString value = fromStd(text);
            // A pending value for this file and key takes the place of what the tag holds.
            if (pending && pending->value(path).contains(key))
                value = pending->value(path).value(key);
            // The track is cut to the number before a slash and padded to two digits: "3/12" gives
            // "03", and text that is not a number gives "00".
            if (key == QLatin1String("track") && !value.isEmpty())
                value = numberText(value.section(QLatin1Char('/'), 0, 0).toInt(), 2);
            // Only the first key with a blank value is reported, though all values are still
            // collected.
            if (value.trimmed().isEmpty() && missing.isEmpty())
                missing = key;
            values.insert(key, value);
        }
        if (!missing.isEmpty()) {
            plan.skipped.push_back({path, QStringLiteral("the tag has no %1").arg(missing)});
            continue;
        }
        const QString newPath = pattern.nameFor(values, path);
        if (newPath.isEmpty()) {
            plan.skipped.push_back({path, QStringLiteral("the path has too few folders")});
            continue;
        }
        QString why;
        const QStringList parts = newPath.split(QLatin1Char('/'));
        // Checks the file name and the pattern's folderLevels folders above it; folders further up
        // are not checked. With one folder level and parts [music, Artist, 01 Song.mp3], i starts
        // at 3 - 1 - 1 = 1.
        for (qsizetype i = parts.size() - 1 - pattern.folderLevels(); i < parts.size(); ++i) {
            why = whyNotAName(parts[i]);
            if (!why.isEmpty())
                break;
        }
        if (!why.isEmpty()) {
            plan.skipped.push_back({path, why});
            continue;
        }
        // A file whose name would not change gets no edit and is not listed as skipped either.
        if (newPath != path)
            renames.push_back({path, {}, {}, newPath});
    }
    // Collisions are found before anything is renamed: two files to one name, or a name taken.
    QHash<QString, int> count;
    for (const FileEdit& edit : renames)
        ++count[*edit.newPath];
    for (FileEdit& edit : renames) {
        const QString& target = *edit.newPath;
        // Every file aiming at a shared target is skipped, not only the later ones, so none of
        // them is renamed. A target already on disk is refused as well.
        if (count.value(target) > 1)
            plan.skipped.push_back(
                {edit.path, QStringLiteral("another file would also be named \"%1\"")
                                .arg(displayFileName(target))});
        else if (pathExists(target))
            plan.skipped.push_back(
                {edit.path, QStringLiteral("\"%1\" exists already").arg(displayFileName(target))});
        else
            plan.edits.push_back(std::move(edit));
    }
    return plan;
}

// Numbers the files in list order from `start`, and the total is the last number rather than the
// count: start 5 with three files writes 5/7, 6/7, 7/7 into ID3v2.
BatchPlan planNumbering(const QStringList& paths, int start, bool withTotal, TagChoice tags) {
    BatchPlan plan;
    const int last = start + int(paths.size()) - 1;
    for (int i = 0; i < paths.size(); ++i) {
        const QString number = QString::number(start + i);
        FileEdit edit{paths[i], {}, {}, {}};
        // ID3v1 has no room for a total.
        if (tags.id3v1)
            edit.id3v1 = PatternValues{{QStringLiteral("track"), number}};
        if (tags.id3v2)
            edit.id3v2 = PatternValues{
                {QStringLiteral("track"),
                 withTotal ? number + QLatin1Char('/') + QString::number(last) : number}};
        // The numbers still go through the fields' checks, so a number a tag cannot hold skips
        // that file.
        if (const QString refused = refusalOf(edit); !refused.isEmpty())
            plan.skipped.push_back({paths[i], refused});
        else
            plan.edits.push_back(std::move(edit));
    }
    return plan;
}

// Every file gets the same values, and the refusal check looks only at those values, not at the
// file.
BatchPlan planSetFields(const QStringList& paths, const std::optional<PatternValues>& id3v1,
                        const std::optional<PatternValues>& id3v2) {
    BatchPlan plan;
    for (const QString& path : paths) {
        FileEdit edit{path, id3v1, id3v2, {}};
        if (const QString refused = refusalOf(edit); !refused.isEmpty())
            plan.skipped.push_back({path, refused});
        else
            plan.edits.push_back(std::move(edit));
    }
    return plan;
}

namespace {

// One file of a group in hand.
struct Work {
    const FileEdit* edit = nullptr;
    std::string target; // the file's name with its links resolved, which the writes take
    // Each Work owns its TMPEGaudio; the two rounds edit and save that object's loaded tags.
    std::unique_ptr<TMPEGaudio> audio = std::make_unique<TMPEGaudio>();
    // Empty while the file is on track; once set, every later step for this file is skipped.
    QString problem;
    BatchUndo::File record;
    // Set only after a Save call returns true, and cleared again by takeResults when the batch
    // reports that write as failed; these flags decide what is put back.
    bool wroteID3v1 = false, wroteID3v2 = false;
    bool keptID3v2 = false; // the old ID3v2 bytes are in the record
};

// Gives each file of the round its problem from the batch's results, which come in the order
// of the saves.
void takeResults(const std::vector<WriteBatch::Result>& results, const std::vector<Work*>& saved,
                 const QString& what, bool Work::*wrote) {
    // Results are matched to saves by target, in order. A save passed over keeps its flag, and a
    // result naming no later save ends the walk.
    std::size_t next = 0;
    for (const WriteBatch::Result& result : results) {
        while (next < saved.size() && saved[next]->target != result.fileName)
            ++next;
        if (next == saved.size())
            break;
        // A write that failed left the file as it was.
        if (!result.error.empty()) {
            saved[next]->problem = what + QStringLiteral(": ") + fromStd(result.error);
            saved[next]->*wrote = false;
        }
        ++next;
    }
}

} // namespace

// Cancel is checked only while a group is being filled, so a group already taken is written,
// renamed and counted in full before the loop ends.
BatchResult BatchJob::run(const std::vector<FileEdit>& edits, const std::atomic_bool& cancel,
                          const Progress& progress, BatchUndo* undo) {
    BatchResult result;
    const int total = int(edits.size());
    int done = 0;
    std::size_t next = 0;
    while (next < edits.size() && !result.cancelled) {
        std::vector<Work> group;
        while (next < edits.size() && int(group.size()) < m_groupSize) {
            if (cancel.load()) {
                result.cancelled = true;
                break;
            }
            Work work;
            work.edit = &edits[next++];
            const FileEdit& edit = *work.edit;
            work.record.path = work.record.oldPath = edit.path;
            // A refused edit still joins the group, so it is reported as failed and counted in the
            // progress.
            work.problem = refusalOf(edit);
            // The writes go to the file checked here as MPEG audio, by a name without links.
            work.target = resolveLinks(nativePath(edit.path));
            // A rename-only edit needs neither the MPEG check nor the old tags.
            const bool writesTags = edit.id3v1 || edit.id3v2;
            if (work.problem.isEmpty() && writesTags &&
                (!work.audio->Load(work.target) || !work.audio->Valid()))
                work.problem = QStringLiteral("not an MPEG audio file");
            if (work.problem.isEmpty() && writesTags) {
                TagBytes old;
                if (!readTagSnapshot(work.target, old))
                    work.problem = QStringLiteral("the file cannot be read");
                // A tag with its pictures can be large: kept only when it may be put back.
                work.keptID3v2 = undo || (edit.newPath && edit.id3v2);
                if (work.keptID3v2)
                    work.record.oldID3v2 = std::move(old.id3v2);
                // The ID3v1 bytes are always kept, because the rollback below restores ID3v1
                // whenever it was written.
                work.record.oldID3v1 = std::move(old.id3v1);
            }
            group.push_back(std::move(work));
        }

        // ID3v1 for every file of the group, then ID3v2: one save of a file per batch, so
        // that each round's writes in place share one journal and one sync.
        auto round = [&](auto tagOf, const auto& fields, auto valuesOf, const QString& what,
                         bool Work::*wrote) {
            // The saves below go through `batch`, whose commit reports results in save order for
            // takeResults.
            WriteBatch batch;
            std::vector<Work*> saved;
            for (Work& work : group) {
                const std::optional<PatternValues>& values = valuesOf(*work.edit);
                // A file with an earlier problem, including one from the ID3v1 round, gets no
                // write; a file without values for this tag is left alone.
                if (!work.problem.isEmpty() || !values)
                    continue;
                auto& tag = tagOf(*work.audio);
                // A rejected value marks the file before its Save, so nothing of this tag reaches
                // the file.
                if (!setFields(tag, fields, *values)) {
                    work.problem = QString::fromLatin1(kRangeCheckError);
                    continue;
                }
                if (!tag.Save(work.target, &work.audio->fileStamp())) {
                    work.problem = writeError(what);
                    continue;
                }
                work.*wrote = true;
                saved.push_back(&work);
            }
            takeResults(batch.commit(), saved, what, wrote);
        };
        // ID3v1 goes first, so a file that fails it is skipped in the ID3v2 round.
        round([](TMPEGaudio& a) -> TID3v1& { return a.ID3v1Tag(); }, ID3v1Fields(),
              [](const FileEdit& e) -> const std::optional<PatternValues>& { return e.id3v1; },
              QStringLiteral("cannot write the ID3v1 tag"), &Work::wroteID3v1);
        round([](TMPEGaudio& a) -> TID3v2& { return a.ID3v2Tag(); }, ID3v2Fields(),
              [](const FileEdit& e) -> const std::optional<PatternValues>& { return e.id3v2; },
              QStringLiteral("cannot write the ID3v2 tag"), &Work::wroteID3v2);

        for (Work& work : group) {
            const FileEdit& edit = *work.edit;
            // The rename happens only after both tag rounds, and only when they left no problem;
            // the folders of the new path are made first.
            if (work.problem.isEmpty() && edit.newPath) {
                int error = makeFoldersOf(*edit.newPath);
                if (error == 0)
                    error = moveWithoutReplacing(edit.path, *edit.newPath);
                if (error == 0)
                    work.record.path = *edit.newPath;
                else
                    work.problem = QStringLiteral("cannot rename to \"%1\": %2")
                                       .arg(displayFileName(*edit.newPath), errnoText(error));
            }
            const bool wroteTags = work.wroteID3v1 || work.wroteID3v2;
            if (!work.problem.isEmpty() && wroteTags) {
                // Whole or not at all: what was written of the file is put back.
                // By the name without links, whatever file this run's own writes made of it.
                if (work.wroteID3v1)
                    restoreID3v1(work.target, work.record.oldID3v1);
                // keptID3v2 is false only when there is no undo and no rename. In that case the
                // only later failure is one reported by the batch, and that already clears
                // wroteID3v2.
                if (work.wroteID3v2 && work.keptID3v2)
                    restoreID3v2(work.target, work.record.oldID3v2);
            }
            // tagsWritten tells undo whether to put tags back or only rename. A file whose stamp
            // cannot be read back still counts as written but gets no undo record.
            if (work.problem.isEmpty()) {
                ++result.written;
                work.record.tagsWritten = wroteTags;
                if (undo && stampAfterRun(work.record))
                    undo->files.push_back(std::move(work.record));
            } else {
                result.failed.push_back({edit.path, work.problem});
            }
            // Progress counts every file of the group, failed ones included.
            if (progress)
                progress(++done, total);
        }
    }
    return result;
}

BatchResult BatchJob::undo(const BatchUndo& undo, const std::atomic_bool& cancel,
                           const Progress& progress) {
    BatchResult result;
    const int total = int(undo.files.size());
    int done = 0;
    // Records are taken in the order run made them; for each file, its tags are put back first and
    // then its name.
    for (const BatchUndo::File& file : undo.files) {
        if (cancel.load()) {
            result.cancelled = true;
            break;
        }
        TagBytes now;
        FileStamp stamp;
        QString problem;
        // The tags go back into the file found as the batch left it, by a name without links.
        const std::string native = resolveLinks(nativePath(file.path));
        if (!readTagSnapshot(native, now, &stamp))
            problem = QStringLiteral("the file is gone or cannot be read");
        else if (stamp.size != file.size || stamp.modifiedSeconds != file.modifiedSeconds ||
                 stamp.modifiedNanoseconds != file.modifiedNanoseconds ||
                 hashOf(now) != file.tagHash)
            problem = QStringLiteral("the file has changed since; left as it is");
        if (problem.isEmpty() && file.tagsWritten) {
            // ID3v1 is put back before ID3v2, each given the stamp just read. If ID3v2 then fails,
            // the restored ID3v1 stays as it is.
            if (!restoreID3v1(native, file.oldID3v1, &stamp))
                problem = writeError(QStringLiteral("cannot put back the ID3v1 tag"));
            else if (!restoreID3v2(native, file.oldID3v2, &stamp))
                problem = writeError(QStringLiteral("cannot put back the ID3v2 tag"));
        }
        if (problem.isEmpty() && file.path != file.oldPath) {
            // The name is moved back last, without replacing a file that now holds the old name.
            if (const int error = moveWithoutReplacing(file.path, file.oldPath))
                problem = QStringLiteral("cannot rename back to \"%1\": %2")
                              .arg(displayFileName(file.oldPath), errnoText(error));
        }
        if (problem.isEmpty())
            ++result.written;
        else
            result.failed.push_back({file.path, problem});
        if (progress)
            progress(++done, total);
    }
    return result;
}

} // namespace quillon
