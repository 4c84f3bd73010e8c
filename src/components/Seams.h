#pragma once
// The one place where modal boxes and file, folder and colour dialogs can be answered by a
// test instead of a person. With no answerer installed the real dialogs run.
#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace moyin {

struct TModalRequest {
    enum Kind { Error, Warning, Information, Question, Input, Execute, OpenFile, SaveFile, Color, Folder };
    Kind kind = Error;
    QString caption; // window caption
    QString text;    // message, prompt, or dialog filter
    QString value;   // in/out: input text, chosen file or folder name
    int filterIndex = 1; // in/out: 1-based filter index for file dialogs
    QColor color;    // in/out: colour dialog
};

// Returns the dialog result: for boxes a button code (1 OK, 2 Cancel, 6 Yes, 7 No);
// for input, file, folder and colour dialogs 1 when confirmed, 0 when cancelled.
using TModalAnswerer = std::function<int(TModalRequest&)>;

void SetModalAnswerer(TModalAnswerer answerer); // empty function restores the real dialogs
bool HasModalAnswerer();
int AnswerModal(TModalRequest& request); // requires HasModalAnswerer()

// File, folder and colour dialogs through the seam. Each returns false on cancel.
bool RunOpenFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex);
bool RunSaveFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex);
bool RunColorDialog(QWidget* parent, QColor& color);
bool RunFolderDialog(QWidget* parent, const QString& caption, QString& folder);

// Converts a filter of the form "( png File )|*.png|( Jpg File )|*.jpg" to Qt's form.
QString ToQtFilter(const QString& pipeFilter);

} // namespace moyin
