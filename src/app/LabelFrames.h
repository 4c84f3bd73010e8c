#pragma once
// The two kinds of movable watermark labels on the workspace, and the lists that own them.
#include "core/Labels.h"
#include "core/TextVariables.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <algorithm>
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

// How a label is placed, sized and styled relative to the picture. The defaults place and draw it
// exactly as a label without them.
struct TLabelLook {
    TAnchor Anchor = TAnchor::TopLeft;
    TOffsetUnit Unit = TOffsetUnit::Pixels;
    // > 0: a text label's pixel height as percent of the picture's shorter side, an image label's
    // width as percent of the picture's width.
    double SizePercent = 0;
    int Opacity = 100;
    TLabelOutline Outline = {};
    std::optional<TLabelShadow> Shadow = std::nullopt;
    double Rotation = 0;
    std::optional<TLabelTile> Tile = std::nullopt;
    bool operator==(const TLabelLook&) const = default;
};

// The frame colour of a label partly outside the picture.
extern const QColor ClipFrameColor;

// Where a label stands on the picture and how the workspace shows it. Positions, sizes and the
// drag rule live in picture pixels; the widget's own geometry is only their view at the current
// zoom. A move or resize made on the widget from outside (at any zoom) is read back into picture
// pixels, so code that places a label by its widget keeps working.
class TLabelPlacement {
public:
    explicit TLabelPlacement(const QWidget* widget) : FWidget(widget) {}
    QRect PictureRect() const {
        Sync();
        return FRect;
    }
    QPoint PicturePos() const { return PictureRect().topLeft(); }
    double Zoom() const { return FZoom; }
    const TLabelLook& Look() const { return FLook; }
    QSize Picture() const { return FPicture; }
    // The offsets from the anchor's edges, in the look's unit, that place the label where it is.
    QPointF Offsets() const {
        Sync();
        return FOffsets;
    }
    // Part of the label lies outside the picture.
    bool Clipped() const;
    // The label's own size before it is turned; PictureRect() is the turned box.
    QSize ContentSize() const {
        Sync();
        return FContent;
    }
    // Uses opacity, outline, shadow, rotation or tiling, which only the compositor's drawing shows.
    bool Styled() const;
    // Hollow: the workspace draws the label's look itself; the label is only what the pointer
    // grabs, with its hover frame.
    void SetHollow(bool hollow);
    bool Hollow() const { return FHollow; }
    // Opacity, rotation and tiling, as one change: the box turns about its centre.
    void SetStyle(int opacity, double rotation, const std::optional<TLabelTile>& tile);
    // Label identity that survives the label being destroyed and made again by undo.
    int LabelId = 0;

protected:
    // The widget rectangle that covers the label's picture rectangle at the zoom.
    QRect ViewRect() const;
    // Offset of the picture position inside the view rectangle (below one view pixel).
    QPointF ViewOffset() const;
    // Reads a move or resize made on the widget since it was last placed back into picture pixels
    // (also one still pending on a hidden widget).
    void Sync() const;
    void Place(QWidget& w);
    // Drag start and step in picture pixels: the label keeps its grab point under the pointer.
    void BeginDrag(const QWidget& w, QPointF pointer);
    bool DragStep(const QWidget& w, QPointF pointer, QPoint& newPos) const;
    // The offsets for the box where it is now, on the picture as it is now.
    void UpdateOffsets() const;
    // Puts the box where its offsets say on the picture as it is now.
    void Replace();
    // The anchor, unit, offsets and style of the compositor's record.
    template <typename Label> void FillLook(Label& d) const;
    // The box for the content size at the look's rotation, keeping the box's centre when keep.
    void FitBox(bool keepCentre);
    // The hover frame: around the widget, or around the turned content.
    void PaintHoverFrame(QWidget& w, const QColor& colour) const;

    const QWidget* FWidget;
    mutable QPointF FOffsets;
    TLabelLook FLook;
    QSize FPicture;
    mutable QSize FContent;
    bool FHollow = false;
    mutable QRect FRect;
    mutable QRect FPlaced;
    double FZoom = 1.0;
    bool FPlacing = false;
    QPointF FPressPanel;
    QPoint FPressPos;
    TPanelRect FPanelRect;
};

// A text label: shows its caption in its font; sizes itself to its text.
class TLabelFrame : public QLabel, public TLabelPlacement {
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

    // The caption as typed; the label shows it with its variables expanded for the picture.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QString ShownCaption() const { return text(); }
    // What the caption's variables stand for on the workspace's picture.
    void SetFacts(const TPictureFacts& facts);
    const TPictureFacts& Facts() const { return FFacts; }
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color);
    // Font and colour together, as a font copy carries both.
    void AssignFont(const QFont& font, const QColor& color);

    bool Dragging() const { return FMouseMoveing; }
    // True while the hover frame is drawn (pointer inside, or dragging).
    bool FrameShown() const { return FHovered || FMouseMoveing; }

    // What the compositor draws of this label.
    TextLabelData Snapshot() const;

    void SetPicturePos(QPoint pos);
    void SetZoom(double zoom);
    // The look as a whole (undo, loading): the label keeps its place under the new anchor.
    void SetLook(const TLabelLook& look);
    // Another anchor or unit: the label stays where it is, its offsets count from the new anchor.
    void SetAnchor(TAnchor anchor);
    // Size and offsets relative to the picture (on), or fixed pixels (off), from the label as it is.
    void SetRelative(bool on);
    // Offsets from the anchor in the look's unit; the label moves there.
    void SetOffsets(QPointF offsets);
    // The text dialog's effects; a turned label turns about its centre.
    void SetEffects(int opacity, const TLabelOutline& outline, const std::optional<TLabelShadow>& shadow,
                    double rotation);
    // Shows the font at a size relative to the picture where the look asks for it.
    void ApplyRelativeFont();
    // Called on button release after a drag that moved the label, with where the drag began.
    void SetOnDragEnd(std::function<void(QWidget* Sender, QPoint Start)> e) { FOnDragEnd = std::move(e); }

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
    bool FMouseMoveing = false;
    QColor FFrameColor;
    TFrameNotifyEvent FOnLabelEnter;
    TOnMouseMove FOnMouseMove;
    bool FHovered = false;
    QColor FFontColor;
    QPointer<QMenu> FPopupMenu;
    std::function<void(QWidget*, QPoint)> FOnDragEnd;
    QString FCaption;
    TPictureFacts FFacts;
    // Sizes the label to its text at the picture's scale.
    void FitText();
};

// An image label: a library picture at its own pixel size (stretched when resized).
class TImageFrame : public QLabel, public TLabelPlacement {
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

    void SetPicturePos(QPoint pos);
    // The label's size on the picture; the stored picture is only stretched into it.
    void SetPictureSize(QSize size);
    void SetZoom(double zoom);
    // The base picture's size: anchored and relative labels follow it.
    void SetPicture(QSize picture);
    void SetLook(const TLabelLook& look);
    void SetAnchor(TAnchor anchor);
    void SetRelative(bool on);
    void SetOffsets(QPointF offsets);
    void SetOnDragEnd(std::function<void(QWidget* Sender, QPoint Start)> e) { FOnDragEnd = std::move(e); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool FMouseMoveing = false;
    TFrameNotifyEvent FOnImageEnter;
    TOnMouseMove FOnMouseMove;
    QPointer<QMenu> FPopupMenu;
    std::function<void(QWidget*, QPoint)> FOnDragEnd;
    bool FHovered = false;
    // The rectangle's proportions for a width relative to the picture.
    QSize FRelativeBase;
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
    void Insert(int index, T* frame) {
        index = std::clamp(index, 0, Count());
        FItems.emplace(FItems.begin() + index, frame);
    }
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
