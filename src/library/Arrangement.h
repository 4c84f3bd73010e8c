#pragma once
// The arrangement file: the workspace labels as JSON, so one set of labels can be kept, shared
// and applied again (by the command line, the main window and batch runs).
//
//   {"version": 1,
//    "text_labels":  [{"text": "...", "font": "...", "size": 12, "color": "#RRGGBB",
//                      "bold": false, "italic": false, "underline": false, "strikeout": false,
//                      "left": 10, "top": 20}],
//    "image_labels": [{"id": 123, "left": 5, "top": 5, "width": 64, "height": 64}]}
//
// Labels are drawn in list order. Every field is required; fields not listed are ignored.
#include "core/Labels.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace moyin {

constexpr int ArrangementVersion = 1;

// A file that cannot be read or a field that is missing or of the wrong type. Field() is the
// path of the offending field, such as "text_labels[1].size" (empty for a whole-file problem).
class ArrangementError : public std::runtime_error {
public:
    ArrangementError(const QString& field, const QString& message);
    const QString& Field() const { return FField; }

private:
    QString FField;
};

// The labels of json; ReadImage of the result is left empty for the caller to set.
DrawScene ParseArrangement(const QByteArray& json);
// Version 1 JSON of the scene's labels (ReadImage is not part of it).
QByteArray SerializeArrangement(const DrawScene& scene);

DrawScene LoadArrangementFile(const QString& fileName);
// Written atomically: a failure leaves the old file or none, and raises ArrangementError.
void SaveArrangementFile(const QString& fileName, const DrawScene& scene);

} // namespace moyin
