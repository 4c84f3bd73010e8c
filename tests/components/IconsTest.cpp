// The program's drawn icons: every name draws something, each its own, and disabled in greys.
#include "components/Icons.h"

#include <QtTest>

using namespace moyin;

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void everyIconDraws();
    void disabledIsGrey();
    void unknownName();
};

// Each required name must be listed and drawn at 16 and 32 px; the opaque count must exceed an
// eighth of the area and stay below all of it, so at 16 px between 33 and 255 pixels.
void IconsTest::everyIconDraws() {
    const QStringList required = {"open",  "new",    "capture", "text",   "image",  "save",  "batch",
                                  "about", "folder", "add",     "delete", "resize", "place", "info"};
    QSet<QByteArray> looks;
    for (const QString& name : required) {
        QVERIFY2(MoyinGlyphNames().contains(name), qPrintable(name));
        QVERIFY2(!MoyinIcon(name).isNull(), qPrintable(name));
        for (int size : {16, 32}) {
            const QImage image =
                MoyinDrawnIcon(name).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(size, size));
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            // Something substantial, yet not a filled square.
            QVERIFY2(opaque > size * size / 8 && opaque < size * size, qPrintable(name));
            // Only the 32 px rendering is kept, as raw bytes; a set with as many entries as names
            // means no two icons render identically.
            if (size == 32)
                looks.insert(
                    QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        }
    }
    QCOMPARE(looks.size(), required.size());
}

// Every listed glyph is drawn at 32 px with false as the third argument, the disabled state; each
// fully opaque pixel must have red, green and blue within 2 of one another.
void IconsTest::disabledIsGrey() {
    for (const QString& name : MoyinGlyphNames()) {
        const QImage image =
            MoyinGlyphPixmap(name, 32, false).toImage().convertToFormat(QImage::Format_ARGB32);
        bool drawn = false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) < 255)
                    continue; // edges blend premultiplied colours
                drawn = true;
                QVERIFY2(qAbs(qRed(p) - qGreen(p)) <= 2 && qAbs(qGreen(p) - qBlue(p)) <= 2, qPrintable(name));
            }
        // A glyph with no fully opaque pixel at all fails, so an empty drawing cannot pass the
        // grey check.
        QVERIFY2(drawn, qPrintable(name));
    }
}

// An unknown name gives a null icon and a pixmap transparent at its centre rather than a fallback
// picture.
void IconsTest::unknownName() {
    QVERIFY(MoyinDrawnIcon("no-such-glyph").isNull());
    QVERIFY(MoyinGlyphPixmap("no-such-glyph", 16).toImage().pixelColor(8, 8).alpha() == 0);
}

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
