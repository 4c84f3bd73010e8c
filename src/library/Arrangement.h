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
// Labels are drawn in list order. Every field above is required; fields not listed are ignored.
// Version 2 adds optional fields per label ("anchor", "unit", "size_percent", "width_percent",
// "opacity", "outline", "shadow", "rotation", "tile") and an optional top-level "portrait" object
// with its own two lists; absent ones keep the version 1 behaviour.
#include "core/Labels.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace moyin {

// The newest version read; version 1 files are read as they always were.
constexpr int ArrangementVersion = 2;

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
// JSON of the scene's labels (ReadImage is not part of it): version 1 when no label uses a
// version 2 field and there is no portrait set, so older readers still take it; else version 2.
QByteArray SerializeArrangement(const DrawScene& scene);
bool NeedsVersion2(const DrawScene& scene);

DrawScene LoadArrangementFile(const QString& fileName);
// Written atomically: a failure leaves the old file or none, and raises ArrangementError.
void SaveArrangementFile(const QString& fileName, const DrawScene& scene);

} // namespace moyin
