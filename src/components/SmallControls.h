#pragma once
// Small controls of the component library: icon labels, a link label and the labelled edit with a
// button inside its right edge.
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <cstdint>

namespace moyin {

// Colours stored as 0x00BBGGRR integers, the way the forms give them.
QColor ColorFromBGR(std::uint32_t value);
std::uint32_t ColorToBGR(const QColor& color);

enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };

// A label that draws one picture of an image list before its text.
// A row of fixed boxes (check boxes, labels and the fields between them) laid out for the Chinese
// captions: where a caption of another language needs more room than its box, the row is packed
// anew between its first box's left edge and `right`, taking the room from the other boxes' slack
// and the gaps. A row that fits, or cannot be made to fit, stays as it is.
void FitCaptionRow(const QList<QWidget*>& row, int right);

class TlmCustomLabel : public QWidget {
    Q_OBJECT
public:
    explicit TlmCustomLabel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    // The list is shared, not copied picture by picture; the label never changes it.
    QList<QPixmap> Images() const { return FImages; }
    void SetImages(const QList<QPixmap>& images);
    int ImageIndex() const { return FImageIndex; } // -1: no picture
    void SetImageIndex(int value);
    Qt::Alignment Alignment() const { return FAlignment; } // horizontal part only
    void SetAlignment(Qt::Alignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    // Automatic sizing fits the width to picture and text; the height stays.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    QColor Color() const { return FColor; } // background; invalid: the window colour
    void SetColor(const QColor& value);
    QString About() const { return FAbout; }
    void SetAbout(const QString& value) { FAbout = value; }

    // Rectangle of the text the last paint drew.
    QRect TextRect() const { return FTextRect; }
    // The picture that would be drawn, or a null pixmap.
    QPixmap CurrentPicture() const;
    // Empties the text; with bValue also removes the picture.
    void Clear(bool bValue);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void AdjustBounds();
    // Called after automatic sizing; the resize event of a hidden widget comes only when it shows.
    virtual void BoundsAdjusted() {}
    QSize TextSize(int width) const;
    int TextFlags() const;

private:
    QString FCaption;
    QList<QPixmap> FImages;
    int FImageIndex = -1;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    TTextLayout FLayout = tlCenter;
    bool FWordWrap = false;
    bool FAutoSize = false;
    bool FTransparent = false;
    QColor FColor;
    QString FAbout;
    QRect FTextRect;
};

class TlmLabel : public TlmCustomLabel {
    Q_OBJECT
public:
    explicit TlmLabel(QWidget* parent = nullptr);
};

class TlmLabeledEdit;

// The caption label that belongs to a labelled edit; it lives beside the edit in the edit's parent.
class TlmBoundLabel : public TlmCustomLabel {
    Q_OBJECT
public:
    explicit TlmBoundLabel(TlmLabeledEdit* edit);
    TlmLabeledEdit* Edit() const { return FEdit; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void BoundsAdjusted() override;

private:
    TlmLabeledEdit* FEdit;
};

// A block of text lines, as in the About box.
class TlmLabelText : public QLabel {
    Q_OBJECT
public:
    explicit TlmLabelText(QWidget* parent = nullptr);
    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& lines);

private:
    QStringList FLines;
};

enum TlmLinkType : std::uint8_t { TyURL, TyMail, TyExe, TyFolder };

// A clickable link. Opening goes through ShellOpen (components/Seams.h).
class TlmLabelLink : public TlmCustomLabel {
    Q_OBJECT
public:
    explicit TlmLabelLink(QWidget* parent = nullptr);

    TlmLinkType LinkType() const { return FLinkType; }
    // A link that no longer fits the new type is emptied.
    void SetLinkType(TlmLinkType value);
    QString Link() const { return FLink; }
    // Kept only when it fits LinkType: URL contains "http" (any case), mail an "@", program an
    // existing file, folder an existing folder.
    void SetLink(const QString& value);
    int FontSize() const { return FFontSize; }
    void SetFontSize(int value); // values below 1 are ignored
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& value);
    QColor EnterFontColor() const { return FEnterFontColor; }
    void SetEnterFontColor(const QColor& value);
    QString Browser() const { return FBrowser; }
    void SetBrowser(const QString& value) { FBrowser = value; }

    bool PointerInside() const { return FInside; }
    // Opens the link as a click does; false when there is nothing to open or the desktop refused.
    bool OpenLink();
    static bool LinkFits(TlmLinkType type, const QString& link);

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyLook();

    TlmLinkType FLinkType = TyURL;
    QString FLink;
    int FFontSize = 9;
    QColor FFontColor;
    QColor FEnterFontColor;
    QString FBrowser;
    bool FInside = false;
};

// One-line edit with its own two-pixel frame: BorderColor outside, the edit's colour inside.
class TlmCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int FrameWidth = 2;

    explicit TlmCustomEdit(QWidget* parent = nullptr);
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& value);
    // Selects all text when the focus arrives other than by a mouse press.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }
    QString About() const { return FAbout; }
    void SetAbout(const QString& value) { FAbout = value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Right margin inside the frame kept free of text (for an inner button).
    virtual int ExtraTextMargin() const { return 0; }
    void UpdateTextMargins();

private:
    QColor FBorderColor;
    bool FAutoSelect = true;
    QString FAbout;
};

enum TLabelPosition : std::uint8_t { lpAbove, lpBelow, lpLeft, lpRight };

class TlmLabeledEdit : public TlmCustomEdit {
    Q_OBJECT
public:
    explicit TlmLabeledEdit(QWidget* parent = nullptr);
    ~TlmLabeledEdit() override;

    TlmBoundLabel* EditLabel() const { return FLabeled; }
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition value);
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int value);
    // Places the label by position and spacing; called on every move and size change.
    void PlaceLabel();
    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FollowParent();

    QPointer<TlmBoundLabel> FLabeled;
    TLabelPosition FLabelPosition = lpLeft;
    int FLabelSpacing = 3;
    QString FNameCaption; // the caption follows the object name until it is set otherwise
};

enum TlmButtonStyle : std::uint8_t {
    bsDefault,
    bsRemove,
    bsDropDown,
    bsAccept,
    bsOpen,
    bsSave,
    bsFolder,
    bsSearch,
    bsCustom
};

// The button inside a TlmLabBtnEdit. It never takes the focus.
class TlmEditButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TlmEditButton(QWidget* parent);
    TlmButtonStyle Style() const { return FStyle; }
    void SetStyle(TlmButtonStyle value);
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& value);

signals:
    void LeftPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TlmButtonStyle FStyle = bsDefault;
    QPixmap FGlyph;
};

// The settings of the right-side button, passed straight to it.
class TlmLabBtnEdit;

class TlmRightButton {
public:
    TlmRightButton(TlmLabBtnEdit* edit, TlmEditButton* button) : FEdit(edit), FButton(button) {}
    QPixmap Glyph() const { return FButton->Glyph(); }
    void SetGlyph(const QPixmap& value); // taken only while Style is bsCustom
    bool Visible() const { return FButton->isVisibleTo(FButton->parentWidget()); }
    void SetVisible(bool value);
    QString Hint() const { return FButton->toolTip(); }
    void SetHint(const QString& value) { FButton->setToolTip(value); }
    bool Enabled() const { return !FButton->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool value) { FButton->setEnabled(value); }
    TlmButtonStyle Style() const { return FButton->Style(); }
    void SetStyle(TlmButtonStyle value) { FButton->SetStyle(value); }

private:
    TlmLabBtnEdit* FEdit;
    TlmEditButton* FButton;
};

class TlmLabBtnEdit : public TlmLabeledEdit {
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 17;

    explicit TlmLabBtnEdit(QWidget* parent = nullptr);
    TlmRightButton* RightButton() { return &FRightButton; }
    TlmEditButton* Button() const { return FRButton; }

signals:
    // The right-side button was pressed with the left mouse button.
    void RightButtonClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    int ExtraTextMargin() const override;

private:
    friend class TlmRightButton;
    void PlaceButton();
    void ButtonPressed();

    TlmEditButton* FRButton;
    TlmRightButton FRightButton;
};

} // namespace moyin
