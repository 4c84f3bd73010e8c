#pragma once
// Runs over a folder tree, a list of files or one shard of either. The file list is fixed before
// the first picture renders and every output's place is decided from the whole list, so shards
// run anywhere add up to exactly the outputs of one run.
#include "BatchJob.h"
#include "FileSearch.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace moyin {

struct TBatchPlan;

// A run lists a tree, reads a file list or runs one shard instead of listing one folder.
bool IsTreeRun(const TBatchOptions& Options);

// The pictures under Folder as paths relative to it ("/" between folders), sorted so every
// machine lists them alike. Subfolders only with Recursive; hidden folders (".name") only with
// Hidden. A linked folder is entered only when it lies inside the tree, and no folder twice, so
// a link loop ends. Skip (an absolute folder, may be empty) is never entered: the run's own
// output folder inside the tree.
QStringList ListTree(const QString& Folder, const QStringList& Exts, bool Recursive, bool Hidden,
                     const QString& Skip = {}, const TSearchProblemCallback& Problem = {});

// The entries of a file list: one a line ("\r" before the line end dropped), or NUL-separated.
// Empty entries are left out.
QStringList SplitFileList(const QByteArray& Bytes, bool Null);

// Which of Count shards takes the file: FNV-1a of the relative path's UTF-8 bytes, so the same
// file lands in the same shard on every machine whatever the order of listing. 0-based.
int ShardOf(const QString& Relative, int Count);
std::uint64_t Fnv1a(const QByteArray& Bytes);

// "K/N" with 1 <= K <= N; false when Text is not such a pair.
bool ParseShard(const QString& Text, int& K, int& N);

// One picture of a tree run before the shard is taken.
struct TTreeEntry {
    QString Path;     // the file to read
    QString Relative; // its place under the input folder ("/" separated), the shard key
    QString Output;   // relative to the output folder, or the whole archive entry name
    bool Renamed = false;
};

// The outputs given so far over several runs into one place: a picture processed again keeps
// its output, a new one never takes an earlier one's name.
struct TOutputNames {
    QHash<QString, QString> ByInput; // relative input path to its output
    QSet<QString> Used;              // outputs, case-folded
};

// Decides every output of the whole list in its order: the subfolder mirrored with Recursive
// (else the top), the base name plus Ext, numbered "x (2)" when the name is taken in that folder
// (in any letter case), by a mirrored folder, or (folder output) by an input of the run or
// something other than a file. Nothing written meanwhile plays a part. With Options.Names, the
// names of earlier runs count as well.
void NameOutputs(std::vector<TTreeEntry>& Entries, const TBatchOptions& Options, const QString& Ext,
                 const QString& EntryPrefix);

// Fills Plan's files and outputs for a tree run, keeping the shard's part only.
void PlanTree(const TBatchOptions& Options, TBatchPlan& Plan);

} // namespace moyin
