#pragma once
// The picture options `render` and `batch` share: orientation, JPEG quality, metadata stripping,
// and the output formats with their extensions.
#include "CliSupport.h"
#include "core/TextVariables.h"
#include "imageio/PictureMetadata.h"

#include <QString>
#include <QStringList>

namespace moyin::cli {

// --quality source: the input JPEG's own quality.
constexpr int QualityFromSource = -2;

struct PictureOptions {
    bool AutoOrient = true;
    int Quality = -1; // 1..100, -1 the encoder's default, or QualityFromSource
    TStripMode Strip = TStripMode::None;
};

// Declares --no-auto-orient, --quality and --strip.
void AddPictureOptions(CommandLine& line);
// Reads them; raises UsageError for a wrong value.
PictureOptions ReadPictureOptions(const CommandLine& line);

// The output format index (0 PNG, 1 JPEG, 2 BMP, 3 WebP) for a name or file suffix; -1 for none.
int OutputFormatIndex(const QString& name);
// FileName with the extension of its last path component replaced by the format's own.
QString WithOutputExt(const QString& FileName, int FormatIndex);

// The capture date and the camera's make and model from EXIF, where it has them.
void AddExifFacts(TPictureFacts& Facts, const TPictureMetadata& Metadata);

// Metadata that was left out of an output, one line each on stderr.
void PrintMetadataWarnings(const QString& File, const QStringList& Warnings);

} // namespace moyin::cli
