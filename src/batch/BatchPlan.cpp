/*
 * Plans a batch run and names its outputs. PlanBatch lists the input folder, or leaves a tree run
 * to PlanTree, then clamps the format index and derives the archive entries' folder. Every output
 * name comes from PickName, which tries NumberedName with N = 1, 2, ... until its Taken test says
 * no. TFolderNames answers that test by the device and inode of existing files, and TEntryNames by
 * a case-folded set of the names it has already handed out. TFolderNames needs Written after each
 * output is created so that later picks avoid it.
 */
#include "BatchPlan.h"

#include "BatchTree.h"
#include "FileSearch.h"
#include "imageio/PictureIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

namespace moyin {

// Example: Base "photo", Ext ".png", N 3 gives "photo (3).png"; room is MaxBytes minus the
// suffix's UTF-8 bytes, and a base longer than that loses characters from its end.
QString NumberedName(const QString& Base, const QString& Ext, int N, int MaxBytes) {
    const QString suffix = N <= 1 ? Ext : QStringLiteral(" (%1)%2").arg(N).arg(Ext);
    QString base = Base;
    const qsizetype room = MaxBytes - suffix.toUtf8().size();
    if (base.toUtf8().size() > room) {
        // Cut by whole characters (a surrogate pair or a combining mark stays with its letter).
        while (!base.isEmpty() && base.toUtf8().size() > room) {
            // Each pass drops the last character; when that is a low surrogate or a mark, cut
            // steps back so the high surrogate or base letter goes with it; if room is below zero
            // the base ends up empty.
            qsizetype cut = base.size() - 1;
            while (cut > 0 && (base[cut].isLowSurrogate() || base[cut].isMark()))
                --cut;
            base.truncate(cut);
        }
    }
    return base + suffix;
}

QString PickName(const QString& Base, const QString& Ext, const std::function<bool(const QString&)>& Taken,
                 int* Number) {
    // The loop has no upper bound and ends only when Taken accepts a name; a null Taken accepts N
    // = 1.
    for (int n = 1;; ++n) {
        const QString name = NumberedName(Base, Ext, n);
        if (!Taken || !Taken(name)) {
            if (Number)
                *Number = n;
            return name;
        }
    }
}

TBatchPlan PlanBatch(const TBatchOptions& Options) {
    TBatchPlan plan;
    const bool tree = IsTreeRun(Options);
    if (!tree)
        SearchFiles(
            Options.ImageFolder, BatchExtsFor(Options.AllFormats),
            [&plan](int, const QString& path) { plan.Files << path; },
            [&plan](const QString& path, const QString& reason) {
                plan.Problems.push_back({TBatchFileIssue::Failed, QDir::toNativeSeparators(path), reason});
            });
    // An index outside 0..3 falls back to 0, PNG.
    plan.ExtIndex = Options.ExtIndex < 0 || Options.ExtIndex > 3 ? 0 : Options.ExtIndex;
    plan.Ext = OutputExtension(TOutputFormat(plan.ExtIndex));
    if (Options.OutZip && Options.ZipFolder) {
        // Entries go under the input folder's name only when ZipFolder is set; an empty name
        // leaves them at the archive's root.
        plan.EntryPrefix = ExtractDirName(QFileInfo(Options.ImageFolder).absoluteFilePath());
        if (!plan.EntryPrefix.isEmpty())
            plan.EntryPrefix += QLatin1Char('/'); // ZIP's own separator
    }
    // PlanTree runs after ExtIndex, Ext and EntryPrefix are set, so it sees them filled in.
    if (tree)
        PlanTree(Options, plan);
    return plan;
}

namespace {

// stat follows links, so the identity is that of the target; nullopt when the path is missing or
// cannot be read.
std::optional<std::pair<dev_t, ino_t>> FileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

} // namespace

bool SameFile(const QString& A, const QString& B) {
    const auto a = FileIdOf(A);
    // Checking a first keeps two missing paths, both nullopt and so equal, from counting as the
    // same file.
    return a && a == FileIdOf(B);
}

// A trailing separator is added so FFolder + name is a path; inputs that cannot be read are not
// recorded.
TFolderNames::TFolderNames(QString Folder, const QStringList& Inputs) : FFolder(std::move(Folder)) {
    if (!FFolder.endsWith(QLatin1Char('/')) && !FFolder.endsWith(QDir::separator()))
        FFolder += QLatin1Char('/');
    for (const QString& in : Inputs)
        if (auto id = FileIdOf(in))
            FTaken.insert({id->first, id->second});
}

// A name with nothing behind it is free; a folder or link is taken; an existing file is taken only
// if it is an input, an earlier output, or cannot be read, so any other existing file counts as
// free and its name is used.
bool TFolderNames::TakenPath(const QString& path) const {
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (!info.isFile())
        return true; // a folder or a dangling link of that name
    const auto id = FileIdOf(path);
    return !id || FTaken.count({id->first, id->second}) > 0;
}

std::pair<QString, bool> TFolderNames::Pick(const QString& Base, const QString& Ext) const {
    int n = 1;
    const QString name = PickName(
        Base, Ext, [this](const QString& name) { return TakenPath(FFolder + name); }, &n);
    return {FFolder + name, n > 1};
}

void TFolderNames::Written(const QString& Path) {
    if (auto id = FileIdOf(Path))
        FTaken.insert({id->first, id->second});
}

// Names are compared case-folded with the prefix; after "A.png" is picked, a later "a.png" becomes
// "a (2).png" because the picked name is stored.
std::pair<QString, bool> TEntryNames::Pick(const QString& Base, const QString& Ext) {
    int n = 1;
    const QString name = PickName(
        Base, Ext, [this](const QString& name) { return FUsed.contains((FPrefix + name).toCaseFolded()); },
        &n);
    FUsed.insert((FPrefix + name).toCaseFolded());
    return {FPrefix + name, n > 1};
}

} // namespace moyin
