#pragma once
// The folder picker of the component library.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace moyin {

// The browse-for-folder flag to pass; one value, not a set.
enum TUlFlags : std::uint8_t {
    F_RETURNONLYFSDIRS,
    F_RETURNFSANCESTORS,
    F_DONTGOBELOWDOMAIN,
    F_STATUSTEXT,
    F_EDITBOX,
    F_VALIDATE,
    F_NEWDIALOGSTYLE,
    F_USENEWUI,
    F_BROWSEINCLUDEURLS,
    F_UAHINT,
    F_NONEWFOLDERBUTTON,
    F_NOTRANSLATETARGETS,
    F_BROWSEFORCOMPUTER,
    F_BROWSEFORPRINTER,
    F_BROWSEINCLUDEFILES,
    F_SHAREABLE
};

class TlmDirDialog : public QObject {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* Sender)>;

    explicit TlmDirDialog(QObject* parent = nullptr);

    // Runs the folder picker (through RunFolderDialog); true when the user confirmed a choice.
    // A confirmed existing folder sets DirPath, always ending with the native separator.
    bool Execute();

    // Display name of a folder: its last name, with or without a trailing separator; for a root
    // ("/", "C:\") the volume label, or an empty text when there is none.
    static QString ExtractDirName(const QString& Path);

    QString Root() const { return FRoot; } // starting folder; empty: the user's choice
    void SetRoot(const QString& value) { FRoot = value; }
    QString DirPath() const { return FDirPath; }
    QString DirName() const { return FDirName; }
    TUlFlags UlFlags() const { return FUlFlags; }
    void SetUlFlags(TUlFlags value) { FUlFlags = value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    void SetOnShow(TNotify handler) { FOnShow = std::move(handler); }
    void SetOnClose(TNotify handler) { FOnClose = std::move(handler); }
    QWidget* Owner() const { return FOwner; } // nullptr: the active window
    void SetOwner(QWidget* owner) { FOwner = owner; }
    QString About() const { return FAbout; }
    void SetAbout(const QString& value) { FAbout = value; }

private:
    QString FRoot;
    QString FDirPath;
    QString FDirName;
    TUlFlags FUlFlags = F_NEWDIALOGSTYLE;
    QString FCaption;
    TNotify FOnShow;
    TNotify FOnClose;
    QWidget* FOwner = nullptr;
    QString FAbout;
};

} // namespace moyin
