/*
 * Declares and reads the picture options, maps output format names to indices and extensions, and
 * turns EXIF tags into label facts. AddPictureOptions must run before CommandLine::Parse and
 * ReadPictureOptions after it; a bad value raises UsageError, which the caller turns into exit 2.
 */
#include "PictureOptions.h"

#include "Commands.h"

#include "core/DrawImage.h"
#include "imageio/PictureIo.h"

#include <QDate>
#include <QDir>

namespace moyin::cli {

void AddPictureOptions(CommandLine& line) {
    line.AddFlag(QStringLiteral("no-auto-orient"),
                 QStringLiteral("keep pictures as stored instead of turning them by their EXIF orientation"));
    line.AddOption(QStringLiteral("quality"), QStringLiteral("1..100|source"),
                   QStringLiteral("JPEG and WebP quality (default 75; source: the input JPEG's own; WebP 100 "
                                  "is lossless)"));
    line.AddOption(QStringLiteral("strip"), QStringLiteral("gps|all"),
                   QStringLiteral("leave out the GPS position, or all metadata (the colour profile stays)"));
}

// Options left out keep the struct's defaults: auto-orient on, quality -1, no stripping.
PictureOptions ReadPictureOptions(const CommandLine& line) {
    PictureOptions o;
    o.AutoOrient = !line.IsSet(QStringLiteral("no-auto-orient"));
    if (line.IsSet(QStringLiteral("quality"))) {
        const QString q = line.Value(QStringLiteral("quality"));
        bool ok = false;
        // "source" is tested before the number; "0", "101" or "high" raise UsageError.
        const int v = q.toInt(&ok);
        if (q == QLatin1String("source"))
            o.Quality = QualityFromSource;
        else if (ok && v >= 1 && v <= 100)
            o.Quality = v;
        else
            throw UsageError(QStringLiteral("--quality needs a whole number from 1 to 100, or source"));
    }
    if (line.IsSet(QStringLiteral("strip"))) {
        const QString s = line.Value(QStringLiteral("strip"));
        if (s == QLatin1String("gps"))
            o.Strip = TStripMode::Gps;
        else if (s == QLatin1String("all"))
            o.Strip = TStripMode::All;
        else
            throw UsageError(QStringLiteral("--strip needs gps or all"));
    }
    return o;
}

// Case-insensitive: "JPG" and "jpeg" give 1, "tiff" gives -1.
int OutputFormatIndex(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("png"))
        return 0;
    if (n == QLatin1String("jpg") || n == QLatin1String("jpeg"))
        return 1;
    if (n == QLatin1String("bmp"))
        return 2;
    if (n == QLatin1String("webp"))
        return 3;
    return -1;
}

// Indices 0 to 2 go straight to ChangeImageExt; for WebP the name is first given ".png", those
// four characters are cut, and WebP's extension appended, e.g. "out.jpg" becomes "out" plus that
// extension.
QString WithOutputExt(const QString& FileName, int FormatIndex) {
    if (FormatIndex >= 0 && FormatIndex <= 2)
        return ChangeImageExt(FileName, std::uint8_t(FormatIndex));
    QString png = ChangeImageExt(FileName, 0);
    png.chop(4); // ".png"
    return png + OutputExtension(TOutputFormat(FormatIndex));
}

// The three tags are tried in this order and the first that gives a valid date wins; a value not
// in YYYY:MM:DD form is skipped.
void AddExifFacts(TPictureFacts& Facts, const TPictureMetadata& Metadata) {
    for (const char* key :
         {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}) {
        // EXIF writes "YYYY:MM:DD HH:MM:SS".
        const QDate date =
            QDate::fromString(Metadata.Value(QLatin1String(key)).left(10), QStringLiteral("yyyy:MM:dd"));
        if (date.isValid()) {
            Facts.Date = date;
            break;
        }
    }
    // With make "X" and model "X 100" the camera is "X 100", not "X X 100"; with no make it is the
    // trimmed model alone.
    const QString make = Metadata.Value(QStringLiteral("Exif.Image.Make")).trimmed();
    QString model = Metadata.Value(QStringLiteral("Exif.Image.Model")).trimmed();
    // Many cameras repeat the make in the model ("Canon" / "Canon EOS R5").
    if (!make.isEmpty() && model.startsWith(make, Qt::CaseInsensitive))
        model = model.mid(make.size()).trimmed();
    const QString camera = QStringList{make, model}.join(QLatin1Char(' ')).trimmed();
    if (!camera.isEmpty())
        Facts.Camera = camera;
}

// Each warning is prefixed with the input's path.
void PrintMetadataWarnings(const QString& File, const QStringList& Warnings) {
    for (const QString& w : Warnings)
        PrintError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(File), w));
}

} // namespace moyin::cli
