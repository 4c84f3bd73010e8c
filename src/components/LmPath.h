#pragma once
#include <QString>
#include <QStringList>

namespace moyin {

// The folder of the running program, where its data files live, and where an installed copy
// keeps them instead.
class TlmPath {
public:
    // Always ends with "/".
    static QString Current();

    // The folders a file that comes with the program is looked for in, in order, each ending with
    // "/": the program folder, then the installed layout beside it (ProgramDir/../share/moyin/ for
    // data, ProgramDir/../lib/moyin/ for libraries). Relative to the program, so a copy installed
    // under any prefix finds its own files.
    static QStringList SearchFolders(const QString& ProgramDir);
    // The first of SearchFolders holding Name; ProgramDir + Name when none does, so a missing
    // optional file is reported as missing beside the program.
    static QString Locate(const QString& Name, const QString& ProgramDir);
    static QString Locate(const QString& Name) { return Locate(Name, Current()); }

    // The folder of the image library "DATA.db3": the program folder when this user can write
    // there (a portable copy, the build folder), otherwise the user's data folder
    // ($XDG_DATA_HOME/moyin/, by default ~/.local/share/moyin/), which is created. Ends with "/".
    static QString DataFolder(const QString& ProgramDir);
    static QString DataFolder() { return DataFolder(Current()); }
    // DataFolder() + "DATA.db3".
    static QString LibraryFile();

    // True when a file can be created in Dir right now (checked by creating and removing one).
    static bool FolderWritable(const QString& Dir);
};

} // namespace moyin
