#pragma once
// The one place where modal boxes and file, folder and colour dialogs can be answered by a
// test instead of a person. With no answerer installed the real dialogs run.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace moyin {

struct TModalRequest {
    enum Kind { Error, Warning, Information, Question, Input, Execute, OpenFile, SaveFile, Color, Folder };
    Kind kind = Error;
    QString caption;     // window caption
    QString text;        // message, prompt, or dialog filter
    QString value;       // in/out: input text, chosen file or folder name
    int filterIndex = 1; // in/out: 1-based filter index for file dialogs
    QColor color;        // in/out: colour dialog
    QString defaultExt;  // save dialog: extension added to a name typed without one ("png", no dot)
    QString directory;   // file dialogs: the folder shown first when value names none
    QString details;     // boxes: the text the user can unfold below the message; empty for none
};

// Returns the dialog result: for boxes a button code (1 OK, 2 Cancel, 6 Yes, 7 No);
// for input, file, folder and colour dialogs 1 when confirmed, 0 when cancelled.
using TModalAnswerer = std::function<int(TModalRequest&)>;

void SetModalAnswerer(TModalAnswerer answerer); // empty function restores the real dialogs
bool HasModalAnswerer();
int AnswerModal(TModalRequest& request); // requires HasModalAnswerer()

// File, folder and colour dialogs through the seam. Each returns false on cancel.
// A dialog starts in the folder of fileName, or in startFolder when fileName names none.
bool RunOpenFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex, const QString& startFolder = QString());
// A name chosen without an extension gets defaultExt ("ZIP", "*.ZIP" and ".ZIP" all mean the same);
// with ExtOfChosenType it gets the extension of the type chosen in the dialog, which follows that
// choice while the dialog is open. The dialog asks before it lets an existing file be chosen, under
// the name with its extension.
bool RunSaveFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex, const QString& defaultExt = QString(),
                       const QString& startFolder = QString());
inline constexpr char ExtOfChosenType[] = "*.<type>";
// The extension of the first pattern of a filter's type ("*.jpg;*.jpeg" gives "jpg"); empty when
// the index names no type or the pattern has no extension.
QString FilterExt(const QString& pipeFilter, int filterIndex);
bool RunColorDialog(QWidget* parent, QColor& color);
bool RunFolderDialog(QWidget* parent, const QString& caption, QString& folder);

// Converts a filter of the form "( png File )|*.png|( Jpg File )|*.jpg" to Qt's form
// "( png File ) (*.png);;( Jpg File ) (*.jpg)". Several patterns "*.jpg;*.jpeg" become "(*.jpg *.jpeg)".
QString ToQtFilter(const QString& pipeFilter);
// The Qt name filters of a pipe filter, in order; filter index i (1-based) is element i - 1.
QStringList QtNameFilters(const QString& pipeFilter);
// 1-based index of a Qt name filter within a pipe filter; 1 when it is not one of them.
int FilterIndexOf(const QString& pipeFilter, const QString& qtNameFilter);

// Opening a web address, mail address, folder or program through the desktop. Tests install an
// opener to see what would be opened without starting a browser.
struct TShellRequest {
    enum Kind { Url, Program };
    Kind kind = Url;
    QUrl url;              // Url: what the desktop opens
    QString program;       // Program: what is started
    QStringList arguments; // Program
    QString workingDir;    // Program
};
using TShellOpener = std::function<bool(const TShellRequest&)>;
void SetShellOpener(TShellOpener opener);     // empty function restores the desktop
bool ShellOpen(const TShellRequest& request); // true when the request was handed over

} // namespace moyin
