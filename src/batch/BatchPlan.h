#pragma once
// What a batch run will do before any picture is touched: which files it takes, in which order,
// and how outputs are named, numbered when a name is taken. The naming rules are pure functions.
#include "BatchJob.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <sys/types.h>
#include <vector>

namespace moyin {

// Longest file name most file systems take, in bytes of its UTF-8 form.
constexpr int MaxFileNameBytes = 255;

// Base + Ext for N = 1, "Base (N)" + Ext above. Base is shortened by whole characters when the
// name would not fit in MaxBytes, so a numbered name never fails for its length.
QString NumberedName(const QString& Base, const QString& Ext, int N, int MaxBytes = MaxFileNameBytes);

// The first of NumberedName(Base, Ext, 1), (2), ... for which Taken is false; Number gets the N used.
QString PickName(const QString& Base, const QString& Ext, const std::function<bool(const QString&)>& Taken,
                 int* Number = nullptr);

struct TBatchPlan {
    QStringList Files;                     // the pictures, in the order the file system lists them
    std::vector<TBatchFileIssue> Problems; // entries that match but cannot be taken
    int ExtIndex = 0;                      // output format, 0 PNG, 1 JPEG, 2 BMP, 3 WebP
    QString Ext;                           // its extension, ".png" ...
    QString EntryPrefix;                   // archive entries' folder with "/", or empty
    // A tree run decides every output beforehand: relative to the output folder, or the entry.
    QStringList Outputs;
    std::vector<char> OutputRenamed;
    // Each picture's 1-based place in the whole list ({index}), so a shard numbers as one run
    // does; empty when Files is the whole list.
    std::vector<int> Positions;
};

// Lists the input folder and settles the output format and the archive entries' folder.
TBatchPlan PlanBatch(const TBatchOptions& Options);

// Output files never replace an input of the run or an earlier output of it. The check goes by
// file identity, so it holds on case-insensitive file systems and through links as well.
class TFolderNames {
public:
    TFolderNames(QString Folder, const QStringList& Inputs);
    // The path for Base + Ext, and whether it had to be numbered.
    std::pair<QString, bool> Pick(const QString& Base, const QString& Ext) const;
    void Written(const QString& Path);
    const QString& Folder() const { return FFolder; }

private:
    struct TFileId {
        dev_t Dev;
        ino_t Ino;
        bool operator<(const TFileId& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
    };
    bool TakenPath(const QString& Path) const;
    QString FFolder;
    std::set<TFileId> FTaken;
};

// Archive entry names never repeat, in any letter case (extracting on Windows or macOS would
// otherwise overwrite one with another).
class TEntryNames {
public:
    explicit TEntryNames(QString Prefix) : FPrefix(std::move(Prefix)) {}
    std::pair<QString, bool> Pick(const QString& Base, const QString& Ext);

private:
    QString FPrefix;
    QSet<QString> FUsed;
};

// True when both paths name the same existing file.
bool SameFile(const QString& A, const QString& B);

} // namespace moyin
