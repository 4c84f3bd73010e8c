#pragma once
// The main window: tool buttons, the draggable workspace with its labels, the path bar, and
// every command of the tool buttons and the three popup menus.
#include "app/LabelFrames.h"
#include "app/UndoCommands.h"
#include "app/Workspace.h"
#include "dialogs/MainHost.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QUndoStack;

namespace moyin {

class TAddTextForm;
class TOpenImageForm;
class TAddImageForm;
class TBatchDrawImageForm;
class TNewBaseBitmapForm;
class TPanelBaseEditorForm;
class TlmMessageBox;
class TlmAboutDialog;
class TSoundEffects;
class TCaptureHost;

// The windows made after the main window; the main window opens them but owns none.
struct TMainFormDialogs {
    TOpenImageForm* OpenImageForm = nullptr;
    TAddTextForm* AddTextForm = nullptr;
    TAddImageForm* AddImageForm = nullptr;
    TBatchDrawImageForm* BatchDrawImageForm = nullptr;
    TNewBaseBitmapForm* NewBaseBitmapForm = nullptr;
    TPanelBaseEditorForm* PanelBaseEditorForm = nullptr;
};

// Filter of the save command; the 1-based filter index minus one is the compositor's format.
extern const char* const SaveImageFilter;
// Opened by the link label and the About box link.
extern const char* const MakerWebPage;

class TMainForm : public QMainWindow, public IMainHost {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void SetDialogs(const TMainFormDialogs& dialogs) { FDialogs = dialogs; }
    const TMainFormDialogs& Dialogs() const { return FDialogs; }

    // ---- IMainHost ----
    QWidget* HostWindow() override { return this; }
    TPaintImage& BaseImage() override { return *FBaseImage; }
    TlmMessageBox& MessageBox() override { return *lmMessageBox; }
    void PlaySound(int index) override;
    void ResizeWorkspace(int w, int h) override;
    void RepaintWorkspace() override;
    void SetPathItem(int index, const QString& text) override;
    QString PathItem(int index) const override;
    void SetImageGrayState(bool enabled, bool checked) override;
    void UpdateLabelBounds() override;
    TPanelRect WorkspaceRect() const override;
    TImageFrame* PlaceImageLabel(const QByteArray& png, const TImageNode& node) override;
    DrawScene CurrentScene() const override;
    bool RunOpenDialog(const QString& filter, QString& fileName) override;
    bool RunSaveDialog(const QString& filter, const QString& defaultExt, QString& fileName,
                       int& filterIndex) override;
    bool RunColorDialog(QColor& color) override;
    bool RunLastSaveDialog(QString& fileName) override;

    // A text label at (5, 5) in font and color, connected to this window's handlers and menu and
    // appended to LabelFrames.
    TLabelFrame* PlaceTextLabel(const QString& text, const QFont& font, const QColor& color,
                                const TLabelLook& look = {});
    // Every element of one list gets the bounds (true: text labels, false: image labels).
    void UpdateFramesPanelRect(const TPanelRect& rect, bool AFlag);
    // What text variables stand for on the current base image: the opened file's name and date, or
    // "untitled" and today for a blank or captured one. The workspace and saving use the same.
    TPictureFacts WorkspaceFacts() const;
    // The font new text labels start with.
    QFont MainFont() const { return font(); }

    // ---- label callbacks ----
    void LabelEnter(QWidget* Sender);
    void ImageEnter(QWidget* Sender);
    void MouseMove(int Left, int Top, int X, int Y);

    // Opens FileName as the base image at its own size, as the open dialog does (the program's
    // command line). A file that does not open is reported in the message box; false then.
    bool OpenBaseImageFile(const QString& FileName);

    // ---- commands ----
    void Btn_OpenImageClick();
    void Btn_NewBitmapClick();
    void Btn_CaptureClick();
    void Btn_TextClick();
    void Btn_ImageClick();
    void Btn_DrawImageClick();
    void Btn_BatchDrawImageClick();
    void Btn_AboutClick();
    void ChangeSize1Click();
    void ChangeAlpha1Click();
    void ImageGray1Click();
    void ToggleGray();
    void Flatten1Click();
    void CLearTextTag1Click();
    void ClearImageTag1Click();
    void CLearAll1Click();
    void LabelObjecMenuEvent(QAction* Sender);
    void SizeMenuClick(QAction* Sender);
    void ImageObjecMenuEvent(QAction* Sender);
    void BuildSizeMenu();
    void FormResize();

    // ---- zoom ----
    // The workspace shows the picture at Zoom() view pixels per picture pixel.
    double Zoom() const { return FZoom; }
    // True while the zoom follows the visible area (the picture fitted, never enlarged).
    bool FitMode() const { return FFitMode; }
    // The largest zoom, at most 1, at which the whole picture is visible.
    double FitZoom() const;
    QSize PictureSize() const { return FPictureSize; }
    // Zooms keeping the picture point under viewportPos (ScrollBox viewport coordinates) in place.
    void ZoomAt(double zoom, QPoint viewportPos);
    // Zooms around the middle of the visible area.
    void SetZoom(double zoom);
    void ZoomIn();
    void ZoomOut();
    void ZoomFit();
    void ZoomActual();

    // ---- undo ----
    QUndoStack* UndoStack() const { return FUndoStack; }
    TLabelState LabelState(const QWidget* label) const;
    QWidget* LabelById(int id) const;
    void ApplyLabelState(const TLabelState& state);
    // Makes the label of state again, at its place in its list.
    QWidget* InsertLabel(const TLabelState& state);
    void RemoveLabelById(int id);
    TBaseState BaseState() const;
    void RestoreBase(const TBaseState& state);
    std::vector<TLabelState> LabelStates() const;
    void RestoreLabels(const std::vector<TLabelState>& states);
    TWorkspaceState WorkspaceState() const;
    // Runs change and records what it did to the label as one undo step.
    void RecordLabelChange(QWidget* label, const QString& text, const std::function<void()>& change,
                           bool mergeable = false);
    // Runs change and records what it did to the base image and the labels as one undo step.
    void RecordWorkspaceChange(const QString& text, const std::function<void()>& change);
    // A capture runs while this window is hidden; what it changed becomes one step when the window
    // shows again.
    void BeginCaptureStep();
    // Deletes a label as an undoable step.
    void DeleteLabel(QWidget* label);
    // Moves the label under the pointer by (dx, dy) picture pixels when the drag rule allows it.
    void NudgeLabel(int dx, int dy);
    // Gives an image label size x size picture pixels, or keeps its proportions when only width
    // is given (height 0); the stored picture is not touched.
    void ResizeImageLabel(TImageFrame* frame, int width, int height);

    // ---- placement and style of labels ----
    // The label's offsets count from anchor from now on; it stays where it is.
    void SetLabelAnchor(QWidget* label, TAnchor anchor);
    // The label's size and offsets follow the picture (on) or stay in pixels (off).
    void SetLabelRelative(QWidget* label, bool on);
    // Opacity (1..100), rotation (degrees) and tiling of a label of either kind, as one step.
    void SetLabelStyle(QWidget* label, int opacity, double rotation, const std::optional<TLabelTile>& tile);
    // Adds the labels of scene to the workspace, placed on the current picture; image labels take
    // the names given in list order. Image labels whose library picture is gone are left out and
    // their identifiers added to missing. Returns the number of labels placed.
    int PutScene(const DrawScene& scene, const QStringList& imageNames, QList<int>* missing = nullptr);
    // The workspace labels into an arrangement file, and the labels of one in place of them.
    void SaveArrangement1Click();
    void LoadArrangement1Click();
    // The labels of the file in place of the workspace's, as one undo step; false with the reason
    // shown when the file cannot be read.
    bool LoadArrangement(const QString& fileName);
    // Shows the portrait label set of the arrangement on the workspace for editing (on), or the
    // main set (off); the other set is kept aside and saved with the arrangement. Pictures are
    // saved with the set shown. Switching clears the undo history.
    void SetPortraitLayout(bool on);
    bool PortraitLayout() const { return FPortraitMode; }
    // Both label sets of the arrangement: the main lists and, when there is one, the portrait set.
    DrawScene ArrangementScene() const;

    // ---- the workspace between runs ----
    // Where the workspace is kept: the application's data folder.
    static QString WorkspaceFolder();
    // Another folder for it (an empty name returns to the data folder).
    static void SetWorkspaceFolder(const QString& folder);
    // Keeps the workspace in WorkspaceFolder() from now on, whenever it changes and on close.
    void SetAutosave(bool on);
    bool Autosave() const { return FAutosave; }
    // Writes the workspace now; an empty workspace removes what was kept. False when writing failed.
    bool SaveWorkspace();
    // Puts back the workspace kept by an earlier run; false when there is none.
    bool RestoreWorkspace();

    // ---- state ----
    QWidget* ObjectAddress() const { return FObjectAddress; }
    int Tag() const { return FTag; }
    bool SoundLoaded() const { return FSoundLoaded; }
    bool WorkspaceDragging() const { return FMouseMoveing; }

    // ---- controls ----
    TToolsPanel* ToolsPanel = nullptr;
    QToolButton* Btn_OpenImage = nullptr;
    QToolButton* Btn_NewBitmap = nullptr;
    QToolButton* Btn_Capture = nullptr;
    QToolButton* Btn_Text = nullptr;
    QToolButton* Btn_Image = nullptr;
    QToolButton* Btn_DrawImage = nullptr;
    QToolButton* Btn_BatchDrawImage = nullptr;
    QToolButton* Btn_About = nullptr;
    QWidget* Lnk_Oru = nullptr;
    TBannerGroupBox* MainGroupBox = nullptr;
    TScrollBox* ScrollBox = nullptr;
    TEventPanel* Panel = nullptr;
    TEventPanel* PanelBase = nullptr;
    TPathBar* PathBar = nullptr;
    TZoomBar* ZoomBar = nullptr;

    QAction* Act_Undo = nullptr;
    QAction* Act_Redo = nullptr;
    QAction* Act_ZoomIn = nullptr;
    QAction* Act_ZoomOut = nullptr;
    QAction* Act_ZoomFit = nullptr;
    QAction* Act_ZoomActual = nullptr;
    QAction* Act_DeleteLabel = nullptr;
    QAction* Act_Help = nullptr;
    QMenu* ImageSize2 = nullptr; // the image label menu's "大小"

    QMenu* PM_PanelBase = nullptr;
    QAction* LoadImage1 = nullptr;
    QAction* ChangeSize1 = nullptr;
    QAction* ChangeAlpha1 = nullptr;
    QAction* ImageGray1 = nullptr;
    QAction* Flatten1 = nullptr;
    QAction* SaveImage1 = nullptr;
    QMenu* JpegOptions1 = nullptr;
    QAction* JpegLossless1 = nullptr;
    QAction* JpegQuality1 = nullptr;
    QAction* CLearTextTag1 = nullptr;
    QAction* ClearImageTag1 = nullptr;
    QAction* CLearAll1 = nullptr;
    QAction* SaveArrangement1 = nullptr;
    QAction* LoadArrangement1 = nullptr;
    QAction* PortraitLayout1 = nullptr; // "竖图布局"

    QMenu* PM_LabelObject = nullptr;
    QAction* Delete1 = nullptr;
    QMenu* Size1 = nullptr;
    QAction* Color1 = nullptr;
    QMenu* FontStyle1 = nullptr;
    QAction* FsNone1 = nullptr;
    QAction* FsBold1 = nullptr;
    QAction* fsItalic1 = nullptr;
    QAction* fsUnderline1 = nullptr;
    QAction* fsStrikeOut1 = nullptr;
    QAction* ChangeText1 = nullptr;
    QAction* Editor1 = nullptr;

    QMenu* PM_ImageObject = nullptr;
    QAction* Delete2 = nullptr;
    // The anchor choices and the relative size switch of the two label menus.
    QMenu* Anchor1 = nullptr;
    QMenu* Anchor2 = nullptr;
    QAction* Relative1 = nullptr;
    QAction* Relative2 = nullptr;
    QAction* Opacity1 = nullptr;
    QAction* Opacity2 = nullptr;
    QAction* Rotation1 = nullptr;
    QAction* Rotation2 = nullptr;
    QAction* Tile1 = nullptr;
    QAction* Tile2 = nullptr;

    TlmMessageBox* lmMessageBox = nullptr;
    TlmAboutDialog* lmAboutDialog = nullptr;

    TLabelFrameList LabelFrames;
    TImageFrameList ImageFrames;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // A picture file dragged onto the workspace opens as the base image, as the open dialog does
    // at original size. True when the event was a drag or drop the workspace answered.
    bool WorkspaceDropEvent(QEvent* e);
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void CreateControls();
    void CreateMenus();
    void ShowJpegOptions();
    void JpegQuality1Click();
    void CreateAboutDialog();
    QToolButton* AddToolButton(const QString& name, const QString& icon, const QString& hint,
                               void (TMainForm::*handler)());
    void RzPanel1Paint(QPainter& painter, const QRect& exposed);
    void PaintBasePicture(QPainter& painter, const QRect& exposed);
    // The labels through the compositor's drawing, when any of them has a look only it draws.
    void PaintLabelLayer(QPainter& painter, const QRect& exposed);
    void PanelMouseEnter(QWidget* sender);
    void PanelMouseLeave(QWidget* sender);
    void PanelMouseDown(QWidget* sender, QMouseEvent* e);
    void PanelMouseMove(QWidget* sender, QMouseEvent* e);
    void PanelMouseUp(QWidget* sender, QMouseEvent* e);
    void lmAboutDialogShow();
    void lmAboutDialogHide();
    TLabelFrame* EnteredTextLabel() const;
    void RestackLabels();
    void CreateShortcuts();
    void Flatten();
    void GrayCommand();
    void BuildImageSizeMenu();
    void ShowLabelMenuState();
    void CreatePlacementMenus();
    // Adds the anchor submenu and the relative size switch to a label menu.
    void AddPlacementItems(QMenu* menu, QMenu*& anchors, QAction*& relative, const char* suffix);
    // Adds opacity, rotation and tiling to a label menu.
    void AddStyleItems(QMenu* menu, QAction*& opacity, QAction*& rotation, QAction*& tile,
                       const char* suffix);
    void ShowPlacementState(QMenu* anchors, QAction* relative);
    // Lays the workspace out for the picture size and zoom; labels follow.
    void LayoutWorkspace();
    // Puts the panel's picture origin at origin (viewport coordinates), scrolling where needed.
    void PlaceWorkspaceOrigin(QPointF origin);
    QPointF WorkspaceOrigin() const;
    const QImage& ScaledPicture();
    void ConnectLabel(TLabelFrame* label);
    // Shows every caption's variables for the current base image.
    void UpdateLabelFacts();
    void ConnectLabel(TImageFrame* frame);
    TLabelFrame* NewTextLabel(const TLabelState& state);
    TImageFrame* NewImageLabel(const TLabelState& state);
    void PushWorkspaceStep(TWorkspaceState before, TWorkspaceState after, const QString& text);
    void ScheduleAutosave();
    void RememberGeometry();
    void RestoreGeometry();

    std::unique_ptr<TPaintImage> FBaseImage;
    std::unique_ptr<TCaptureHost> FCaptureHost;
    std::unique_ptr<TSoundEffects> FSoundDat; // the sound pack with its player
    TMainFormDialogs FDialogs;
    QPointer<QWidget> FObjectAddress;
    QPoint FMouseOldPoint;
    bool FMouseMoveing = false;
    bool FSoundLoaded = false;
    int FTag = 0;
    double FZoom = 1.0;
    bool FFitMode = true;
    QSize FPictureSize;
    // The portrait labels of the arrangement loaded last, written back when it is saved again.
    std::optional<TLabelSet> FPortrait;
    bool FPortraitMode = false;
    // The main set while the portrait set is shown.
    TLabelSet FLandscape;
    QImage FScaledPicture;
    qint64 FScaledKey = 0;
    QUndoStack* FUndoStack = nullptr;
    std::unique_ptr<TWorkspaceState> FBeforeCapture;
    int FNextLabelId = 1;
    bool FAutosave = false;
    QTimer* FAutosaveTimer = nullptr;
    QByteArray FSavedBase; // the picture last written, so an unchanged picture is not written again
    // The shared save dialog keeps its filter, type and name between runs.
    QString FSaveFilter;
    QString FSaveFileName;
    int FSaveFilterIndex = 1;
};

} // namespace moyin
