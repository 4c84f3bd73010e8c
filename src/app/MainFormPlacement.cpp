// The main window's label placement: anchors and sizes relative to the picture, chosen from the
// label menus, and labels made from a saved arrangement.
#include "app/MainForm.h"

#include "components/MessageBox.h"
#include "components/Seams.h"
#include "core/Placement.h"
#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QUndoStack>

namespace moyin {

namespace {

// Shared by the save and open arrangement dialogs, which both pass it with filter index 1, so both
// offer only .json files.
const char* const ArrangementFilter = "( json File )|*.json";

// In reading order, so the submenu shows the nine positions as three rows of three.
const char* const AnchorCaptions[9] = {QT_TRANSLATE_NOOP("Anchor", "左上"), QT_TRANSLATE_NOOP("Anchor", "上"),
                                       QT_TRANSLATE_NOOP("Anchor", "右上"), QT_TRANSLATE_NOOP("Anchor", "左"),
                                       QT_TRANSLATE_NOOP("Anchor", "居中"), QT_TRANSLATE_NOOP("Anchor", "右"),
                                       QT_TRANSLATE_NOOP("Anchor", "左下"), QT_TRANSLATE_NOOP("Anchor", "下"),
                                       QT_TRANSLATE_NOOP("Anchor", "右下")};

// Copies a saved text label's anchor, offset unit and style into the look its frame takes; a text
// label's relative size comes from SizePercent.
TLabelLook LookOf(const TextLabelData& d) {
    TLabelLook look;
    look.Anchor = d.Anchor;
    look.Unit = d.Unit;
    look.SizePercent = d.SizePercent;
    look.Opacity = d.Opacity;
    look.Outline = d.Outline;
    look.Shadow = d.Shadow;
    look.Rotation = d.Rotation;
    look.Tile = d.Tile;
    return look;
}

// An image label's relative size is its WidthPercent, and no Outline is copied, so that field
// keeps TLabelLook's default.
TLabelLook LookOf(const ImageLabelData& d) {
    TLabelLook look;
    look.Anchor = d.Anchor;
    look.Unit = d.Unit;
    look.SizePercent = d.WidthPercent;
    look.Opacity = d.Opacity;
    look.Shadow = d.Shadow;
    look.Rotation = d.Rotation;
    look.Tile = d.Tile;
    return look;
}

// Picks the offset pair that matches the label's unit: LeftPercent/TopPercent for Percent,
// otherwise the pixel Left/Top; PutScene hands the result to SetOffsets once the frame exists.
template <typename Label> QPointF OffsetsOf(const Label& d) {
    return d.Unit == TOffsetUnit::Percent ? QPointF(d.LeftPercent, d.TopPercent) : QPointF(d.Left, d.Top);
}

} // namespace

// Adds the anchor submenu and the "follows the picture" toggle to one label context menu; the
// suffix keeps object names apart, e.g. "Anchor1" for the text label menu and "Anchor2" for the
// image label menu. The actions act on whatever FObjectAddress holds when they fire, not on a
// label fixed at build time.
void TMainForm::AddPlacementItems(QMenu* menu, QMenu*& anchors, QAction*& relative, const char* suffix) {
    menu->addSeparator();
    anchors = menu->addMenu(tr("锚点"));
    anchors->setObjectName(QStringLiteral("Anchor") + QLatin1String(suffix));
    // The group is owned by the submenu and, being exclusive by default, keeps only one of the
    // nine anchors checked.
    auto* group = new QActionGroup(anchors);
    // A separator before items 3 and 6 splits the nine entries into three rows.
    for (int i = 0; i < 9; ++i) {
        if (i > 0 && i % 3 == 0)
            anchors->addSeparator();
        // The captions are only marked for translation in the table, so they are translated here,
        // under the same "Anchor" context.
        QAction* a = anchors->addAction(QCoreApplication::translate("Anchor", AnchorCaptions[i]));
        a->setCheckable(true);
        // The index is stored for ShowPlacementState to match against the label's anchor, and it
        // is also cast to TAnchor, so the table's order must follow TAnchor's values.
        a->setData(i);
        group->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, i] { SetLabelAnchor(FObjectAddress.data(), TAnchor(i)); });
    }
    relative = menu->addAction(tr("随图片缩放"));
    relative->setObjectName(QStringLiteral("Relative") + QLatin1String(suffix));
    relative->setCheckable(true);
    connect(relative, &QAction::triggered, this,
            [this](bool checked) { SetLabelRelative(FObjectAddress.data(), checked); });
    // The check marks are refreshed on every opening, so they show the label addressed at that
    // moment rather than at build time.
    connect(menu, &QMenu::aboutToShow, this,
            [this, anchors, relative] { ShowPlacementState(anchors, relative); });
}

namespace {

// Gives the shared placement interface of either label kind; any other widget, or none, yields
// null, and callers then do nothing.
const TLabelPlacement* PlacementOf(const QWidget* w) {
    if (const auto* t = qobject_cast<const TLabelFrame*>(w))
        return t;
    if (const auto* f = qobject_cast<const TImageFrame*>(w))
        return f;
    return nullptr;
}

// "40,30" or "40,30,1": the gaps between tiles in pixels, and whether rows are staggered.
std::optional<TLabelTile> ParseTile(const QString& text, bool& ok) {
    // Blank input returns nullopt with ok still true, which the tile dialog takes as turning
    // tiling off.
    ok = true;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,，\\s]+")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    TLabelTile tile;
    // The second and third flags start true, so a missing part counts as parsed: "40" gives
    // spacing 40,40 with no stagger.
    bool a = false, b = true, c = true;
    tile.SpacingX = parts.value(0).toDouble(&a);
    tile.SpacingY = parts.size() > 1 ? parts.value(1).toDouble(&b) : tile.SpacingX;
    // Any non-zero integer staggers the rows, and a non-integer such as "1.5" fails toInt, which
    // makes ok false.
    tile.Stagger = parts.size() > 2 && parts.value(2).toInt(&c) != 0;
    // The tile is returned even when ok is false, so callers must test ok; "40,30,1,2" fails here
    // because it has four parts.
    ok = a && b && c && parts.size() <= 3 && tile.SpacingX >= 0 && tile.SpacingY >= 0 &&
         tile.SpacingX <= 100000 && tile.SpacingY <= 100000;
    return tile;
}

// Writes the tile back in the form ParseTile reads, e.g. spacing 40 and 30 with stagger gives
// "40,30,1"; no tile gives empty text, so the dialog starts blank.
QString TileText(const std::optional<TLabelTile>& tile) {
    if (!tile)
        return QString();
    return QStringLiteral("%1,%2,%3").arg(tile->SpacingX).arg(tile->SpacingY).arg(tile->Stagger ? 1 : 0);
}

} // namespace

// Each action opens an input box seeded with the label's current value, checks the answer and then
// calls SetLabelStyle, which changes that one value and passes the other two through unchanged.
void TMainForm::AddStyleItems(QMenu* menu, QAction*& opacity, QAction*& rotation, QAction*& tile,
                              const char* suffix) {
    opacity = menu->addAction(tr("不透明度..."));
    opacity->setObjectName(QStringLiteral("Opacity") + QLatin1String(suffix));
    rotation = menu->addAction(tr("旋转..."));
    rotation->setObjectName(QStringLiteral("Rotation") + QLatin1String(suffix));
    tile = menu->addAction(tr("平铺..."));
    tile->setObjectName(QStringLiteral("Tile") + QLatin1String(suffix));
    // Each asks for one value, starting from the label's own.
    auto ask = [this](const QString& prompt, QString& value) {
        // A false result means the box was cancelled, and the caller then stops.
        lmMessageBox->SetBoxText(prompt);
        lmMessageBox->SetBoxCaption(tr("请输入.."));
        return lmMessageBox->InputBox(value);
    };
    connect(opacity, &QAction::triggered, this, [this, ask] {
        // The dialog runs while events are still processed, so the QPointer lets the check after
        // it skip a label that was destroyed in the meantime.
        QPointer<QWidget> w = FObjectAddress.data();
        const TLabelPlacement* p = PlacementOf(w);
        if (!p)
            return;
        // The look is read before the dialog, so the two values passed back unchanged are the ones
        // the user saw.
        const TLabelLook look = p->Look();
        QString s = QString::number(look.Opacity);
        if (!ask(tr("输入不透明度 (1-100): "), s) || !w)
            return;
        bool ok = false;
        // Only whole numbers from 1 to 100 are accepted; "50.5" fails the conversion and shows the
        // error.
        const int value = s.trimmed().toInt(&ok);
        if (!ok || value < 1 || value > 100) {
            lmMessageBox->ErrorDlg(tr("不透明度设置错误."));
            return;
        }
        SetLabelStyle(w, value, look.Rotation, look.Tile);
    });
    connect(rotation, &QAction::triggered, this, [this, ask] {
        QPointer<QWidget> w = FObjectAddress.data();
        const TLabelPlacement* p = PlacementOf(w);
        if (!p)
            return;
        const TLabelLook look = p->Look();
        QString s = QString::number(look.Rotation);
        if (!ask(tr("输入旋转角度 (-180 到 180, 顺时针): "), s) || !w)
            return;
        bool ok = false;
        // The angle may be fractional, and both -180 and 180 are allowed.
        const double value = s.trimmed().toDouble(&ok);
        if (!ok || value < -180 || value > 180) {
            lmMessageBox->ErrorDlg(tr("旋转角度设置错误."));
            return;
        }
        SetLabelStyle(w, look.Opacity, value, look.Tile);
    });
    connect(tile, &QAction::triggered, this, [this, ask] {
        QPointer<QWidget> w = FObjectAddress.data();
        const TLabelPlacement* p = PlacementOf(w);
        if (!p)
            return;
        const TLabelLook look = p->Look();
        QString s = TileText(look.Tile);
        if (!ask(tr("输入平铺的横向与纵向间距, 错行时加 \",1\" (如 40,30,1); 留空不平铺: "), s) || !w)
            return;
        bool ok = false;
        // A blank answer gives nullopt with ok true, which clears the label's tiling.
        const std::optional<TLabelTile> value = ParseTile(s, ok);
        if (!ok) {
            lmMessageBox->ErrorDlg(tr("平铺设置错误."));
            return;
        }
        SetLabelStyle(w, look.Opacity, look.Rotation, value);
    });
}

// Applies all three style values as one undoable label change; RecordLabelChange adds no step when
// nothing actually differs.
void TMainForm::SetLabelStyle(QWidget* label, int opacity, double rotation,
                              const std::optional<TLabelTile>& tile) {
    TLabelPlacement* p = nullptr;
    if (auto* t = qobject_cast<TLabelFrame*>(label))
        p = t;
    else if (auto* f = qobject_cast<TImageFrame*>(label))
        p = f;
    if (!p)
        return;
    // The lambda runs inside RecordLabelChange, between its before and after snapshots, so
    // capturing locals by reference is enough.
    RecordLabelChange(label, tr("更改标签样式"), [&] { p->SetStyle(opacity, rotation, tile); });
    // Styled labels are drawn by the workspace paint rather than by their widgets, so the panel is
    // repainted.
    PanelBase->update();
}

// Builds the scene to save so that the landscape set is always the main labels and the portrait
// set goes in Portrait, whichever of the two is on screen.
DrawScene TMainForm::ArrangementScene() const {
    DrawScene scene = CurrentScene();
    if (!FPortraitMode) {
        scene.Portrait = FPortrait;
        return scene;
    }
    // The shown portrait labels are copied before the scene's lists are replaced by the held
    // landscape set.
    TLabelSet portrait{scene.TextLabels, scene.ImageLabels};
    scene.TextLabels = FLandscape.TextLabels;
    scene.ImageLabels = FLandscape.ImageLabels;
    scene.Portrait = std::move(portrait);
    return scene;
}

// Swaps the shown label set with the held one; the menu check mark is updated even when the mode
// is already right, because LoadArrangement also calls this.
void TMainForm::SetPortraitLayout(bool on) {
    if (PortraitLayout1)
        PortraitLayout1->setChecked(on);
    if (on == FPortraitMode)
        return;
    const DrawScene shown = CurrentScene();
    const TLabelSet shownSet{shown.TextLabels, shown.ImageLabels};
    DrawScene next;
    if (on) {
        // Going to portrait stores the shown labels as the landscape set and shows the held
        // portrait set, if any; FPortrait is then reset because that set now lives on screen.
        FLandscape = shownSet;
        if (FPortrait) {
            next.TextLabels = FPortrait->TextLabels;
            next.ImageLabels = FPortrait->ImageLabels;
        }
        FPortrait.reset();
    } else {
        // Going back does the reverse, and FLandscape is emptied because its labels are now on
        // screen.
        FPortrait = shownSet;
        next.TextLabels = FLandscape.TextLabels;
        next.ImageLabels = FLandscape.ImageLabels;
        FLandscape = {};
    }
    FPortraitMode = on;
    // The old frames are cleared first, since PutScene only adds; with no image names given, image
    // labels get empty short names.
    LabelFrames.Clear();
    ImageFrames.Clear();
    PutScene(next, QStringList());
    // Steps recorded on one set do not apply to the other.
    FUndoStack->clear();
    PanelBase->update();
    ZoomBar->ShowMessage(on ? tr("竖图布局") : tr("横图布局"));
}

// Suffix "1" marks the text label menu's items and "2" the image label menu's.
void TMainForm::CreatePlacementMenus() {
    AddPlacementItems(PM_LabelObject, Anchor1, Relative1, "1");
    AddPlacementItems(PM_ImageObject, Anchor2, Relative2, "2");
    AddStyleItems(PM_LabelObject, Opacity1, Rotation1, Tile1, "1");
    AddStyleItems(PM_ImageObject, Opacity2, Rotation2, Tile2, "2");
    // Every change of a label is a step; the labels drawn by the workspace follow each one.
    connect(FUndoStack, &QUndoStack::indexChanged, PanelBase, [this] { PanelBase->update(); });
    PM_PanelBase->addSeparator();
    SaveArrangement1 = PM_PanelBase->addAction(tr("保存标签布局..."));
    SaveArrangement1->setObjectName(QStringLiteral("SaveArrangement1"));
    LoadArrangement1 = PM_PanelBase->addAction(tr("载入标签布局..."));
    LoadArrangement1->setObjectName(QStringLiteral("LoadArrangement1"));
    PortraitLayout1 = PM_PanelBase->addAction(tr("竖图布局"));
    PortraitLayout1->setObjectName(QStringLiteral("PortraitLayout1"));
    PortraitLayout1->setCheckable(true);
    // triggered passes the new checked state, which becomes the layout to show.
    connect(PortraitLayout1, &QAction::triggered, this, [this](bool on) { SetPortraitLayout(on); });
    connect(SaveArrangement1, &QAction::triggered, this, [this] { SaveArrangement1Click(); });
    connect(LoadArrangement1, &QAction::triggered, this, [this] { LoadArrangement1Click(); });
}

// Index 1 selects the only filter and "json" is the default suffix; on a save error the message is
// shown and no status text appears.
void TMainForm::SaveArrangement1Click() {
    QString fileName;
    int index = 1;
    if (!RunSaveFileDialog(this, tr("保存标签布局"), QString::fromUtf8(ArrangementFilter), fileName, index,
                           QStringLiteral("json")))
        return;
    // ArrangementScene is used so that both layouts are written, whichever is shown.
    const DrawScene scene = ArrangementScene();
    try {
        SaveArrangementFile(fileName, scene);
    } catch (const ArrangementError& e) {
        lmMessageBox->ErrorDlg(QString::fromUtf8(e.what()));
        return;
    }
    ZoomBar->ShowMessage(tr("已保存: %1").arg(QFileInfo(fileName).fileName()));
}

void TMainForm::LoadArrangement1Click() {
    QString fileName;
    int index = 1;
    if (!RunOpenFileDialog(this, tr("载入标签布局"), QString::fromUtf8(ArrangementFilter), fileName, index))
        return;
    LoadArrangement(fileName);
}

// Returns false only when the file cannot be read; image labels left out for missing pictures
// still count as a successful load. The file is parsed first, so a failure leaves the workspace
// untouched.
bool TMainForm::LoadArrangement(const QString& fileName) {
    DrawScene scene;
    try {
        scene = LoadArrangementFile(fileName);
    } catch (const ArrangementError& e) {
        // A field named by the error is added in parentheses after the file name, and e.what()
        // goes in as the detail text.
        const QString where = e.Field().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(e.Field());
        lmMessageBox->ErrorDlg(tr("无法载入标签布局: %1%2").arg(QDir::toNativeSeparators(fileName), where),
                               QString::fromUtf8(e.what()));
        return false;
    }
    // Switching back also clears the undo stack, before the load's own step is recorded.
    if (FPortraitMode) {
        // The file's main set goes where the main set is shown.
        SetPortraitLayout(false);
    }
    // Collects the library IDs of image labels that PutScene could not place.
    QList<int> missing;
    // The label replacement is one workspace step, so a single undo brings back the labels that
    // were there before.
    RecordWorkspaceChange(tr("载入标签布局"), [&] {
        LabelFrames.Clear();
        ImageFrames.Clear();
        PutScene(scene, QStringList(), &missing);
    });
    // The file's portrait set replaces any held one, so loading a file without one leaves no
    // portrait set.
    FPortrait = scene.Portrait;
    // The IDs are joined with commas, e.g. "3, 7".
    if (!missing.isEmpty()) {
        QStringList ids;
        for (int id : missing)
            ids << QString::number(id);
        lmMessageBox->WarningDlg(
            tr("图像库中没有以下图像, 这些图像标签未载入: %1").arg(ids.join(QStringLiteral(", "))));
    }
    return true;
}

// Shows the addressed label's anchor and relative state; with no label addressed, every item is
// unchecked.
void TMainForm::ShowPlacementState(QMenu* anchors, QAction* relative) {
    const QWidget* w = FObjectAddress.data();
    const TLabelPlacement* placement = nullptr;
    if (const auto* t = qobject_cast<const TLabelFrame*>(w))
        placement = t;
    else if (const auto* f = qobject_cast<const TImageFrame*>(w))
        placement = f;
    // The isCheckable test skips the separators, which are also actions in the submenu.
    for (QAction* a : anchors->actions())
        if (a->isCheckable())
            a->setChecked(placement && a->data().toInt() == int(placement->Look().Anchor));
    // The label counts as following the picture when its look has a positive size percent.
    relative->setChecked(placement && placement->Look().SizePercent > 0);
    // Relative to nothing: without a picture there is no size to follow.
    relative->setEnabled(!FPictureSize.isEmpty());
}

// Each frame kind gets its own branch; any other widget, or null, changes nothing and records no
// step.
void TMainForm::SetLabelAnchor(QWidget* label, TAnchor anchor) {
    if (auto* t = qobject_cast<TLabelFrame*>(label))
        RecordLabelChange(t, tr("更改锚点"), [&] { t->SetAnchor(anchor); });
    else if (auto* f = qobject_cast<TImageFrame*>(label))
        RecordLabelChange(f, tr("更改锚点"), [&] { f->SetAnchor(anchor); });
}

// As with anchors, a step is recorded only when the look actually changes.
void TMainForm::SetLabelRelative(QWidget* label, bool on) {
    if (auto* t = qobject_cast<TLabelFrame*>(label))
        RecordLabelChange(t, tr("随图片缩放"), [&] { t->SetRelative(on); });
    else if (auto* f = qobject_cast<TImageFrame*>(label))
        RecordLabelChange(f, tr("随图片缩放"), [&] { f->SetRelative(on); });
}

// Builds frames from scene data, image labels first and then text labels, and returns how many
// were placed. Each label takes a fresh id from FNextLabelId, and relative sizes are worked out
// against the workspace picture's size.
int TMainForm::PutScene(const DrawScene& scene, const QStringList& imageNames, QList<int>* missing) {
    const TPictureFacts facts = WorkspaceFacts();
    const QSize picture(facts.Width, facts.Height);
    int placed = 0;
    for (std::size_t i = 0; i < scene.ImageLabels.size(); ++i) {
        const ImageLabelData& d = scene.ImageLabels[i];
        QByteArray png;
        QPixmap stored;
        // A label whose library picture is gone cannot be shown; it is left out.
        if (!ImageLibraryOpened() || !ReadLibraryImage(d.ID, png) || !stored.loadFromData(png)) {
            if (missing)
                missing->append(d.ID);
            continue;
        }
        TLabelState s;
        s.IsText = false;
        s.Id = FNextLabelId++;
        // The saved width and height become the label's size through NewImageLabel's
        // SetPictureSize.
        s.Rect = QRect(d.Left, d.Top, d.Width, d.Height);
        s.Picture = stored;
        s.Node.ID = d.ID;
        // Names are matched to ImageLabels by index, skipped labels included; a shorter list, or
        // none, gives an empty name.
        s.Node.Text = ShortName(int(i) < imageNames.size() ? imageNames.at(int(i)) : QString());
        s.Node.Width = stored.width();
        s.Node.Height = stored.height();
        s.Look = LookOf(d);
        TImageFrame* frame = NewImageLabel(s);
        frame->SetOffsets(OffsetsOf(d));
        ImageFrames.Add(frame);
        ++placed;
    }
    for (const TextLabelData& d : scene.TextLabels) {
        TLabelState s;
        s.IsText = true;
        s.Id = FNextLabelId++;
        // A text label's size comes from its caption and font, so only its position is taken.
        s.Rect = QRect(d.Left, d.Top, 0, 0);
        s.Caption = d.Caption;
        QFont font(d.FontName);
        // A relative label gets a pixel size worked out from the picture; with no picture it falls
        // back to FontSize, in points, where 0 or less becomes 1pt.
        if (d.SizePercent > 0 && !picture.isEmpty())
            font.setPixelSize(RelativeTextPixels(d.SizePercent, picture));
        else
            font.setPointSize(std::max(1, d.FontSize));
        font.setBold(d.Bold);
        font.setItalic(d.Italic);
        font.setUnderline(d.Underline);
        font.setStrikeOut(d.StrikeOut);
        s.Font = font;
        s.Color = d.Color;
        s.Look = LookOf(d);
        TLabelFrame* label = NewTextLabel(s);
        label->SetOffsets(OffsetsOf(d));
        LabelFrames.Add(label);
        ++placed;
    }
    // Stacking is redone once after every frame has been added.
    RestackLabels();
    UpdateLabelBounds();
    return placed;
}

} // namespace moyin
