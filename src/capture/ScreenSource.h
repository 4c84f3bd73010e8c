#pragma once
// Where the picture of the screen comes from: the window system's own grab, the desktop portal
// (Wayland, or wherever the grab gives nothing), or nowhere at all.
#include <QImage>
#include <QObject>
#include <vector>

class QScreen;

namespace moyin {

class TScreenSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts taking a picture of Screen. Exactly one of the signals follows, perhaps before Take
    // returns; a source that is deleted first reports nothing.
    virtual void Take(QScreen* Screen) = 0;

signals:
    void Taken(const QImage& Shot);
    // The user or the desktop said no: the capture ends as if the user had cancelled it.
    void Refused();
    // This source cannot give a picture here; another one may.
    void Failed();
};

enum class TScreenSourceKind { Grab, Portal, None };

// The sources to try in this session, in order. MOYIN_SCREEN_SOURCE (grab, portal or none) names
// the only one to use, for a desktop that guesses wrong and for tests.
std::vector<TScreenSourceKind> ScreenSourceOrder();
TScreenSource* MakeScreenSource(TScreenSourceKind Kind, QObject* Parent);

// A picture the window system really gave: platforms that may not read the screen answer with
// nothing. A picture black or transparent in every pixel is still a picture: the screen may be black.
bool IsUsableShot(const QImage& Shot);

} // namespace moyin
