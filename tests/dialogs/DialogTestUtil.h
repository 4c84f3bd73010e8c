#pragma once
// Helpers for driving modal windows in tests: scripted answers for boxes and file dialogs through
// the seam, and running a modal dialog while a callback acts on it like a person would.
#include "components/Seams.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace moyin::test {

// Every request that reached the seam, and the answers given, in order.
class ModalScript {
public:
    using Answer = std::function<int(TModalRequest&)>;

    ModalScript() {
        SetModalAnswerer([this](TModalRequest& r) {
            Requests.push_back(r);
            if (FAnswers.empty())
                return r.kind == TModalRequest::Question ? 7 : (r.kind <= TModalRequest::Information ? 1 : 0);
            Answer a = FAnswers.front();
            FAnswers.erase(FAnswers.begin());
            const int result = a(r);
            Requests.back() = r;
            return result;
        });
    }
    ~ModalScript() { SetModalAnswerer({}); }

    void Then(Answer a) { FAnswers.push_back(std::move(a)); }
    void ThenOpenFile(const QString& path) {
        Then([path](TModalRequest& r) {
            r.value = path;
            return 1;
        });
    }
    void ThenSaveFile(const QString& path, int filterIndex = 1) {
        Then([path, filterIndex](TModalRequest& r) {
            r.value = path;
            r.filterIndex = filterIndex;
            return 1;
        });
    }
    void ThenColor(const QColor& c) {
        Then([c](TModalRequest& r) {
            r.color = c;
            return 1;
        });
    }
    void ThenYes() {
        Then([](TModalRequest&) { return 6; });
    }
    void ThenNo() {
        Then([](TModalRequest&) { return 7; });
    }
    int Pending() const { return int(FAnswers.size()); }

    // The requests of one kind, in order.
    std::vector<TModalRequest> Of(TModalRequest::Kind kind) const {
        std::vector<TModalRequest> out;
        for (const auto& r : Requests)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    std::vector<TModalRequest> Requests;

private:
    std::vector<Answer> FAnswers;
};

// Runs open() (which shows a modal dialog and returns when it closes) while act() works on the
// dialog from inside its event loop. A dialog still open after timeoutMs is closed, and the
// result is false.
inline bool DriveModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act,
                       int timeoutMs = 15000) {
    QObject context;
    bool timedOut = false;
    QTimer::singleShot(0, &context, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            act(modal);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &context, [&] {
        timedOut = true;
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
    guard.start(timeoutMs);
    open();
    guard.stop();
    return !timedOut;
}

inline QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A picture with fine detail: one-pixel stripes on the left half, a gradient on the right.
inline QImage DetailedPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x < width / 2)
                img.setPixel(x, y, ((x + y) % 2) ? qRgb(250, 250, 250) : qRgb(10, 10, 10));
            else
                img.setPixel(x, y, qRgb(255 * x / width, 80, 255 * y / height));
        }
    return img;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves a picture of the widget when MOYIN_SHOTS_DIR names a folder.
inline void Shot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("MOYIN_SHOTS_DIR");
    if (!dir.isEmpty())
        widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace moyin::test
