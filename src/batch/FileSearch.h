#pragma once
// Listing a folder's pictures and building names from file names.
#include <QString>
#include <QStringList>
#include <functional>

namespace moyin {

// Called with the number of matches so far (from 1) and the full path of each match.
using TSearchCallback = std::function<void(int Count, const QString& Path)>;

// Called for an entry that matches but cannot be taken (a broken link, a link loop, a FIFO or a
// device, a name that is not valid UTF-8), with a path to show (bytes that are no UTF-8 written
// as \xNN) and the reason.
using TSearchProblemCallback = std::function<void(const QString& Path, const QString& Reason)>;

// Lists Folder itself (no subfolders) in the order the file system delivers the entries and
// reports every regular file or link to one, hidden ones included, whose extension MatchFileExt
// accepts. Folders are passed over; every other matching entry goes to Problem, and so does a
// Folder that cannot be read.
void SearchFiles(const QString& Folder, const QStringList& Exts, const TSearchCallback& Callback,
                 const TSearchProblemCallback& Problem = {});

// Ext is upper-cased by the caller (".JPG"). True when Exts is empty or starts with ".*", when an
// entry upper-cased equals Ext, or when an entry occurs unchanged within Ext.
bool MatchFileExt(const QString& Ext, const QStringList& Exts);

// The file-name part of FileName; without the extension it is cut before its first "."
// ("a.b.jpg" gives "a"); with the path the folder part is put in front again.
QString FileBaseName(const QString& FileName, bool WithPath, bool WithExt);

} // namespace moyin
