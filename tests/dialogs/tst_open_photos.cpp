// Photos in the window: the open dialog turns them upright and offers the new types, and a
// picture saved from the window keeps the metadata of its file, at the remembered JPEG quality.
#include "../app/TestSettings.h"
#include "../common/ModalScript.h"
#include "FixtureImages.h"
#include "app/MainForm.h"
#include "components/SmallControls.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PictureSource.h"
#include "imageio/JpegQuality.h"

#include <QApplication>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace moyin;
using namespace moyin::test;

namespace {

// The size the test pictures are built at and the size every check expects after opening; only
// orientations 5 to 8 store the pixels with width and height swapped.
constexpr int kWidth = 48, kHeight = 32; // as viewers show the pictures

// Builds a camera-style JPEG at quality 92 whose stored pixels are arranged by
// StoredForOrientation for the given tag, so that only a reader applying the tag sees the marked
// picture upright. The Make and GPS tags give the save tests metadata to look for in the written
// file.
QByteArray CameraJpeg(int orientation) {
    TFixtureMetadata tags;
    tags.Exif = {{"Exif.Image.Orientation", std::to_string(orientation)},
                 {"Exif.Image.Make", "Moyin Phone"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "30/1 15/1 0/1"}};
    return WithMetadata(Encode(StoredForOrientation(MarkedPicture(kWidth, kHeight), orientation), "jpeg", 92),
                        tags);
}

// Fails on a short write as well as on a failed open, so a half-written fixture stops the test at
// its QVERIFY.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be opened, so later checks fail instead of reading a
// missing file.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Samples each corner two pixels in from the edges and expects red top-left, green top-right, blue
// bottom-left and white bottom-right. A picture left turned or mirrored puts another colour in at
// least one corner, and a swapped size fails before any pixel is read.
bool Upright(const QImage& image) {
    return image.size() == QSize(kWidth, kHeight) && Near(image.pixel(2, 2), kRed) &&
           Near(image.pixel(kWidth - 3, 2), kGreen) && Near(image.pixel(2, kHeight - 3), kBlue) &&
           Near(image.pixel(kWidth - 3, kHeight - 3), Qt::white);
}

} // namespace

class OpenPhotosTest : public QObject {
    Q_OBJECT

private:
    // Made new in init and reset in cleanup, so each test writes its files into an empty
    // directory.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TMainForm> main;
    // Created in init with the window passed to its constructor and not deleted here; cleanup
    // resets only the window, so this pointer must not be used after cleanup.
    TOpenImageForm* open = nullptr;

    QString Path(const QString& name) const { return dir->filePath(name); }

    // Opens the file through the window's open command like a person, with the original size.
    bool OpenThroughDialog(const QString& file, QString* shownSize = nullptr, QString* filter = nullptr) {
        // The script answers the next file dialog with this path; the second callback presses the
        // image field's button, which brings that dialog up, reads the size caption and then
        // confirms with OK.
        ModalScript script;
        script.ThenOpenFile(file);
        const bool ok = DriveModal([&] { main->Btn_OpenImageClick(); },
                                   [&](QWidget*) {
                                       QTest::mouseClick(open->Edit_Image->Button(), Qt::LeftButton);
                                       if (shownSize)
                                           *shownSize = open->Lab_ImageInfo->Caption();
                                       QTest::mouseClick(open->Btn_OK, Qt::LeftButton);
                                   });
        // The text of the first open-file request is recorded, so the caller can check which file
        // types the dialog offered.
        if (filter && !script.Of(TModalRequest::OpenFile).empty())
            *filter = script.Of(TModalRequest::OpenFile)[0].text;
        // Success needs both the driven dialog to report true and no error message to have been
        // requested.
        return ok && script.Of(TModalRequest::Error).empty();
    }

private slots:
    // Each test gets a fresh window with its own open dialog, and the JPEG quality and lossless
    // settings go back to -1 and off, so no test depends on what an earlier one stored.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        main = std::make_unique<TMainForm>();
        open = new TOpenImageForm(*main, main.get());
        TMainFormDialogs dialogs;
        dialogs.OpenImageForm = open;
        main->SetDialogs(dialogs);
        SetSaveJpegQuality(-1);
        SetSaveLosslessJpeg(false);
    }
    void cleanup() {
        main.reset();
        dir.reset();
    }

    // One row for each of the eight EXIF orientation values, 1 to 8.
    void opensUpright_data() {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::addRow("orientation %d", o) << o;
    }
    void opensUpright() {
        QFETCH(int, orientation);
        const QString file = Path(QStringLiteral("phone.jpg"));
        const QByteArray bytes = CameraJpeg(orientation);
        QVERIFY(WriteBytes(file, bytes));
        QString shown, filter;
        QVERIFY(OpenThroughDialog(file, &shown, &filter));
        // The caption puts kHeight in the first place and kWidth in the second, for every
        // orientation, and shows the upright size, not the stored one.
        QCOMPARE(shown, QStringLiteral("长: %1 宽: %2").arg(kHeight).arg(kWidth));
        TPaintImage& base = main->BaseImage();
        QCOMPARE(base.GetImageWidth(), uint(kWidth));
        QCOMPARE(base.GetImageHeight(), uint(kHeight));
        QVERIFY(Upright(QImage::fromData(base.GetBaseBitmap()).convertToFormat(QImage::Format_RGB32)));
        // A picture that needs no turn keeps its own bytes; a turned one goes in as PNG.
        if (orientation == 1)
            QCOMPARE(base.GetBaseBitmap(), bytes);
        else
            QVERIFY(base.GetBaseBitmap().startsWith("\x89PNG"));
        // The window's path items carry the size too: item 1 the height (32) and item 3 the width
        // (48).
        QCOMPARE(main->PathItem(1), QString::number(kHeight));
        QCOMPARE(main->PathItem(3), QString::number(kWidth));
        // The base bitmap still maps back to the opened file, which is the link the save tests
        // rely on to find the original metadata.
        QCOMPARE(BaseImageSource(base.GetBaseBitmap()), file);
        for (const char* type : {"*.jpeg", "*.webp", "*.tif", "*.tiff", "*.heic", "*.heif"})
            QVERIFY2(filter.contains(QLatin1String(type)), type);
    }

    void opensWebpTiffAndHeic_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("webp") << "p.webp";
        QTest::newRow("tiff") << "p.tiff";
        QTest::newRow("heic") << "p.heic";
    }
    void opensWebpTiffAndHeic() {
        QFETCH(QString, name);
        const QImage picture = MarkedPicture(kWidth, kHeight);
        // WebP is written at quality 100 so that its colours stay near enough for the corner
        // checks in Upright.
        const QByteArray bytes = name.endsWith("webp")   ? Encode(picture, "webp", 100)
                                 : name.endsWith("tiff") ? Encode(picture, "tiff")
                                                         : MakeHeic(picture);
        // An empty result means this build cannot write the format, so the row is skipped rather
        // than failed.
        if (bytes.isEmpty())
            QSKIP("no encoder here to make the fixture");
        QVERIFY(WriteBytes(Path(name), bytes));
        QVERIFY(OpenThroughDialog(Path(name)));
        QVERIFY(Upright(
            QImage::fromData(main->BaseImage().GetBaseBitmap()).convertToFormat(QImage::Format_RGB32)));
    }

    // The window's save command: the metadata of the opened file, upright, at the quality set.
    void saveKeepsTheMetadataOfTheOpenedFile() {
        // Orientation 6 makes the window turn the picture on opening, so the saved file must come
        // out upright and must not carry a turning tag other than 1, or a viewer would turn it a
        // second time.
        const QString file = Path(QStringLiteral("phone.jpg"));
        QVERIFY(WriteBytes(file, CameraJpeg(6)));
        QVERIFY(OpenThroughDialog(file));
        SetSaveJpegQuality(95);
        QCOMPARE(SaveJpegQuality(), 95);
        ModalScript script;
        const QString target = Path(QStringLiteral("saved.jpg"));
        // Index 2 picks the JPEG entry of the save dialog's type list.
        script.ThenSaveFile(target, 2); // ( Jpg File )
        main->Btn_DrawImageClick();
        QVERIFY(script.Of(TModalRequest::Error).empty());
        const QByteArray saved = ReadBytes(target);
        QVERIFY(Upright(QImage::fromData(saved).convertToFormat(QImage::Format_RGB32)));
        const TSeenMetadata seen = SeeMetadata(saved);
        QCOMPARE(seen.Get("Exif.Image.Make"), std::string("Moyin Phone"));
        QVERIFY(seen.AnyKeyStartsWith("Exif.GPSInfo."));
        QVERIFY(!seen.Has("Exif.Image.Orientation") || seen.Get("Exif.Image.Orientation") == "1");
        // The quality estimated from the saved file's tables must match the 95 set after opening,
        // not the encoder's default.
        QCOMPARE(EstimateJpegQuality(saved), 95);
    }

    void aChangedBaseImageNoLongerCarriesTheOldMetadata() {
        const QString file = Path(QStringLiteral("phone.jpg"));
        QVERIFY(WriteBytes(file, CameraJpeg(1)));
        QVERIFY(OpenThroughDialog(file));
        // Replacing the base image with a 20 x 10 PNG breaks its link to the opened file, so
        // nothing of the old metadata may reach the next save.
        main->BaseImage().UpdateImage(Encode(MarkedPicture(20, 10), "png"));
        QVERIFY(BaseImageSource(main->BaseImage().GetBaseBitmap()).isEmpty());
        const QString target = Path(QStringLiteral("other.png"));
        SaveDrawnPicture(main->BaseImage().GetBaseBitmap(), target, DrawScene{}, 0);
        const QByteArray saved = ReadBytes(target);
        QCOMPARE(QImage::fromData(saved).size(), QSize(20, 10));
        QVERIFY(!SeeMetadata(saved).Has("Exif.Image.Make"));
    }

    // With the lossless setting a JPEG opened from a JPEG keeps its file outside the labels: the
    // stored pixels, the orientation tag and the rest of the metadata.
    void losslessSaveKeepsTheFileOutsideTheLabels() {
        const QString file = Path(QStringLiteral("phone.jpg"));
        const QByteArray original = CameraJpeg(6);
        QVERIFY(WriteBytes(file, original));
        QVERIFY(OpenThroughDialog(file));
        // init switched lossless off, so this confirms the default before turning it on.
        QVERIFY(!SaveLosslessJpeg());
        SetSaveLosslessJpeg(true);
        QVERIFY(SaveLosslessJpeg());
        DrawScene scene;
        // One tiny "." label at (2, 2), so the save has to change some pixels while leaving most
        // of them as they were.
        scene.TextLabels.push_back({".", "DejaVu Sans", 6, Qt::black, false, false, false, false, 2, 2});
        const QString target = Path(QStringLiteral("kept.jpg"));
        SaveDrawnPicture(main->BaseImage().GetBaseBitmap(), target, scene, 1);
        const QByteArray saved = ReadBytes(target);
        const TSeenMetadata seen = SeeMetadata(saved);
        // Orientation 6 survives here because the stored pixels are not turned in this save.
        QCOMPARE(seen.Get("Exif.Image.Orientation"), std::string("6"));
        QCOMPARE(seen.Get("Exif.Image.Make"), std::string("Moyin Phone"));
        // Auto-transform is off on both readers, so the stored pixel grids are compared as they
        // are, unturned.
        QImageReader storedBefore(Path(QStringLiteral("phone.jpg"))), storedAfter(target);
        storedBefore.setAutoTransform(false);
        storedAfter.setAutoTransform(false);
        const QImage before = storedBefore.read().convertToFormat(QImage::Format_RGB32);
        const QImage after = storedAfter.read().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(after.size(), before.size());
        int same = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                same += before.pixel(x, y) == after.pixel(x, y);
        const int total = before.width() * before.height();
        // Both bounds use the 48 x 32 = 1536 pixels: at least one must differ, proving the label
        // was drawn, and more than 768 must be identical.
        QVERIFY2(same < total, "the label was drawn");
        QVERIFY2(same > total / 2, qPrintable(QStringLiteral("%1 of %2 pixels kept").arg(same).arg(total)));
    }

    // -1 stands for the encoder's own default; 60 is kept as it is, while the out-of-range 300
    // falls back to -1 instead of being stored.
    void qualityIsRememberedAndDefaultsToTheEncoders() {
        SetSaveJpegQuality(-1);
        QCOMPARE(SaveJpegQuality(), -1);
        SetSaveJpegQuality(60);
        QCOMPARE(SaveJpegQuality(), 60);
        SetSaveJpegQuality(300);
        QCOMPARE(SaveJpegQuality(), -1);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A fixed 96 dpi keeps label font sizes giving the same pixel sizes on any screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    moyin::test::UseTemporarySettings();
    OpenPhotosTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_photos.moc"
