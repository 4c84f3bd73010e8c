#pragma once
// The main window: tool buttons, the draggable workspace with its labels, the path bar, and
// every command of the tool buttons and the three popup menus.
#include "app/LabelFrames.h"
#include "app/Workspace.h"
#include "dialogs/MainHost.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QToolButton;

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

// Caption of the main window.
extern const char* const MainFormCaption; // "墨印工坊  V: " and the version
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
    TLabelFrame* PlaceTextLabel(const QString& text, const QFont& font, const QColor& color);
    // Every element of one list gets the bounds (true: text labels, false: image labels).
    void UpdateFramesPanelRect(const TPanelRect& rect, bool AFlag);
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

    QMenu* PM_PanelBase = nullptr;
    QAction* LoadImage1 = nullptr;
    QAction* ChangeSize1 = nullptr;
    QAction* ChangeAlpha1 = nullptr;
    QAction* ImageGray1 = nullptr;
    QAction* Flatten1 = nullptr;
    QAction* SaveImage1 = nullptr;
    QAction* CLearTextTag1 = nullptr;
    QAction* ClearImageTag1 = nullptr;
    QAction* CLearAll1 = nullptr;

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

    TlmMessageBox* lmMessageBox = nullptr;
    TlmAboutDialog* lmAboutDialog = nullptr;

    TLabelFrameList LabelFrames;
    TImageFrameList ImageFrames;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void CreateControls();
    void CreateMenus();
    void CreateAboutDialog();
    QToolButton* AddToolButton(const QString& name, const QString& icon, const QString& hint,
                               void (TMainForm::*handler)());
    void RzPanel1Paint(QPainter& painter, const QRect& exposed);
    void PanelMouseEnter(QWidget* sender);
    void PanelMouseLeave(QWidget* sender);
    void PanelMouseDown(QWidget* sender, QMouseEvent* e);
    void PanelMouseMove(QWidget* sender, QMouseEvent* e);
    void PanelMouseUp(QWidget* sender, QMouseEvent* e);
    void lmAboutDialogShow();
    void lmAboutDialogHide();
    TLabelFrame* EnteredTextLabel() const;
    void RestackLabels();

    std::unique_ptr<TPaintImage> FBaseImage;
    std::unique_ptr<TCaptureHost> FCaptureHost;
    std::unique_ptr<TSoundEffects> FSoundDat; // the sound pack with its player
    TMainFormDialogs FDialogs;
    QPointer<QWidget> FObjectAddress;
    QPoint FMouseOldPoint;
    bool FMouseMoveing = false;
    bool FSoundLoaded = false;
    int FTag = 0;
    QColor FColorDialogColor = Qt::black;
    // The shared save dialog keeps its filter, type and name between runs.
    QString FSaveFilter;
    QString FSaveFileName;
    int FSaveFilterIndex = 1;
};

} // namespace moyin
