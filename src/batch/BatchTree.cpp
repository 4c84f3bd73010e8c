/*
 * Plans a tree run: it lists the input folder or reads a given file list, decides every output
 * name from the whole list, then keeps only the entries whose relative path hashes to the chosen
 * shard. TTreeLister walks the tree with opendir and stat. It records device and inode pairs so
 * that no folder is entered twice, and it walks links into the tree only after the real folders.
 * NameOutputs reserves mirrored folder names first, then numbers clashing names, and can carry its
 * choices over to later runs through TOutputNames. Problems go to a callback, which PlanTree
 * filters to the shard that owns the path.
 */
#include "BatchTree.h"

#include "BatchPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace moyin {

bool IsTreeRun(const TBatchOptions& o) {
    // ShardCount 1 counts as well, so "1/1" takes the planned path.
    return o.Planned || o.Recursive || !o.FilesFrom.isEmpty() || !o.FileList.isEmpty() || o.ShardCount > 0;
}

std::uint64_t Fnv1a(const QByteArray& Bytes) {
    // Each byte, taken unsigned so high bytes do not sign-extend, is XORed in and then multiplied,
    // as FNV-1a does.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : Bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

int ShardOf(const QString& Relative, int Count) {
    // A Count of 0 or 1 puts every file in shard 0 without hashing; otherwise the hash modulo
    // Count picks the 0-based shard, so remainder 2 with Count 4 means "3/4".
    return Count <= 1 ? 0 : static_cast<int>(Fnv1a(Relative.toUtf8()) % static_cast<std::uint64_t>(Count));
}

bool ParseShard(const QString& Text, int& K, int& N) {
    const qsizetype slash = Text.indexOf(QLatin1Char('/'));
    // A missing slash or one at the start rejects the text. "2/4" gives K 2 and N 4, while "0/2"
    // and "3/2" fail the range check.
    if (slash <= 0)
        return false;
    bool okK = false, okN = false;
    K = Text.left(slash).toInt(&okK);
    N = Text.mid(slash + 1).toInt(&okN);
    return okK && okN && N >= 1 && K >= 1 && K <= N;
}

QStringList SplitFileList(const QByteArray& Bytes, bool Null) {
    QStringList out;
    const char sep = Null ? '\0' : '\n';
    qsizetype start = 0;
    while (start < Bytes.size()) {
        // Without a trailing separator, the last item runs to the end. With one, start moves past
        // the end and the loop stops without adding an empty item.
        qsizetype end = Bytes.indexOf(sep, start);
        if (end < 0)
            end = Bytes.size();
        QByteArray item = Bytes.mid(start, end - start);
        // Only line mode drops a carriage return, so CRLF lists work; NUL mode keeps every byte of
        // the name.
        if (!Null && item.endsWith('\r'))
            item.chop(1);
        // Blank lines and doubled separators give empty items, which are left out.
        if (!item.isEmpty())
            out << QFile::decodeName(item);
        start = end + 1;
    }
    return out;
}

namespace {

// A folder's identity whatever path reaches it: device plus inode, ordered so it can key a
// std::set.
struct TDirId {
    dev_t Dev;
    ino_t Ino;
    bool operator<(const TDirId& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
};

// ELOOP gets its own message; any other errno is the C library's text in the locale encoding.
QString Reason(int error) {
    return error == ELOOP ? QCoreApplication::translate("BatchFiles", "链接循环")
                          : QString::fromLocal8Bit(std::strerror(error));
}

class TTreeLister {
public:
    TTreeLister(const QStringList& exts, bool recursive, bool hidden, const TSearchProblemCallback& problem)
        : FExts(exts), FRecursive(recursive), FHidden(hidden), FProblem(problem) {}

    QStringList List(const QString& folder, const QString& skip) {
        // The root is made canonical, so InsideRoot compares canonical link targets with a
        // canonical root.
        FRoot = QDir(folder).canonicalPath();
        struct stat st {};
        // The skip folder is recorded by identity before the walk, so it is left out by whatever
        // path it is reached. A skip path that cannot be stat'ed is not skipped.
        if (!skip.isEmpty() && ::stat(QFile::encodeName(skip).constData(), &st) == 0)
            FSkip.insert({st.st_dev, st.st_ino});
        if (FRoot.isEmpty() || ::stat(QFile::encodeName(FRoot).constData(), &st) != 0) {
            Problem(QDir::toNativeSeparators(folder), Reason(errno));
            return {};
        }
        // The root counts as seen first, so a link back to it is never walked.
        FSeen.insert({st.st_dev, st.st_ino});
        Walk(QFile::encodeName(FRoot) + '/', QString());
        // Linked folders last: one whose folder the tree holds anyway is listed under its own
        // place, not under the link's.
        for (std::size_t i = 0; i < FLinked.size(); ++i) {
            // The entry is copied because Walk may append to FLinked and reallocate it. The loop
            // re-reads size(), so links found inside linked folders are walked too.
            const TLinked linked = FLinked[i]; // Walk may add to the list
            // A linked folder is walked only if its target was not already walked, either directly
            // or through an earlier link.
            if (FSeen.insert(linked.Id).second)
                Walk(linked.Dir, linked.Relative);
        }
        // Sorted, so the list, its numbering and its shards are the same on every machine.
        std::sort(FFiles.begin(), FFiles.end());
        return FFiles;
    }

private:
    void Problem(const QString& path, const QString& reason) {
        if (FProblem)
            FProblem(path, reason);
    }

    void Walk(const QByteArray& dir, const QString& rel) {
        // Lists one folder. Matching files go to FFiles as rel plus name, plain subfolders are
        // walked after the listing is closed, and links to folders are queued in FLinked. dir
        // always ends with '/', and rel is empty or ends with '/'.
        DIR* listing = ::opendir(dir.constData());
        if (!listing) {
            Problem(QDir::toNativeSeparators(QFile::decodeName(dir)), Reason(errno));
            return;
        }
        std::vector<QByteArray> subfolders;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray raw(entry->d_name);
            if (raw == "." || raw == "..")
                continue;
            const QByteArray full = dir + raw;
            const QString name = QFile::decodeName(raw);
            const QString shown = QFile::decodeName(full);
            struct stat st {};
            // lstat comes first so that a link is recognised before it is followed.
            if (::lstat(full.constData(), &st) != 0)
                continue; // gone since it was listed
            const bool link = S_ISLNK(st.st_mode);
            // A link is followed with stat, which overwrites st. A broken link is reported only
            // when its name has a picture extension.
            if (link && ::stat(full.constData(), &st) != 0) {
                if (MatchesExt(name))
                    Problem(QDir::toNativeSeparators(shown),
                            errno == ENOENT
                                ? QCoreApplication::translate("BatchFiles", "链接指向的文件不存在")
                                : Reason(errno));
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                // The hidden test uses the raw name, so a folder named ".cache" is skipped unless
                // Hidden is set.
                if (!FRecursive || (!FHidden && raw.startsWith('.')))
                    continue;
                const TDirId id{st.st_dev, st.st_ino};
                if (FSkip.count(id))
                    continue;
                if (link) {
                    // The canonical target must be the root or lie below it; with root "/" every
                    // target qualifies.
                    if (InsideRoot(full)) // never out of the tree
                        FLinked.push_back({id, full + '/', rel + name + QLatin1Char('/')});
                    continue;
                }
                // A folder reached again under another path, for example through a bind mount, is
                // skipped by its identity.
                if (!FSeen.insert(id).second)
                    continue; // listed once already
                subfolders.push_back(raw);
                continue;
            }
            if (!MatchesExt(name))
                continue;
            // A socket, FIFO or device with a picture extension is reported rather than skipped
            // silently.
            if (!S_ISREG(st.st_mode)) {
                Problem(QDir::toNativeSeparators(shown),
                        QCoreApplication::translate("BatchFiles", "不是普通文件"));
                continue;
            }
            // Encoding the decoded name again reveals bytes that the local decoding cannot
            // reproduce; such a file could not be reopened from its QString path.
            if (QFile::encodeName(name) != raw) {
                Problem(QDir::toNativeSeparators(shown),
                        QCoreApplication::translate("BatchFiles", "文件名不是 UTF-8 编码, 无法打开"));
                continue;
            }
            FFiles << rel + name;
        }
        ::closedir(listing);
        // Folders in name order, so which of two links to one folder is entered does not depend
        // on the file system's order.
        std::sort(subfolders.begin(), subfolders.end());
        for (const QByteArray& sub : subfolders)
            Walk(dir + sub + '/', rel + QFile::decodeName(sub) + QLatin1Char('/'));
    }

    bool MatchesExt(const QString& name) const {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The extension includes the dot and is upper-cased, so "a.b.jpg" gives ".JPG". A name
        // without a dot passes an empty string.
        return MatchFileExt(dot < 0 ? QString() : name.mid(dot).toUpper(), FExts);
    }

    bool InsideRoot(const QByteArray& path) const {
        const QString target = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
        // A target that no longer resolves has an empty canonical path and is refused, unless the
        // root is "/".
        return target == FRoot || target.startsWith(FRoot + QLatin1Char('/')) || FRoot == QLatin1String("/");
    }

    // These are held by reference, so the caller's lists and callback must outlive the lister;
    // ListTree keeps the lister local for that reason.
    const QStringList& FExts;
    bool FRecursive, FHidden;
    const TSearchProblemCallback& FProblem;
    QString FRoot;
    std::set<TDirId> FSeen, FSkip;
    struct TLinked {
        TDirId Id;
        QByteArray Dir;
        QString Relative;
    };
    std::vector<TLinked> FLinked; // linked folders inside the tree, in the order met
    QStringList FFiles;
};

// The list given by the file list or the options, as paths relative to the input folder where
// they lie inside it; others keep their absolute path and are placed at the top.
QStringList GivenFiles(const TBatchOptions& o, TBatchPlan& plan) {
    QStringList given = o.FileList;
    if (!o.FilesFrom.isEmpty()) {
        QFile list;
        bool opened = false;
        // A FilesFrom of "-" reads the list from standard input.
        if (o.FilesFrom == QLatin1String("-"))
            opened = list.open(stdin, QIODevice::ReadOnly);
        else {
            list.setFileName(o.FilesFrom);
            opened = list.open(QIODevice::ReadOnly);
        }
        // If the list cannot be read, this is recorded as a plan problem and nothing is returned,
        // not even the FileList entries.
        if (!opened) {
            plan.Problems.push_back(
                {TBatchFileIssue::Failed, QDir::toNativeSeparators(o.FilesFrom),
                 QCoreApplication::translate("BatchFiles", "无法读取文件列表: %1").arg(list.errorString())});
            return {};
        }
        // Entries from FilesFrom come after those of FileList.
        given += SplitFileList(list.readAll(), o.FilesNull);
    }
    return given;
}

} // namespace

QStringList ListTree(const QString& Folder, const QStringList& Exts, bool Recursive, bool Hidden,
                     const QString& Skip, const TSearchProblemCallback& Problem) {
    TTreeLister lister(Exts, Recursive, Hidden, Problem);
    return lister.List(Folder, Skip);
}

void NameOutputs(std::vector<TTreeEntry>& Entries, const TBatchOptions& o, const QString& Ext,
                 const QString& EntryPrefix) {
    // A trailing '/' is ensured so that outFolder plus a relative name forms a path.
    QString outFolder = o.OutPath;
    if (!outFolder.endsWith(QLatin1Char('/')))
        outFolder += QLatin1Char('/');
    QSet<QString> used; // case-folded, relative to the output folder or the whole entry name
    // Mirrored folders are taken before any name is picked, so a file never takes a folder's name.
    for (const TTreeEntry& e : Entries) {
        // Only recursive runs mirror folders; otherwise this reservation loop exits at once.
        if (!o.Recursive)
            break;
        // Every section but the last: "a/b/c.png" gives "a/b", and the loop reserves "a/b", then
        // "a".
        QString dir = e.Relative.section(QLatin1Char('/'), 0, -2, QString::SectionSkipEmpty);
        while (!dir.isEmpty()) {
            // When a folder is already reserved, its parents were reserved along with it, so the
            // climb stops.
            if (used.contains((EntryPrefix + dir).toCaseFolded()))
                break;
            used.insert((EntryPrefix + dir).toCaseFolded());
            const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
            dir = slash < 0 ? QString() : dir.left(slash);
        }
    }
    // The identities of the inputs, so that an existing file that is itself an input counts as
    // taken, for example when the output folder is the input folder.
    std::set<std::pair<dev_t, ino_t>> inputs;
    if (!o.OutZip)
        for (const TTreeEntry& e : Entries) {
            struct stat st {};
            if (::stat(QFile::encodeName(e.Path).constData(), &st) == 0)
                inputs.insert({st.st_dev, st.st_ino});
        }
    // A name is taken on disk when something other than a regular file is there, when a dangling
    // link is there, or when the file is an input of this run. An ordinary existing file does not
    // count, so the name is reused. Archive output never looks at the disk.
    const auto takenOnDisk = [&](const QString& rel) {
        if (o.OutZip)
            return false;
        const QByteArray path = QFile::encodeName(outFolder + rel);
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return ::lstat(path.constData(), &st) == 0; // a dangling link of that name
        return !S_ISREG(st.st_mode) || inputs.count({st.st_dev, st.st_ino}) > 0;
    };
    // Names from earlier runs are reserved as well. The shared object is updated in place, so the
    // next run sees this run's choices.
    TOutputNames* earlier = o.Names.get();
    if (earlier)
        used.unite(earlier->Used);
    for (TTreeEntry& e : Entries) {
        if (earlier) {
            // A picture processed before keeps its earlier output and is not marked renamed, even
            // if that name was numbered.
            const auto kept = earlier->ByInput.constFind(e.Relative);
            if (kept != earlier->ByInput.constEnd()) {
                e.Output = *kept;
                e.Renamed = false;
                continue;
            }
        }
        QString dir;
        if (o.Recursive) {
            const qsizetype slash = e.Relative.lastIndexOf(QLatin1Char('/'));
            dir = slash < 0 ? QString() : e.Relative.left(slash + 1);
        }
        // PickName reports through n; a value above 1 marks the entry as renamed.
        int n = 1;
        const QString name = PickName(
            FileBaseName(e.Relative, false, false), Ext,
            [&](const QString& name) {
                // Both checks include the folder part, so a clash counts only inside the same
                // mirrored folder, in any letter case.
                return used.contains((EntryPrefix + dir + name).toCaseFolded()) || takenOnDisk(dir + name);
            },
            &n);
        e.Output = EntryPrefix + dir + name;
        e.Renamed = n > 1;
        // The name is reserved at once, so later entries are numbered around it and the earlier
        // entry in list order keeps the plain name.
        used.insert(e.Output.toCaseFolded());
        if (earlier) {
            earlier->ByInput.insert(e.Relative, e.Output);
            earlier->Used.insert(e.Output.toCaseFolded());
        }
    }
}

void PlanTree(const TBatchOptions& o, TBatchPlan& plan) {
    // root is absolute and ends with '/', so a prefix test for "in/" cannot match a sibling such
    // as "in2".
    QString root = QFileInfo(o.ImageFolder).absoluteFilePath();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const bool shard = o.ShardCount > 1;
    const auto problem = [&](const QString& path, const QString& reason) {
        // Said by the shard that would have taken the file, not by every shard.
        const QString plain = QDir::fromNativeSeparators(path);
        // Problems are keyed by their path relative to the root, the same key ShardOf uses for
        // entries, and ShardIndex is 1-based.
        const QString key = plain.startsWith(root) ? plain.mid(root.size()) : plain;
        if (!shard || ShardOf(key, o.ShardCount) == o.ShardIndex - 1)
            plan.Problems.push_back({TBatchFileIssue::Failed, path, reason});
    };
    // Used when a listed path reaches the input folder only through links.
    const QString canonicalRoot = QDir(root).canonicalPath() + QLatin1Char('/');
    std::vector<TTreeEntry> entries;
    if (o.FilesFrom.isEmpty() && o.FileList.isEmpty()) {
        // Archive output is not a folder in the tree, so nothing is skipped then.
        const QString skip = o.OutZip ? QString() : o.OutPath;
        for (const QString& rel :
             ListTree(root, BatchExtsFor(o.AllFormats), o.Recursive, o.Hidden, skip, problem))
            entries.push_back({root + rel, rel, {}, false});
    } else {
        QSet<QString> listed;
        for (const QString& item : GivenFiles(o, plan)) {
            // Relative list items are resolved against the input folder, not the working
            // directory.
            const QFileInfo info(QDir::isAbsolutePath(item) ? item : root + item);
            const QString shown = QDir::toNativeSeparators(info.filePath());
            QString abs = QDir::cleanPath(info.absoluteFilePath());
            // Placed as if found in the folder: relative to it when inside, else at the top.
            QString rel;
            // First a plain prefix test, then the canonical paths, and otherwise the bare file
            // name at the top. Same-named files from outside the folder then clash and get
            // numbered by NameOutputs.
            if (abs.startsWith(root))
                rel = abs.mid(root.size());
            else if (!info.canonicalFilePath().isEmpty() &&
                     info.canonicalFilePath().startsWith(canonicalRoot))
                rel = info.canonicalFilePath().mid(canonicalRoot.size());
            else
                rel = info.fileName();
            // A path that does not exist but is a symlink is a dangling link.
            if (!info.exists()) {
                problem(shown, info.isSymLink()
                                   ? QCoreApplication::translate("BatchFiles", "链接指向的文件不存在")
                                   : QCoreApplication::translate("BatchFiles", "文件不存在"));
                continue;
            }
            if (!info.isFile()) {
                problem(shown, QCoreApplication::translate("BatchFiles", "不是普通文件"));
                continue;
            }
            const QString ext =
                info.fileName().contains(QLatin1Char('.'))
                    ? info.fileName().mid(info.fileName().lastIndexOf(QLatin1Char('.'))).toUpper()
                    : QString();
            if (!MatchFileExt(ext, BatchExtsFor(o.AllFormats))) {
                problem(shown, QCoreApplication::translate("BatchFiles", "不是可处理的图像类型"));
                continue;
            }
            if (listed.contains(abs))
                continue; // listed twice: one output
            listed.insert(abs);
            entries.push_back({abs, rel, {}, false});
        }
    }
    // Names are decided before sharding and from the whole list, so every shard arrives at the
    // same names.
    NameOutputs(entries, o, plan.Ext, plan.EntryPrefix);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TTreeEntry& e = entries[i];
        if (shard && ShardOf(e.Relative, o.ShardCount) != o.ShardIndex - 1)
            continue;
        // Positions are 1-based indexes into the whole list: one shard of three might hold 1, 4
        // and 7.
        plan.Positions.push_back(int(i) + 1);
        plan.Files << e.Path;
        plan.Outputs << e.Output;
        plan.OutputRenamed.push_back(e.Renamed ? 1 : 0);
    }
}

} // namespace moyin
