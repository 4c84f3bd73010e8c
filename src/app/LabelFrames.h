#pragma once
// The two kinds of movable watermark labels on the workspace, and the lists that own them.
#include "core/Labels.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <vector>

namespace moyin {

using TFrameNotifyEvent = std::function<void(QWidget* Sender)>;
// Left, Top: the label's new workspace position; X, Y: the pointer inside the label.
using TOnMouseMove = std::function<void(int Left, int Top, int X, int Y)>;

// Drag bounds shared by both label kinds. Returns true and the new position when a step from
// the grab point OldPoint to the pointer Pointer keeps the label strictly inside Rect.
bool AcceptDragStep(const QRect& geometry, QPoint pointer, QPoint oldPoint, const TPanelRect& rect,
                    QPoint& newPos);

// A text label: shows its caption in its font; sizes itself to its text.
class TLabelFrame : public QLabel {
    Q_OBJECT
public:
    TLabelFrame(QWidget* AOwner, const TPanelRect& APanelRect);

    void UpdatePanelRect(const TPanelRect& APanelRect) { FPanelRect = APanelRect; }
    const TPanelRect& PanelRect() const { return FPanelRect; }

    QColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(const QColor& c);
    void SetOnLabelEnter(TFrameNotifyEvent e) { FOnLabelEnter = std::move(e); }
    void SetOnMouseMove(TOnMouseMove e) { FOnMouseMove = std::move(e); }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* PopupMenu() const { return FPopupMenu; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);
    // Font and colour together, as a font copy carries both.
    void AssignFont(const QFont& font, const QColor& color);

    bool Dragging() const { return FMouseMoveing; }
    // True while the hover frame is drawn (pointer inside, or dragging).
    bool FrameShown() const { return FHovered || FMouseMoveing; }

    // What the compositor draws of this label.
    TextLabelData Snapshot() const;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QPoint FMouseOldPoint;
    bool FMouseMoveing = false;
    QColor FFrameColor;
    TPanelRect FPanelRect;
    TFrameNotifyEvent FOnLabelEnter;
    TOnMouseMove FOnMouseMove;
    bool FHovered = false;
    QColor FFontColor;
    QPointer<QMenu> FPopupMenu;
};

// An image label: a library picture at its own pixel size (stretched when resized).
class TImageFrame : public QLabel {
    Q_OBJECT
public:
    TImageFrame(QWidget* AOwner, const TPanelRect& APanelRect);

    void UpdatePanelRect(const TPanelRect& APanelRect) { FPanelRect = APanelRect; }
    const TPanelRect& PanelRect() const { return FPanelRect; }
    void SetOnImageEnter(TFrameNotifyEvent e) { FOnImageEnter = std::move(e); }
    void SetOnMouseMove(TOnMouseMove e) { FOnMouseMove = std::move(e); }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    bool Dragging() const { return FMouseMoveing; }

    // The library entry the picture came from; the label's own copy.
    TImageNode Node;

    ImageLabelData Snapshot() const;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QPoint FMouseOldPoint;
    bool FMouseMoveing = false;
    TPanelRect FPanelRect;
    TFrameNotifyEvent FOnImageEnter;
    TOnMouseMove FOnMouseMove;
    QPointer<QMenu> FPopupMenu;
};

// A list that owns its labels: removing an element destroys it at once, so it leaves the
// workspace immediately. Elements destroyed elsewhere (their panel going away) drop out.
template <class T> class TFrameList {
public:
    TFrameList() = default;
    TFrameList(const TFrameList&) = delete;
    TFrameList& operator=(const TFrameList&) = delete;
    ~TFrameList() { Clear(); }

    void Add(T* frame) { FItems.emplace_back(frame); }
    int Count() const { return static_cast<int>(FItems.size()); }
    T* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).data(); }
    int IndexOf(const QObject* frame) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].data() == frame)
                return static_cast<int>(i);
        return -1;
    }
    void Delete(int index) {
        QPointer<T> p = FItems.at(static_cast<std::size_t>(index));
        FItems.erase(FItems.begin() + index);
        delete p.data();
    }
    bool Remove(const QObject* frame) {
        const int i = IndexOf(frame);
        if (i < 0)
            return false;
        Delete(i);
        return true;
    }
    void Clear() {
        std::vector<QPointer<T>> items;
        items.swap(FItems);
        for (auto& p : items)
            delete p.data();
    }
    // Every live element, in creation order.
    std::vector<T*> Live() const {
        std::vector<T*> out;
        for (const auto& p : FItems)
            if (p)
                out.push_back(p.data());
        return out;
    }

private:
    std::vector<QPointer<T>> FItems;
};

using TLabelFrameList = TFrameList<TLabelFrame>;
using TImageFrameList = TFrameList<TImageFrame>;

// The panel's Left, Top, Height, Width.
TPanelRect GetPanelRect(const QWidget* panel);
// True: every text label gets APanelRect as its bounds; false: every image label.
void UpdateFramesPanelRect(TLabelFrameList& labels, TImageFrameList& images, const TPanelRect& APanelRect,
                           bool AFlag);
// A text label on panel at (5, 5) with the given caption. The caller connects and lists it.
TLabelFrame* CreateLabelFrame(QWidget* panel, const TPanelRect& rect, const QString& text);
// An image label on panel at (5, 5) at the PNG's pixel size; null when the bytes do not decode.
TImageFrame* CreateImageFrame(QWidget* panel, const TPanelRect& rect, const QByteArray& png);

} // namespace moyin
