#pragma once
// The frozen screen shown full-screen, on which the user drags the region to keep.
#include <QImage>
#include <QWidget>

class QFrame;
class QPushButton;

namespace moyin {

class TCaptureOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QRect selection READ Selection)
    Q_PROPERTY(QString sizeText READ SizeText)
    Q_PROPERTY(QRect pictureRect READ PictureRect)
public:
    // Shot is the screen's picture; it fills the overlay, which covers Geometry. A picture of
    // another shape (a window or an area the desktop's own dialog gave) is not stretched: it sits
    // in the middle at its own size, or as large as fits.
    TCaptureOverlay(const QImage& Shot, const QRect& Geometry);

    // Where the picture is shown, in overlay coordinates; the selection stays inside it.
    QRect PictureRect() const { return FPictureRect; }
    // In overlay coordinates; empty while nothing is selected.
    QRect Selection() const { return FSelection; }
    void SetSelection(const QRect& Rect);
    // The selection in the picture's own pixels (differs from Selection on scaled screens).
    QRect ImageSelection() const;
    QImage SelectedImage() const;
    // What the overlay shows beside the selection: "width × height" in the picture's pixels.
    QString SizeText() const;

signals:
    void UseRequested();
    void SaveRequested();
    // Escape, a right click, the cancel button, or the window closed in any other way.
    void CancelRequested();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // Closed from outside (the window manager's close button or keys): the same as cancelling.
    void closeEvent(QCloseEvent* Event) override;

private:
    enum THit {
        htCreate,
        htMove,
        htLeft,
        htTop,
        htRight,
        htBottom,
        htTopLeft,
        htTopRight,
        htBottomLeft,
        htBottomRight
    };

    THit HitTest(const QPoint& Pos) const;
    QPoint Clamp(const QPoint& Pos) const;
    void DragTo(const QPoint& Pos);
    void UpdateCursor(const QPoint& Pos);
    void PlacePicture();
    void PlaceToolBar();
    void PaintLabel(class QPainter& Painter, const QString& Text, const QPoint& At) const;

    QImage FShot;
    QRect FPictureRect;
    QRect FSelection;
    bool FDragging = false;
    THit FDrag = htCreate;
    QPoint FDragStart;
    QRect FDragOrigin;
    QFrame* FToolBar = nullptr;
    QPushButton* Btn_Use = nullptr;
    QPushButton* Btn_Save = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};

} // namespace moyin
