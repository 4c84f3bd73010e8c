/*
 * Main window of an editor that places text and image labels over a base picture and writes the
 * composite to a file. It builds a tool panel, a scrolling workspace where PanelBase paints the
 * picture and label widgets stack above it, a path bar and a zoom bar, plus popup menus for the
 * picture and for each kind of label. Buttons and menu items either open dialogs held in FDialogs
 * or act on FBaseImage and the two label lists, mostly inside RecordWorkspaceChange or
 * RecordLabelChange so that each edit becomes an undo step. Start-up has two stages: the
 * constructor builds widgets and then calls FormCreate for the non-visual objects, and FormShow,
 * on the first show only, fills the size menu, opens the image library and loads sounds.
 * FObjectAddress holds the label the pointer last entered, and the label menus act on it.
 */
#include "app/MainForm.h"

#include "MoyinVersion.h"
#include "app/AddTextForm.h"
#include "components/AboutDialog.h"
#include "components/Icons.h"
#include "components/LmPath.h"
#include "components/MessageBox.h"
#include "components/Seams.h"
#include "components/SmallControls.h"
#include "components/SoundEffects.h"
#include "core/DrawImage.h"
#include "library/ImageStore.h"

#include "batch/BatchDrawImageForm.h"
#include "capture/CaptureHost.h"
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "dialogs/PanelBaseEditorForm.h"
#include "dialogs/PictureSource.h"
#include "library/AddImageForm.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>

namespace moyin {

// Caption and pattern pairs separated by '|', in the order png, jpg, bmp; Btn_DrawImageClick maps
// the chosen filter index 1..3 to type 0..2 in this same order.
const char* const SaveImageFilter = "( png File )|*.png|( Jpg File )|*.jpg|( Bmp File )|*.bmp";
// Target of both the About box link and the home link on the tool panel.
const char* const MakerWebPage = "https://www.example.com/moyin";

namespace {

// What the JPEG encoder writes when no quality is set.
constexpr int DefaultJpegQuality = 75;

// Buttons are 38 px squares with a 2 px gap, starting at x = 4: the third button (index 2) sits at
// x = 4 + 2 * 40 = 84, and every button sits at y = (42 - 38) / 2 = 2.
constexpr int ToolButtonSize = 38;
constexpr int ToolsPanelHeight = 42;

// The desktop's font, resolved to the installed family that draws it, at 8 points. A generic or
// missing name resolves through the sans-serif alias; Chinese text falls back to the CJK font.
QFont DefaultMainFont() {
    QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    desktop.setStyleHint(QFont::SansSerif);
    // Building the font from the resolved family name alone keeps only the family, so the size set
    // below is the only size in use.
    QFont f(QFontInfo(desktop).family());
    f.setPointSize(8);
    return f;
}

// The folders the file dialogs last took a file from or wrote one to.
const char* const OpenFolderKey = "Folders/Open";
const char* const SaveFolderKey = "Folders/Save";

// An unset key, or a folder that no longer exists as a directory, gives an empty string, which the
// dialogs receive as their start folder.
QString RememberedFolder(const char* key) {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                             QStringLiteral("moyin"));
    const QString folder = settings.value(QLatin1String(key)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const char* key, const QString& fileName) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                       QStringLiteral("moyin"));
    settings.setValue(QLatin1String(key), QDir::toNativeSeparators(QFileInfo(fileName).absolutePath()));
}

// Written on every close and read by the constructor after the default centred placement.
const char* const GeometryKey = "MainWindow/Geometry";

// A tool button that shows keyboard focus with a clear frame, so Tab visibly walks the tool panel.
class TToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The normal button is painted first; the 2 px rounded frame is inset by 1.5 px so the
    // antialiased stroke stays inside the widget's rectangle.
    void paintEvent(QPaintEvent* e) override {
        QToolButton::paintEvent(e);
        if (!hasFocus() || !FKeyboardFocus)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
    // The frame marks focus the keyboard gave; the window's first focus or a click shows none.
    void focusInEvent(QFocusEvent* e) override {
        QToolButton::focusInEvent(e);
        FKeyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                         e->reason() == Qt::ShortcutFocusReason;
        update();
    }
    // The repaint removes the frame; FKeyboardFocus can keep its old value because paintEvent also
    // requires hasFocus.
    void focusOutEvent(QFocusEvent* e) override {
        QToolButton::focusOutEvent(e);
        update();
    }

private:
    // Set again on every focus-in, and read only together with hasFocus.
    bool FKeyboardFocus = false;
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("墨印工坊  V: %1").arg(QStringLiteral(MOYIN_VERSION)));
    setFont(DefaultMainFont());
    // The stack belongs to the window and keeps at most UndoStepLimit steps.
    FUndoStack = new QUndoStack(this);
    FUndoStack->setUndoLimit(UndoStepLimit);
    // Single-shot: each start gives at most one SaveWorkspace, 1500 ms later; every change of the
    // undo index, whether from a new step, an undo or a redo, goes through ScheduleAutosave.
    FAutosaveTimer = new QTimer(this);
    FAutosaveTimer->setSingleShot(true);
    FAutosaveTimer->setInterval(1500);
    connect(FAutosaveTimer, &QTimer::timeout, this, [this] { SaveWorkspace(); });
    connect(FUndoStack, &QUndoStack::indexChanged, this, [this] { ScheduleAutosave(); });
    CreateControls();
    CreateMenus();
    CreateShortcuts();
    // The default 792 x 650 size is centred on the primary screen's free area; RestoreGeometry
    // then replaces both size and position when a saved geometry exists.
    resize(792, 650);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        move(a.center() - QPoint(792 / 2, 650 / 2));
    }
    RestoreGeometry();
    // Runs after the widgets and menus exist, because the objects it makes are used by commands
    // that those widgets trigger.
    FormCreate();
}

TMainForm::~TMainForm() {
    // All teardown goes through FormDestroy, which runs while the child widgets are still alive.
    FormDestroy();
}

// ---- start-up and shutdown ----

void TMainForm::FormCreate() {
    FBaseImage = std::make_unique<TPaintImage>();
    // LabelFrames and ImageFrames are members and exist from construction on.
    FCaptureHost = std::make_unique<TCaptureHost>(*this);
    CreateCapture(InitCaptureEvents);
    // Configured once here as an OK box in Chinese, owned by this window; later callers set only
    // their own text and caption before each input or question.
    lmMessageBox = new TlmMessageBox(this);
    lmMessageBox->SetBoxType(mbtOk);
    lmMessageBox->SetShowHelpButton(false);
    lmMessageBox->SetHandle(nullptr);
    lmMessageBox->SetMessageLanguage(MlChinese);
    lmMessageBox->SetOwnerWindow(this);
    CreateAboutDialog();
    FSoundDat = std::make_unique<TSoundEffects>();
    // A sound that fails is reported once and never stops the command that asked for it.
    FSoundDat->OnSoundError = [this](const QString& message) { lmMessageBox->ErrorDlg(message); };
}

void TMainForm::FormShow() {
    // showEvent runs on every show, including when the capture shows the window again; FTag lets
    // the first-show work run only once.
    if (FTag != 0)
        return;
    FTag = 1;
    BuildSizeMenu();
    OpenImageLibrary(TlmPath::LibraryFile());
    // FSoundLoaded records whether the load succeeded; PlaySound and lmAboutDialogHide check it
    // before they use the player.
    FSoundLoaded = FSoundDat->Load(TlmPath::Current());
}

// Labels go first, and FSoundLoaded is cleared before the player is freed, so a late PlaySound or
// lmAboutDialogHide returns early instead of using a released player; the image library is closed
// last.
void TMainForm::FormDestroy() {
    LabelFrames.Clear();
    ImageFrames.Clear();
    FSoundLoaded = false;
    FSoundDat.reset();
    FBaseImage.reset();
    DestroyCapture();
    FCaptureHost.reset();
    CloseImageLibrary();
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // The geometry is saved on every close, but the workspace is saved only when FAutosave is set,
    // whether or not the autosave timer is still pending.
    RememberGeometry();
    if (FAutosave)
        SaveWorkspace();
    QMainWindow::closeEvent(e);
}

void TMainForm::RememberGeometry() {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                       QStringLiteral("moyin"));
    settings.setValue(QLatin1String(GeometryKey), saveGeometry());
}

void TMainForm::RestoreGeometry() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                             QStringLiteral("moyin"));
    const QByteArray geometry = settings.value(QLatin1String(GeometryKey)).toByteArray();
    // An empty array means nothing has been saved yet, and the centred default placement stays.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
    // The capture shows this window before it hands over its picture: the step is taken once the
    // handler that showed it has finished.
    if (FBeforeCapture)
        QTimer::singleShot(0, this, [this] {
            // Checked again because two shows can queue two of these calls, and the first one
            // takes the pending state.
            if (!FBeforeCapture)
                return;
            std::unique_ptr<TWorkspaceState> before = std::move(FBeforeCapture);
            TWorkspaceState after = WorkspaceState();
            // A capture that leaves the base picture as it was adds no undo step; the state taken
            // before the capture is dropped either way.
            if (!(before->Base == after.Base))
                PushWorkspaceStep(std::move(*before), std::move(after), tr("抓取底图"));
        });
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TMainForm::FormResize() {
    // Keeps the home link 30 px from the right edge, measured on the frame width, which includes
    // the window border; the null check skips the move when the link has not been set.
    if (Lnk_Oru)
        Lnk_Oru->move(frameGeometry().width() - Lnk_Oru->width() - 30, Lnk_Oru->y());
}

// ---- About box ----

namespace {

// The About box picture, 98 x 128: an ink-stone plate with a red seal.
QPixmap AboutPicture() {
    QPixmap pm(98, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The diagonal gradient runs from the top-left corner to the bottom-right corner of the 98 x
    // 128 plate.
    QLinearGradient g(0, 0, 98, 128);
    g.setColorAt(0.0, QColor(0x4C, 0x55, 0x63));
    g.setColorAt(1.0, QColor(0x1E, 0x23, 0x2B));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 96, 126), 8, 8);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QRectF(14, 12, 70, 50));
    QFont f(QFontInfo(QGuiApplication::font()).family());
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xF3, 0xEE, 0xE2));
    p.drawText(QRectF(0, 14, 98, 44), Qt::AlignCenter, QStringLiteral("墨"));
    const QRectF seal(27, 70, 44, 44);
    p.setBrush(QColor(0xC0, 0x28, 0x22));
    p.drawRoundedRect(seal, 5, 5);
    p.setPen(QPen(QColor(0xF8, 0xE8, 0xD8), 2));
    p.setBrush(Qt::NoBrush);
    // A thin inner border 4 px inside the seal, drawn without fill so the red stays visible.
    p.drawRoundedRect(seal.adjusted(4, 4, -4, -4), 3, 3);
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(QColor(0xF8, 0xE8, 0xD8));
    p.drawText(seal, Qt::AlignCenter, QStringLiteral("印"));
    return pm;
}

} // namespace

// Built once and reused: showing it plays sound 0 through OnShow, and hiding it stops the player
// through OnHide.
void TMainForm::CreateAboutDialog() {
    lmAboutDialog = new TlmAboutDialog(this);
    lmAboutDialog->SetCaption(tr("关于."));
    lmAboutDialog->SetOptions(aoImage | aoWebLink);
    lmAboutDialog->SetImage(AboutPicture());
    lmAboutDialog->SetText({tr("软件: 墨印工坊"), tr("版本: %1").arg(QStringLiteral(MOYIN_VERSION)),
                            QString(), tr("为图片添加文字与图像水印,"),
                            tr("可单张处理, 也可批量处理整个文件夹.")});
    lmAboutDialog->SetColor(QColor(0xFF, 0xFB, 0xF0));
    lmAboutDialog->SetLinkTitle(tr("访问主页"));
    lmAboutDialog->SetLinkWeb(QString::fromUtf8(MakerWebPage));
    lmAboutDialog->SetLinkFontColor(ColorFromBGR(16749092));
    lmAboutDialog->SetLinkEnterFontColor(ColorFromBGR(9181951));
    lmAboutDialog->SetWidth(258);
    lmAboutDialog->SetHeight(0);
    lmAboutDialog->SetTextFont(DefaultMainFont());
    lmAboutDialog->SetWavePlay(false);
    lmAboutDialog->SetGifImage(false);
    lmAboutDialog->SetIcon(MoyinIcon(QStringLiteral("about")));
    lmAboutDialog->SetOnShow([this](QObject*) { lmAboutDialogShow(); });
    lmAboutDialog->SetOnHide([this](QObject*) { lmAboutDialogHide(); });
}

// ---- layout ----

QToolButton* TMainForm::AddToolButton(const QString& name, const QString& icon, const QString& hint,
                                      void (TMainForm::*handler)()) {
    // The index is the number of tool buttons already on the panel, so the order of the
    // AddToolButton calls in CreateControls sets the left-to-right order.
    const int index = ToolsPanel->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly).size();
    auto* b = new TToolButton(ToolsPanel);
    b->setObjectName(name);
    b->setGeometry(4 + index * (ToolButtonSize + 2), (ToolsPanelHeight - ToolButtonSize) / 2, ToolButtonSize,
                   ToolButtonSize);
    b->setIconSize(QSize(32, 32));
    b->setIcon(MoyinIcon(icon));
    b->setAutoRaise(true);
    // Tab moves focus here but a click does not, so the focus frame appears only for keyboard
    // navigation.
    b->setFocusPolicy(Qt::TabFocus);
    // The hint's "||0" names the balloon's picture; only the text before it is shown.
    b->setToolTip(hint.section(QStringLiteral("||"), 0, 0));
    // The member-function pointer is captured by value and called on this window at click time.
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
}

void TMainForm::CreateControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolsPanel = new TToolsPanel(central);
    ToolsPanel->setObjectName(QStringLiteral("ToolsPanel"));
    ToolsPanel->setFixedHeight(ToolsPanelHeight);
    // Fixed height at the top; the group box below gets stretch 1 and so takes all the remaining
    // height.
    layout->addWidget(ToolsPanel);

    Btn_OpenImage =
        AddToolButton(QStringLiteral("Btn_OpenImage"), QStringLiteral("open"),
                      tr("打开一张图像作为底图.") + QStringLiteral("||0"), &TMainForm::Btn_OpenImageClick);
    Btn_NewBitmap =
        AddToolButton(QStringLiteral("Btn_NewBitmap"), QStringLiteral("new"),
                      tr("建立一个底图图像.") + QStringLiteral("||0"), &TMainForm::Btn_NewBitmapClick);
    Btn_Capture =
        AddToolButton(QStringLiteral("Btn_Capture"), QStringLiteral("capture"),
                      tr("抓取一个底图图像.") + QStringLiteral("||0"), &TMainForm::Btn_CaptureClick);
    Btn_Text = AddToolButton(QStringLiteral("Btn_Text"), QStringLiteral("text"),
                             tr("添加一个文字标签.") + QStringLiteral("||0"), &TMainForm::Btn_TextClick);
    Btn_Image = AddToolButton(QStringLiteral("Btn_Image"), QStringLiteral("image"),
                              tr("添加一个图像标签.") + QStringLiteral("||0"), &TMainForm::Btn_ImageClick);
    Btn_DrawImage =
        AddToolButton(QStringLiteral("Btn_DrawImage"), QStringLiteral("save"),
                      tr("绘制保存图像.") + QStringLiteral("||0"), &TMainForm::Btn_DrawImageClick);
    Btn_BatchDrawImage =
        AddToolButton(QStringLiteral("Btn_BatchDrawImage"), QStringLiteral("batch"),
                      tr("批量绘制处理图像.") + QStringLiteral("||0"), &TMainForm::Btn_BatchDrawImageClick);
    Btn_About = AddToolButton(QStringLiteral("Btn_About"), QStringLiteral("about"),
                              tr("关于本软件.") + QStringLiteral("||0"), &TMainForm::Btn_AboutClick);

    auto* link = new TlmLabelLink(ToolsPanel);
    link->setObjectName(QStringLiteral("Lnk_Oru"));
    link->SetCaption(tr("主页"));
    link->SetLinkType(TyURL);
    link->SetLink(QString::fromUtf8(MakerWebPage));
    link->SetFontSize(8);
    link->SetFontColor(ColorFromBGR(16744448));
    link->SetEnterFontColor(ColorFromBGR(7605236));
    link->SetTransparent(true);
    link->SetAlignment(Qt::AlignRight);
    link->setGeometry(792 - 45 - 30, 4, 45, 13);
    Lnk_Oru = link;

    MainGroupBox = new TBannerGroupBox(tr("图像"), QColor(0x85, 0x85, 0x85), central);
    MainGroupBox->setObjectName(QStringLiteral("MainGroupBox"));
    auto* groupLayout = new QVBoxLayout(MainGroupBox);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    layout->addWidget(MainGroupBox, 1);

    ScrollBox = new TScrollBox(MainGroupBox);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    {
        // Only the viewport is coloured, so the gray shows around the workspace panel wherever it
        // does not cover the view.
        QPalette pal = ScrollBox->viewport()->palette();
        pal.setColor(QPalette::Window, QColor(0x4A, 0x4A, 0x4A));
        ScrollBox->viewport()->setPalette(pal);
        ScrollBox->viewport()->setAutoFillBackground(true);
    }
    groupLayout->addWidget(ScrollBox);

    // Panel is the movable sheet inside the scroll box, and PanelBase, at 1,1 within it, paints
    // the picture; both send presses, moves and releases to the same handlers, so a drag that
    // starts on the border or on the picture pans the whole sheet.
    Panel = new TEventPanel(ScrollBox->Client());
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->OnPaint = [](QPainter& p, const QRect& r) { p.fillRect(r, QColor(0x2C, 0x2C, 0x2C)); };
    Panel->setGeometry(1, 1, 2, 2);
    Panel->OnMouseDown = [this](QWidget* s, QMouseEvent* e) { PanelMouseDown(s, e); };
    Panel->OnMouseMove = [this](QWidget* s, QMouseEvent* e) { PanelMouseMove(s, e); };
    Panel->OnMouseUp = [this](QWidget* s, QMouseEvent* e) { PanelMouseUp(s, e); };

    PanelBase = new TEventPanel(Panel);
    PanelBase->setObjectName(QStringLiteral("PanelBase"));
    PanelBase->setGeometry(1, 1, 0, 0);
    // The picture and its checkerboard cover the whole panel, so nothing below needs painting.
    PanelBase->setAttribute(Qt::WA_OpaquePaintEvent);
    PanelBase->OnPaint = [this](QPainter& p, const QRect& r) { RzPanel1Paint(p, r); };
    PanelBase->OnMouseDown = [this](QWidget* s, QMouseEvent* e) { PanelMouseDown(s, e); };
    PanelBase->OnMouseMove = [this](QWidget* s, QMouseEvent* e) { PanelMouseMove(s, e); };
    PanelBase->OnMouseUp = [this](QWidget* s, QMouseEvent* e) { PanelMouseUp(s, e); };
    PanelBase->OnMouseEnter = [this](QWidget* s) { PanelMouseEnter(s); };
    PanelBase->OnMouseLeave = [this](QWidget* s) { PanelMouseLeave(s); };

    // Eight items: even indexes are captions and odd indexes the values that follow them, so 1
    // holds the height, 3 the width, 5 the entered label's position and 7 the file name.
    PathBar = new TPathBar(8, central);
    PathBar->setObjectName(QStringLiteral("PathBar"));
    //: Path bar caption before the picture's height
    PathBar->SetItem(0, tr("长"));
    //: Path bar caption before the picture's width
    PathBar->SetItem(2, tr("宽"));
    PathBar->SetItem(4, tr("标签"));
    PathBar->SetItem(6, tr("文件"));
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addWidget(PathBar, 1);
    ZoomBar = new TZoomBar(central);
    ZoomBar->setObjectName(QStringLiteral("ZoomBar"));
    // Matches the path bar's height so the bottom row stays level.
    ZoomBar->setFixedHeight(PathBar->sizeHint().height());
    bottom->addWidget(ZoomBar);
    layout->addLayout(bottom);
    connect(ZoomBar->Btn_ZoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(ZoomBar->Btn_ZoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connect(ZoomBar->Btn_ZoomFit, &QToolButton::clicked, this, [this] { ZoomFit(); });
    connect(ZoomBar->Btn_ZoomActual, &QToolButton::clicked, this, [this] { ZoomActual(); });

    // Ctrl+wheel zooms wherever the pointer is on the workspace; the plain wheel scrolls as before.
    ScrollBox->viewport()->installEventFilter(this);
    ScrollBox->viewport()->setAcceptDrops(true);
    ScrollBox->OnViewportResize = [this] {
        // Refits only in fit mode, only with a picture, and only when the fit zoom really differs,
        // so rounding noise in the computed zoom does not set off another fit.
        if (FFitMode && !FPictureSize.isEmpty() && std::abs(FitZoom() - FZoom) > 1e-9)
            ZoomFit();
    };

    setCentralWidget(central);
}

void TMainForm::CreateMenus() {
    // Each action gets an object name so it can be looked up by name later.
    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    PM_PanelBase = new QMenu(this);
    PM_PanelBase->setObjectName(QStringLiteral("PM_PanelBase"));
    LoadImage1 = item(PM_PanelBase, "LoadImage1", tr("加载新底图"));
    ChangeSize1 = item(PM_PanelBase, "ChangeSize1", tr("更改底图大小"));
    ChangeAlpha1 = item(PM_PanelBase, "ChangeAlpha1", tr("更改底图透明度"));
    ImageGray1 = item(PM_PanelBase, "ImageGray1", tr("底图灰度"));
    ImageGray1->setCheckable(true);
    PM_PanelBase->addSeparator();
    Flatten1 = item(PM_PanelBase, "Flatten1", tr("应用到底图"));
    SaveImage1 = item(PM_PanelBase, "SaveImage1", tr("另存为底图"));
    // How a composite saved as JPEG is written: kept with the other remembered settings.
    JpegOptions1 = PM_PanelBase->addMenu(tr("JPEG 保存选项"));
    JpegOptions1->setObjectName(QStringLiteral("JpegOptions1"));
    JpegLossless1 = item(JpegOptions1, "JpegLossless1", tr("JPEG 原图无损保留标签以外的部分"));
    JpegLossless1->setCheckable(true);
    JpegQuality1 = item(JpegOptions1, "JpegQuality1", QString());
    connect(JpegOptions1, &QMenu::aboutToShow, this, [this] { ShowJpegOptions(); });
    // A stored setting rather than a workspace change, so it is written directly and adds no undo
    // step.
    connect(JpegLossless1, &QAction::triggered, this, [](bool checked) { SetSaveLosslessJpeg(checked); });
    connect(JpegQuality1, &QAction::triggered, this, [this] { JpegQuality1Click(); });
    ShowJpegOptions();
    PM_PanelBase->addSeparator();
    CLearTextTag1 = item(PM_PanelBase, "CLearTextTag1", tr("撤销全部文字标签"));
    ClearImageTag1 = item(PM_PanelBase, "ClearImageTag1", tr("撤销全部图像标签"));
    CLearAll1 = item(PM_PanelBase, "CLearAll1", tr("撤销全部"));
    connect(LoadImage1, &QAction::triggered, this, [this] { Btn_OpenImageClick(); });
    connect(ChangeSize1, &QAction::triggered, this, [this] { ChangeSize1Click(); });
    connect(ChangeAlpha1, &QAction::triggered, this, [this] { ChangeAlpha1Click(); });
    connect(ImageGray1, &QAction::triggered, this, [this](bool checked) {
        // The check mark is the command's own state; undo the automatic toggle first.
        ImageGray1->setChecked(!checked);
        ImageGray1Click();
    });
    connect(Flatten1, &QAction::triggered, this, [this] { Flatten1Click(); });
    connect(SaveImage1, &QAction::triggered, this, [this] { Btn_DrawImageClick(); });
    connect(CLearTextTag1, &QAction::triggered, this, [this] { CLearTextTag1Click(); });
    connect(ClearImageTag1, &QAction::triggered, this, [this] { ClearImageTag1Click(); });
    connect(CLearAll1, &QAction::triggered, this, [this] { CLearAll1Click(); });
    // Shown on a right-click over the picture.
    PanelBase->SetPopupMenu(PM_PanelBase);

    PM_LabelObject = new QMenu(this);
    PM_LabelObject->setObjectName(QStringLiteral("PM_LabelObject"));
    // The action's data is the tag that LabelObjecMenuEvent switches on: 0 delete, 1 colour, 2
    // text, 3 editor, and 100..104 the font styles.
    auto tagged = [this, item](QMenu* menu, const char* name, const QString& caption, int tag) {
        QAction* a = item(menu, name, caption);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { LabelObjecMenuEvent(a); });
        return a;
    };
    Delete1 = tagged(PM_LabelObject, "Delete1", tr("删除"), 0);
    // Left empty here; BuildSizeMenu fills it on the first show.
    Size1 = PM_LabelObject->addMenu(tr("大小"));
    Size1->setObjectName(QStringLiteral("Size1"));
    Color1 = tagged(PM_LabelObject, "Color1", tr("颜色"), 1);
    FontStyle1 = PM_LabelObject->addMenu(tr("字体样式"));
    FontStyle1->setObjectName(QStringLiteral("FontStyle1"));
    FsNone1 = tagged(FontStyle1, "FsNone1", tr("无"), 100);
    FsBold1 = tagged(FontStyle1, "FsBold1", tr("粗体"), 101);
    fsItalic1 = tagged(FontStyle1, "fsItalic1", tr("斜体"), 102);
    fsUnderline1 = tagged(FontStyle1, "fsUnderline1", tr("下划线"), 103);
    fsStrikeOut1 = tagged(FontStyle1, "fsStrikeOut1", tr("删去线"), 104);
    ChangeText1 = tagged(PM_LabelObject, "ChangeText1", tr("更改文本"), 2);
    Editor1 = tagged(PM_LabelObject, "Editor1", tr("编辑器"), 3);
    // Checkable so ShowLabelMenuState can mark the label's current style.
    for (QAction* a : {FsNone1, FsBold1, fsItalic1, fsUnderline1, fsStrikeOut1})
        a->setCheckable(true);
    // The menus show the label's current style and size checked.
    connect(PM_LabelObject, &QMenu::aboutToShow, this, [this] { ShowLabelMenuState(); });

    PM_ImageObject = new QMenu(this);
    PM_ImageObject->setObjectName(QStringLiteral("PM_ImageObject"));
    Delete2 = item(PM_ImageObject, "Delete2", tr("删除"));
    Delete2->setData(0);
    // Tag 0 is the only one ImageObjecMenuEvent acts on.
    connect(Delete2, &QAction::triggered, this, [this] { ImageObjecMenuEvent(Delete2); });
    ImageSize2 = PM_ImageObject->addMenu(tr("大小"));
    ImageSize2->setObjectName(QStringLiteral("ImageSize2"));
    BuildImageSizeMenu();
    CreatePlacementMenus();
}

void TMainForm::BuildSizeMenu() {
    // Each size string's integer value is stored as the action's data; a string that is not a
    // number stores 0.
    for (const QString& size : FontSizes()) {
        QAction* a = Size1->addAction(size);
        a->setData(size.toInt());
        connect(a, &QAction::triggered, this, [this, a] { SizeMenuClick(a); });
    }
}

// ---- workspace ----

void TMainForm::RepaintWorkspace() {
    // repaint draws at once instead of queuing an update, so the new picture is on screen before
    // the caller goes on.
    PanelBase->repaint();
}

// Each raise moves a widget to the top, so raising image labels first and text labels after leaves
// the last text label on top, matching the composite that is saved.
void TMainForm::RestackLabels() {
    // The compositor draws every image label below every text label, each kind in list order.
    for (TImageFrame* f : ImageFrames.Live())
        f->raise();
    for (TLabelFrame* f : LabelFrames.Live())
        f->raise();
}

void TMainForm::PanelMouseEnter(QWidget* sender) {
    sender->setCursor(Qt::SizeAllCursor);
}

void TMainForm::PanelMouseLeave(QWidget* sender) {
    sender->unsetCursor();
}

void TMainForm::PanelMouseDown(QWidget*, QMouseEvent* e) {
    // The point is in the coordinates of the pressed widget, which moves along with Panel.
    FMouseMoveing = true;
    FMouseOldPoint = e->position().toPoint();
}

void TMainForm::PanelMouseMove(QWidget*, QMouseEvent* e) {
    if (!FMouseMoveing)
        return;
    // A release that went to a popup menu must not leave the workspace glued to the pointer.
    if (e->buttons() == Qt::NoButton) {
        FMouseMoveing = false;
        return;
    }
    const QPoint p = e->position().toPoint();
    // FMouseOldPoint is not updated because the pressed widget moves with Panel: press at (10,10),
    // move to (15,12), and Panel shifts by (5,2), after which the pointer is again at (10,10) in
    // that widget.
    Panel->move(Panel->x() + p.x() - FMouseOldPoint.x(), Panel->y() + p.y() - FMouseOldPoint.y());
}

void TMainForm::PanelMouseUp(QWidget*, QMouseEvent*) {
    FMouseMoveing = false;
}

// ---- host services ----

void TMainForm::PlaySound(int index) {
    // Sound effects are available only once the pack and the player have both loaded.
    if (!FSoundLoaded)
        return;
    // The index is narrowed to 8 bits, so values outside 0..255 wrap.
    FSoundDat->PlaySound(static_cast<std::uint8_t>(index));
}

void TMainForm::SetPathItem(int index, const QString& text) {
    PathBar->SetItem(index, text);
    // The picture's size and file name are what the captions' variables stand for.
    if (index == 1 || index == 3 || index == 7)
        UpdateLabelFacts();
}

// Width and height are 0 when there is no picture; with a file name, FileFacts supplies the other
// facts, otherwise only the size is set.
TPictureFacts TMainForm::WorkspaceFacts() const {
    const int w = FBaseImage ? int(FBaseImage->GetImageWidth()) : 0;
    const int h = FBaseImage ? int(FBaseImage->GetImageHeight()) : 0;
    const QString file = PathItem(7);
    if (file.isEmpty()) {
        TPictureFacts facts;
        facts.Width = w;
        facts.Height = h;
        return facts;
    }
    return FileFacts(file, w, h);
}

void TMainForm::UpdateLabelFacts() {
    // Text labels receive all the facts, while image labels need only the picture size.
    const TPictureFacts facts = WorkspaceFacts();
    for (TLabelFrame* f : LabelFrames.Live())
        f->SetFacts(facts);
    for (TImageFrame* f : ImageFrames.Live())
        f->SetPicture(QSize(facts.Width, facts.Height));
}

QString TMainForm::PathItem(int index) const {
    return PathBar->Item(index);
}

void TMainForm::SetImageGrayState(bool enabled, bool checked) {
    ImageGray1->setEnabled(enabled);
    ImageGray1->setChecked(checked);
}

void TMainForm::UpdateFramesPanelRect(const TPanelRect& rect, bool AFlag) {
    moyin::UpdateFramesPanelRect(LabelFrames, ImageFrames, rect, AFlag);
}

void TMainForm::UpdateLabelBounds() {
    UpdateFramesPanelRect(WorkspaceRect(), false);
    UpdateFramesPanelRect(WorkspaceRect(), true);
}

TPanelRect TMainForm::WorkspaceRect() const {
    // Labels know the workspace in picture pixels, whatever the zoom.
    TPanelRect r = GetPanelRect(PanelBase);
    r.Width = FPictureSize.width();
    r.Height = FPictureSize.height();
    return r;
}

void TMainForm::ConnectLabel(TImageFrame* frame) {
    // A label that already has an id keeps it; new ids come from FNextLabelId in rising order.
    if (frame->LabelId == 0)
        frame->LabelId = FNextLabelId++;
    frame->SetZoom(FZoom);
    frame->SetOnImageEnter([this](QWidget* s) { ImageEnter(s); });
    frame->SetOnMouseMove([this](int l, int t, int x, int y) { MouseMove(l, t, x, y); });
    frame->SetOnDragEnd([this](QWidget* s, QPoint start) {
        // The state before the drag is the current state with its top-left moved back to the
        // drag's start, so undoing the step returns the label to where the drag began.
        TLabelState before = LabelState(s);
        before.Rect.moveTopLeft(start);
        FUndoStack->push(new TLabelPropertiesCommand(*this, before, LabelState(s), tr("移动标签")));
    });
    frame->SetPopupMenu(PM_ImageObject);
    const TPictureFacts facts = WorkspaceFacts();
    frame->SetPicture(QSize(facts.Width, facts.Height));
}

void TMainForm::ConnectLabel(TLabelFrame* label) {
    if (label->LabelId == 0)
        label->LabelId = FNextLabelId++;
    label->SetZoom(FZoom);
    label->SetOnLabelEnter([this](QWidget* s) { LabelEnter(s); });
    label->SetOnMouseMove([this](int l, int t, int x, int y) { MouseMove(l, t, x, y); });
    label->SetOnDragEnd([this](QWidget* s, QPoint start) {
        TLabelState before = LabelState(s);
        before.Rect.moveTopLeft(start);
        FUndoStack->push(new TLabelPropertiesCommand(*this, before, LabelState(s), tr("移动标签")));
    });
    label->SetPopupMenu(PM_LabelObject);
    label->SetFacts(WorkspaceFacts());
}

TImageFrame* TMainForm::PlaceImageLabel(const QByteArray& png, const TImageNode& node) {
    // When CreateImageFrame gives no frame, nothing is listed and no undo step is pushed, and the
    // caller gets null.
    TImageFrame* frame = CreateImageFrame(PanelBase, WorkspaceRect(), png);
    if (!frame)
        return nullptr;
    frame->Node = node;
    // The label keeps a shortened form of the node's text.
    frame->Node.Text = ShortName(node.Text);
    ConnectLabel(frame);
    ImageFrames.Add(frame);
    RestackLabels();
    FUndoStack->push(new TLabelPresenceCommand(*this, LabelState(frame), true, tr("添加图像标签")));
    return frame;
}

TLabelFrame* TMainForm::PlaceTextLabel(const QString& text, const QFont& font, const QColor& color,
                                       const TLabelLook& look) {
    TLabelFrame* label = CreateLabelFrame(PanelBase, WorkspaceRect(), text);
    label->AssignFont(font, color);
    ConnectLabel(label);
    // The look is applied only when it differs from a default-constructed look.
    if (look != TLabelLook())
        label->SetLook(look);
    LabelFrames.Add(label);
    RestackLabels();
    FUndoStack->push(new TLabelPresenceCommand(*this, LabelState(label), true, tr("添加文字标签")));
    return label;
}

DrawScene TMainForm::CurrentScene() const {
    DrawScene scene;
    for (const TLabelFrame* f : LabelFrames.Live())
        scene.TextLabels.push_back(f->Snapshot());
    for (const TImageFrame* f : ImageFrames.Live())
        scene.ImageLabels.push_back(f->Snapshot());
    // Image labels are read from the library by id when drawn; with the library closed every read
    // fails.
    scene.ReadImage = [](int id, QByteArray& out) {
        return ImageLibraryOpened() && ReadLibraryImage(id, out);
    };
    return scene;
}

bool TMainForm::RunOpenDialog(const QString& filter, QString& fileName) {
    // The dialog starts on its first filter; the folder is remembered only when a file was chosen.
    int index = 1;
    if (!RunOpenFileDialog(this, tr("打开"), filter, fileName, index, RememberedFolder(OpenFolderKey)))
        return false;
    RememberFolder(OpenFolderKey, fileName);
    return true;
}

bool TMainForm::RunSaveDialog(const QString& filter, const QString& defaultExt, QString& fileName,
                              int& filterIndex) {
    // The filter is stored even if the dialog is cancelled; the name and index are stored only on
    // success.
    FSaveFilter = filter;
    QString folder = RememberedFolder(SaveFolderKey);
    // With no remembered save folder, the dialog starts where the last file was opened.
    if (folder.isEmpty())
        folder = RememberedFolder(OpenFolderKey);
    if (!RunSaveFileDialog(this, tr("另存为"), filter, fileName, filterIndex, defaultExt, folder))
        return false;
    RememberFolder(SaveFolderKey, fileName);
    FSaveFileName = fileName;
    FSaveFilterIndex = filterIndex;
    return true;
}

bool TMainForm::RunLastSaveDialog(QString& fileName) {
    QString name = FSaveFileName;
    int index = FSaveFilterIndex;
    // Reopens with the last name, index and filter, falling back to SaveImageFilter, through
    // RunSaveDialog so the same stored values update.
    const QString filter = FSaveFilter.isEmpty() ? QString::fromUtf8(SaveImageFilter) : FSaveFilter;
    if (!RunSaveDialog(filter, QString(), name, index))
        return false;
    fileName = name;
    return true;
}

bool TMainForm::RunColorDialog(QColor& color) {
    return moyin::RunColorDialog(this, color);
}

// ---- label callbacks ----

void TMainForm::LabelEnter(QWidget* Sender) {
    // The menus act on FObjectAddress; the position item is cleared until the label reports a
    // move.
    FObjectAddress = Sender;
    SetPathItem(5, QString());
}

void TMainForm::ImageEnter(QWidget* Sender) {
    FObjectAddress = Sender;
    SetPathItem(5, QString());
}

void TMainForm::MouseMove(int Left, int Top, int, int) {
    // Nothing is shown until a label has been entered.
    if (!FObjectAddress)
        return;
    // A label drawn by the workspace moves with the widget that is dragged.
    if (const auto* t = qobject_cast<TLabelFrame*>(FObjectAddress.data()); t && t->Hollow())
        PanelBase->update();
    if (const auto* f = qobject_cast<TImageFrame*>(FObjectAddress.data()); f && f->Hollow())
        PanelBase->update();
    // Anything that is not a text label is shown as an image.
    const QString prefix = qobject_cast<TLabelFrame*>(FObjectAddress.data()) ? tr("文字: ") : tr("图像: ");
    SetPathItem(5, prefix + QStringLiteral(" X=") + QString::number(Left) + QStringLiteral(" Y=") +
                       QString::number(Top));
}

TLabelFrame* TMainForm::EnteredTextLabel() const {
    // Null when the last entered object is an image label or no object is held.
    return qobject_cast<TLabelFrame*>(FObjectAddress.data());
}

// ---- dialog commands ----

void TMainForm::Btn_OpenImageClick() {
    // The dialog runs inside RecordWorkspaceChange, so whatever it changes becomes a single undo
    // step.
    PlaySound(1);
    if (FDialogs.OpenImageForm)
        RecordWorkspaceChange(tr("打开底图"), [this] { FDialogs.OpenImageForm->Execute(); });
}

// Drives the open dialog without showing it: fills in the name, selects automatic sizing and runs
// its OK handler; returns false when there is no dialog or the OK handler fails.
bool TMainForm::OpenBaseImageFile(const QString& FileName) {
    TOpenImageForm* form = FDialogs.OpenImageForm;
    if (!form)
        return false;
    form->Edit_Image->setText(FileName);
    form->rb_AutoSize->setChecked(true);
    if (form->Btn_OKClick())
        return true;
    form->Edit_Image->clear(); // the dialog opens empty next time, as after a cancel
    return false;
}

void TMainForm::Btn_NewBitmapClick() {
    PlaySound(1);
    if (FDialogs.NewBaseBitmapForm)
        RecordWorkspaceChange(tr("建立底图"), [this] {
            // A blank picture comes from no file.
            if (FDialogs.NewBaseBitmapForm->Execute())
                SetPathItem(7, QString());
        });
}

void TMainForm::BeginCaptureStep() {
    // Consumed by the queued step in showEvent once the capture shows the window again.
    FBeforeCapture = std::make_unique<TWorkspaceState>(WorkspaceState());
}

void TMainForm::Btn_CaptureClick() {
    PlaySound(1);
    // The snapshot comes before the window hides, so it holds the picture from before the capture.
    BeginCaptureStep();
    hide();
    // The library's handlers show this window again.
    StartCapture();
}

void TMainForm::Btn_TextClick() {
    PlaySound(1);
    if (FDialogs.AddTextForm)
        FDialogs.AddTextForm->ShowAddTextForm();
}

void TMainForm::Btn_ImageClick() {
    PlaySound(1);
    if (FDialogs.AddImageForm)
        FDialogs.AddImageForm->Execute();
}

void TMainForm::Btn_BatchDrawImageClick() {
    PlaySound(1);
    if (FDialogs.BatchDrawImageForm)
        FDialogs.BatchDrawImageForm->Execute();
}

void TMainForm::Btn_AboutClick() {
    // No sound here; the dialog's OnShow handler plays it.
    lmAboutDialog->Show();
}

void TMainForm::lmAboutDialogShow() {
    PlaySound(0);
}

void TMainForm::lmAboutDialogHide() {
    if (FSoundLoaded)
        FSoundDat->StopSound();
}

void TMainForm::ChangeSize1Click() {
    if (FDialogs.PanelBaseEditorForm)
        RecordWorkspaceChange(tr("更改底图大小"), [this] { FDialogs.PanelBaseEditorForm->ShowChangeSize(); });
}

void TMainForm::ShowJpegOptions() {
    JpegLossless1->setChecked(SaveLosslessJpeg());
    const int quality = SaveJpegQuality();
    // A quality of 0 or below means none is stored, and the encoder default is shown.
    JpegQuality1->setText(tr("JPEG 质量: %1...").arg(quality > 0 ? quality : DefaultJpegQuality));
}

void TMainForm::JpegQuality1Click() {
    const int quality = SaveJpegQuality();
    QString s = QString::number(quality > 0 ? quality : DefaultJpegQuality);
    lmMessageBox->SetBoxText(tr("输入 JPEG 质量 (1-100): "));
    lmMessageBox->SetBoxCaption(tr("请输入.."));
    if (!lmMessageBox->InputBox(s))
        return;
    bool ok = false;
    // Input is trimmed before parsing: " 85 " stores 85, while "0", "101" or "abc" show an error
    // and leave the setting as it was.
    const int value = s.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 100) {
        lmMessageBox->ErrorDlg(tr("JPEG 质量设置错误."));
        return;
    }
    SetSaveJpegQuality(value);
    ShowJpegOptions();
}

void TMainForm::ChangeAlpha1Click() {
    // Only a loaded picture can have its transparency changed.
    if (FBaseImage->GetImageSize() <= 0)
        return;
    if (FDialogs.PanelBaseEditorForm)
        RecordWorkspaceChange(tr("更改底图透明度"),
                              [this] { FDialogs.PanelBaseEditorForm->ShowChangeAlpha(); });
}

// ---- base image commands ----

void TMainForm::Btn_DrawImageClick() {
    // An empty picture is reported rather than opening a dialog.
    if (FBaseImage->GetImageSize() == 0) {
        lmMessageBox->ErrorDlg(tr("无可保存图像."));
        return;
    }
    const QString filter = QString::fromUtf8(SaveImageFilter);
    QString fileName;
    // The name is cleared but the filter index is kept, so a cancelled dialog leaves
    // RunLastSaveDialog no earlier name.
    FSaveFileName.clear();
    int filterIndex = FSaveFilterIndex;
    PlaySound(1);
    if (!RunSaveDialog(filter, QString::fromLatin1(ExtOfChosenType), fileName, filterIndex))
        return;
    // The dialog offers three types; anything else falls back to the first.
    const std::uint8_t ext = filterIndex >= 1 && filterIndex <= 3 ? std::uint8_t(filterIndex - 1) : 0;
    // The dialog asked about the name it returned; a type whose extension replaces the typed one
    // writes another file, which may be the base image's own source.
    const QString target = ChangeImageExt(fileName, ext);
    // The question is asked only when the type changed the name and the new name already exists.
    if (target != fileName && QFileInfo::exists(target) &&
        !lmMessageBox->QuestionDlg(tr("%1 已存在.\r\n确定替换?").arg(QDir::toNativeSeparators(target))))
        return;
    try {
        SaveDrawnPicture(FBaseImage->GetBaseBitmap(), fileName, CurrentScene(), ext, WorkspaceFacts());
    } catch (const ImageError& e) {
        lmMessageBox->ErrorDlg(QString::fromUtf8(e.what()));
        return;
    }
    // A short word that the file is there, without a box to dismiss.
    ZoomBar->ShowMessage(tr("已保存: %1").arg(QFileInfo(target).fileName()));
}

void TMainForm::Flatten1Click() {
    RecordWorkspaceChange(tr("应用到底图"), [this] { Flatten(); });
}

// Draws the composite as type 0 into a memory buffer, loads those bytes as the new base picture
// and then drops every label, since they are now part of the picture.
void TMainForm::Flatten() {
    if (FBaseImage->GetImageSize() == 0) {
        lmMessageBox->ErrorDlg(tr("未加载底图."));
        return;
    }
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    try {
        auto draw = NewDrawImage(FBaseImage->GetBaseBitmap(), QString(), CurrentScene(), WorkspaceFacts());
        draw->Draw(0, stream);
    } catch (const ImageError& e) {
        // Nothing is merged, so the labels stay where they are.
        lmMessageBox->ErrorDlg(QString::fromUtf8(e.what()));
        return;
    }
    FBaseImage->UpdateImage(stream.data());
    LabelFrames.Clear();
    ImageFrames.Clear();
    // The same picture with its labels merged: the view stays where the user had it.
    RepaintWorkspace();
}

void TMainForm::ToggleGray() {
    // The gray state is set to the opposite of the check mark, and the mark then shows what the
    // picture actually reports.
    FBaseImage->SetGray(!ImageGray1->isChecked());
    ImageGray1->setChecked(FBaseImage->GetGray());
    RepaintWorkspace();
}

void TMainForm::ImageGray1Click() {
    if (FBaseImage->GetImageSize() == 0)
        return;
    RecordWorkspaceChange(tr("底图灰度"), [this] { GrayCommand(); });
}

// After going gray, the user chooses between keeping it in the stored picture and switching back,
// which toggles gray off again.
void TMainForm::GrayCommand() {
    ToggleGray();
    if (!ImageGray1->isChecked())
        return;
    if (lmMessageBox->QuestionDlg(tr("已灰度,是否保存结果?"))) {
        FBaseImage->Save();
        // The stored picture is gray now; painting it through the gray matrix again would make the
        // workspace differ from the saved file once labels are merged or a new picture comes.
        FBaseImage->SetGray(false);
        // Once the gray picture is saved, the command is disabled.
        ImageGray1->setEnabled(false);
        RepaintWorkspace();
    } else {
        ToggleGray();
    }
}

void TMainForm::CLearTextTag1Click() {
    // Clearing inside RecordWorkspaceChange lets one undo bring every text label back.
    RecordWorkspaceChange(tr("撤销全部文字标签"), [this] { LabelFrames.Clear(); });
}

void TMainForm::ClearImageTag1Click() {
    RecordWorkspaceChange(tr("撤销全部图像标签"), [this] { ImageFrames.Clear(); });
}

void TMainForm::CLearAll1Click() {
    RecordWorkspaceChange(tr("撤销全部"), [this] {
        FBaseImage->Clear();
        // The size is emptied before LayoutWorkspace so the workspace lays out with no picture.
        FPictureSize = QSize();
        LayoutWorkspace();
        LabelFrames.Clear();
        ImageFrames.Clear();
        SetPathItem(7, QString());
    });
}

// ---- label menus ----

void TMainForm::LabelObjecMenuEvent(QAction* Sender) {
    // A guarded pointer, because the dialogs below run their own event loops during which the
    // label can be deleted; it is checked again after each one.
    QPointer<TLabelFrame> label = EnteredTextLabel();
    if (!label || !Sender)
        return;
    const int tag = Sender->data().toInt();
    switch (tag) {
    case 0:
        DeleteLabel(label);
        break;
    case 1: {
        // The dialog starts at the label's own colour.
        QColor c = label->FontColor();
        if (RunColorDialog(c) && c.isValid()) {
            if (label)
                RecordLabelChange(label, tr("更改颜色"), [&] { label->SetFontColor(c); });
        }
        break;
    }
    case 2: {
        lmMessageBox->SetBoxText(tr("输入新的文本: "));
        lmMessageBox->SetBoxCaption(tr("请输入.."));
        QString s;
        if (lmMessageBox->InputBox(s) && label)
            RecordLabelChange(label, tr("更改文本"), [&] { label->SetCaption(s); });
        break;
    }
    case 3:
        if (FDialogs.AddTextForm)
            RecordLabelChange(label, tr("编辑文字标签"),
                              [&] { FDialogs.AddTextForm->ShowEditTextForm(label); });
        break;
    case 100:
    case 101:
    case 102:
    case 103:
    case 104: {
        // Each style tag sets one flag and clears the rest, and 100 clears them all: 102 gives
        // italic only.
        QFont f = label->font();
        f.setBold(tag == 101);
        f.setItalic(tag == 102);
        f.setUnderline(tag == 103);
        f.setStrikeOut(tag == 104);
        RecordLabelChange(label, tr("更改字体样式"), [&] { label->setFont(f); });
        break;
    }
    default:
        break;
    }
}

void TMainForm::SizeMenuClick(QAction* Sender) {
    TLabelFrame* label = EnteredTextLabel();
    if (!label || !Sender)
        return;
    QFont f = label->font();
    // The new point size is the one the action stores as its data.
    f.setPointSize(Sender->data().toInt());
    RecordLabelChange(label, tr("更改字体大小"), [&] { label->setFont(f); });
}

void TMainForm::ImageObjecMenuEvent(QAction* Sender) {
    // Only tag 0 acts, deleting whichever object was last entered.
    if (!FObjectAddress || !Sender || Sender->data().toInt() != 0)
        return;
    DeleteLabel(FObjectAddress.data());
}

void TMainForm::ShowLabelMenuState() {
    const TLabelFrame* label = EnteredTextLabel();
    // With no entered text label, every style and size item is left unchecked.
    const QFont f = label ? label->font() : QFont();
    FsBold1->setChecked(label && f.bold());
    fsItalic1->setChecked(label && f.italic());
    fsUnderline1->setChecked(label && f.underline());
    fsStrikeOut1->setChecked(label && f.strikeOut());
    FsNone1->setChecked(label && !f.bold() && !f.italic() && !f.underline() && !f.strikeOut());
    const int size = label ? f.pointSize() : 0;
    for (QAction* a : Size1->actions()) {
        // Made checkable here because the size actions are created later, on the first show.
        a->setCheckable(true);
        a->setChecked(label && a->data().toInt() == size);
    }
}

void TMainForm::BuildImageSizeMenu() {
    // The library's square sizes, the picture's own size, and a free width that keeps proportions.
    // Each changes this label only; the picture in the library stays as it is.
    for (int n : {10, 12, 16, 24, 32, 48, 56, 72, 88, 128, 256, 512}) {
        QAction* a = ImageSize2->addAction(QStringLiteral("%1x%1").arg(n));
        a->setData(n);
        // The frame is looked up when the item is triggered, so the label entered last is resized.
        connect(a, &QAction::triggered, this,
                [this, n] { ResizeImageLabel(qobject_cast<TImageFrame*>(FObjectAddress.data()), n, n); });
    }
    ImageSize2->addSeparator();
    QAction* own = ImageSize2->addAction(tr("原图大小"));
    own->setObjectName(QStringLiteral("ImageOwnSize2"));
    connect(own, &QAction::triggered, this, [this] {
        auto* frame = qobject_cast<TImageFrame*>(FObjectAddress.data());
        // Back to the picture's own pixel size.
        if (frame)
            ResizeImageLabel(frame, frame->pixmap().width(), frame->pixmap().height());
    });
    QAction* custom = ImageSize2->addAction(tr("自定义大小..."));
    custom->setObjectName(QStringLiteral("ImageCustomSize2"));
    connect(custom, &QAction::triggered, this, [this] {
        QPointer<TImageFrame> frame = qobject_cast<TImageFrame*>(FObjectAddress.data());
        if (!frame)
            return;
        lmMessageBox->SetBoxText(tr("输入新的宽度(按比例): "));
        lmMessageBox->SetBoxCaption(tr("请输入.."));
        // The input starts with the label's current width.
        QString s = QString::number(frame->PictureRect().width());
        bool ok = false;
        // The frame is checked again after the input box, because it may have been deleted while
        // the box was open.
        if (!lmMessageBox->InputBox(s) || !frame)
            return;
        const int width = s.trimmed().toInt(&ok);
        // Accepted widths are 1..100000; a height of 0 is passed so the height follows the
        // picture's proportions.
        if (!ok || width <= 0 || width > 100000) {
            lmMessageBox->ErrorDlg(tr("图像标签大小设置错误."));
            return;
        }
        ResizeImageLabel(frame, width, 0);
    });
}

} // namespace moyin
