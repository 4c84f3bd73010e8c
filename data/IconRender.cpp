// Renders the program's SVG icon into the PNG sizes of the hicolor theme:
//   moyin_iconrender ICON.svg OUT_DIR NAME SIZE...
// writes OUT_DIR/<S>x<S>/apps/NAME.png for every size.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Renders ICON.svg into one square transparent PNG per size given after NAME.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit status 2 reports a usage or size error and 1 a file that could not be read or written.
    if (args.size() < 5) {
        std::fputs("usage: moyin_iconrender ICON.svg OUT_DIR NAME SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "moyin_iconrender: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    for (qsizetype i = 4; i < args.size(); ++i) {
        const int size = args.at(i).toInt();
        // toInt gives 0 for text that is not a number, so such text is refused here along with
        // negative sizes; sizes already written stay on disk.
        if (size <= 0) {
            std::fprintf(stderr, "moyin_iconrender: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(0, 0, size, size));
        }
        // With OUT_DIR out, NAME app and size 48 this gives out/48x48/apps/app.png.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, args.at(3));
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "moyin_iconrender: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
