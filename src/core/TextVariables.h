#pragma once
// The facts of one picture that a label needs: its size for placement, and what the text
// variables of a caption stand for.
#include <QDate>
#include <QString>

namespace moyin {

struct TPictureFacts {
    QString FileName; // without folder; empty for a blank or captured base picture
    int Width = 0;    // of the picture the labels are placed on, 0 when not known
    int Height = 0;
    int Index = 1;  // 1-based position in the batch
    QDate Date;     // capture date, else the file's modification date; invalid: today
    QString Camera; // make and model, empty when not known
};

// The facts a file gives by itself: its name, extension and modification date. The capture date
// and camera from EXIF are not read here.
TPictureFacts FileFacts(const QString& path, int width, int height, int index = 1);

// caption with {name} (file name up to its first "."), {ext} (after the last "."), {width},
// {height}, {index}, {date} (YYYY-MM-DD), {date:FORMAT} (a Qt date format), {year} and {camera}
// replaced by the facts, and {{ and }} by single braces. Without a file name, name is "untitled";
// without a date, today stands for it. An unknown variable is left as written.
QString ExpandVariables(const QString& caption, const TPictureFacts& facts,
                        const QDate& today = QDate::currentDate());

} // namespace moyin
