#pragma once
// Photos in the window: opened upright, and saved with the metadata of the file they came from at
// the JPEG quality the user chose.
#include "core/Labels.h"
#include "core/TextVariables.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace moyin {

// A picture file as the base image takes it: the file's own bytes, or PNG bytes of the picture
// turned upright when its EXIF orientation says so (and for HEIF, which the compositor cannot
// read). Width and height are the upright size; both 0 when the file holds no picture. Raises
// ImageError when the file cannot be read or is too large.
QByteArray LoadUprightPicture(const QString& FileName, int& Width, int& Height);

// The upright size alone; what LoadUprightPicture would give, without turning the picture.
void UprightPictureSize(const QString& FileName, int& Width, int& Height);

// The file the base image now showing was opened from, with the bytes it was given. A base image
// made or changed otherwise has no source: its bytes no longer match.
void SetBaseImageSource(const QString& FileName, const QByteArray& BaseBytes);
QString BaseImageSource(const QByteArray& BaseBytes);

// The JPEG quality pictures are saved at from the window, 1..100, remembered between sessions;
// -1 (the default) is the encoder's own 75.
int SaveJpegQuality();
void SetSaveJpegQuality(int Quality);

// Whether a JPEG opened from a JPEG file is saved as JPEG keeping every block outside the labels
// (the rest of the file as it was), remembered between sessions; off by default.
bool SaveLosslessJpeg();
void SetSaveLosslessJpeg(bool On);

// Draws the scene on Base and writes it as ExtIndex (0 PNG, 1 JPEG, 2 BMP) to FileName with its
// extension replaced, at SaveJpegQuality, keeping the metadata of the base image's source file.
// With SaveLosslessJpeg, a JPEG source saved as JPEG keeps its blocks outside the labels when it
// can (otherwise the reason goes to the log and the picture is saved as usual).
// Raises ImageError when nothing could be written; the old file then stays. Facts are what the
// captions' variables stand for (by default: no file, the picture's own size).
void SaveDrawnPicture(const QByteArray& Base, const QString& FileName, const DrawScene& Scene,
                      std::uint8_t ExtIndex, const TPictureFacts& Facts = {});

} // namespace moyin
