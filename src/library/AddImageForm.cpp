/*
 * A modal dialog for managing a library of PNG pictures kept in an image store. On the first
 * showing it reads each stored row through a callback into TImageListModel. TImageRowDelegate
 * draws each row from the model, with thumbnails decoded on demand and held in a byte-limited
 * cache. Selecting a row reads the stored PNG into the preview. Adding files or dropping them
 * decodes and re-encodes them, stores them and appends rows. Deleting or resizing changes the
 * store first, then updates every row with that identifier and drops its cached thumbnail so it is
 * decoded again.
 */
#include "library/AddImageForm.h"

#include "components/Icons.h"
#include "components/MessageBox.h"
#include "core/PaintImage.h"
#include "dialogs/MainHost.h"
#include "library/ImageStore.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace moyin {

namespace {

// Colours of the original window, converted from its blue-first colour values.
const QColor CreamColor(255, 251, 240);      // clCream
const QColor SelectionColor(255, 128, 0);    // 33023, orange
const QColor SizeLineColor(0, 128, 255);     // the second line of every row
const QColor PreviewColor(0x5F, 0x5F, 0x63); // 6512479

// The preview frame's height includes the banner, so the picture area below it is 229 - 20 = 209
// pixels high.
constexpr int PreviewHeight = 229;
constexpr int BannerHeight = 20;

// The picture area of the preview: centred, shrunk proportionally when larger, never enlarged.
class TPreviewImage : public QLabel {
public:
    using QLabel::QLabel;
    void SetPicture(const QImage& image) {
        FPicture = image;
        update();
    }
    void ClearPicture() {
        FPicture = QImage();
        update();
    }
    const QImage& Picture() const { return FPicture; }

protected:
    // Nothing is drawn without a picture; the translucent widget then shows only its parent
    // frame's colour.
    void paintEvent(QPaintEvent*) override {
        if (FPicture.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSize size = FPicture.size();
        // A 6-pixel margin on every side of the contents keeps the picture off the frame edges.
        const QRect area = contentsRect().adjusted(6, 6, -6, -6);
        // Only a picture too large on either side is shrunk. In a 340x197 area, 680x200 becomes
        // 340x100, while a 100x50 picture stays 100x50.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        // The integer halving centres the picture; an odd leftover pixel goes to the right or
        // bottom.
        const QRect target(area.left() + (area.width() - size.width()) / 2,
                           area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        p.drawImage(target, FPicture);
    }

private:
    QImage FPicture;
};

bool IsPngSignature(const QByteArray& bytes) {
    // Compares the first eight bytes with the standard PNG file signature.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return bytes.startsWith(signature);
}

// Room for a few thousand thumbnails; beyond that the least recently drawn are made again.
constexpr qsizetype ThumbnailCacheBytes = 16 * 1024 * 1024;

// Decodes a stored picture at thumbnail size; for the usual RGB(A) pictures the PNG reader scales
// row by row, so a large picture is not held whole.
QImage MakeThumbnail(const QByteArray& png, int box, qreal ratio) {
    QBuffer source;
    source.setData(png);
    source.open(QIODevice::ReadOnly);
    // The reader is fixed to PNG with detection off, so bytes in another format fail instead of
    // being decoded as that format.
    QImageReader reader(&source, "png");
    reader.setAutoDetectImageFormat(false);
    // The size comes from the header without decoding pixels; an invalid or empty size returns a
    // null image.
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    // The box is in logical pixels and the thumbnail is made in device pixels, so a box of 40 at
    // ratio 1.5 gives 60.
    const int pixels = qMax(1, qRound(box * ratio));
    QSize size = full;
    if (size.width() > pixels || size.height() > pixels)
        size.scale(pixels, pixels, Qt::KeepAspectRatio);
    // Scaling a very thin picture can round a side to 0: 6000x1 into 60 gives 60x0, which becomes
    // 60x1.
    size = size.expandedTo(QSize(1, 1));
    if (size != full)
        reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != size) // a reader that ignored the scaled size
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the delegate's deviceIndependentSize turns the 60 device pixels back
    // into 40 logical ones.
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

// ---- list model ----------------------------------------------------------------------------

TImageListModel::TImageListModel(QObject* parent) : QAbstractListModel(parent) {
    // Each entry's cost is its byte size, so maxCost caps the total bytes of decoded thumbnails.
    FThumbnails.setMaxCost(ThumbnailCacheBytes);
}

// The method is const yet fills the cache and counter, so those members must be mutable.
QImage TImageListModel::Thumbnail(int row) const {
    if (row < 0 || row >= Count())
        return {};
    const int id = Node(row).ID;
    // A hit returns a copy; QCache also marks the entry as recently used, so it is evicted last.
    if (const QImage* kept = FThumbnails.object(id))
        return *kept;
    QImage thumbnail;
    QByteArray png;
    try {
        if (ReadLibraryImage(id, png))
            thumbnail = MakeThumbnail(png, ThumbnailSize, qApp ? qApp->devicePixelRatio() : 1.0);
    } catch (const std::exception&) {
        // drawn without a thumbnail; the store's error shows when the row is selected
    }
    // Counts only decodes, not cache hits.
    ++FThumbnailsMade;
    // A row without a picture is kept too, so that it is not read again on every repaint.
    FThumbnails.insert(id, new QImage(thumbnail), qMax<qsizetype>(64, thumbnail.sizeInBytes()));
    return thumbnail;
}

void TImageListModel::ForgetThumbnail(int id) {
    FThumbnails.remove(id);
}

int TImageListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : Count();
}

QVariant TImageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TImageNode& node = Node(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral(" "); // the rows draw themselves
    case Qt::DecorationRole:
        return Thumbnail(index.row());
    case Qt::ToolTipRole:
        return node.Text;
    case Qt::AccessibleTextRole:
        // Reads the name followed by height, then width, matching the second line the delegate
        // draws.
        return tr("%1 长=%2 宽=%3").arg(node.Text, QString::number(node.Height), QString::number(node.Width));
    default:
        return {};
    }
}

void TImageListModel::Append(const TImageNode& node) {
    // Rows only ever join at the end; the begin/end pair lets attached views insert the row.
    beginInsertRows(QModelIndex(), Count(), Count());
    FNodes.push_back(node);
    endInsertRows();
}

void TImageListModel::Remove(int row) {
    // The row must exist; there is no bounds check here.
    beginRemoveRows(QModelIndex(), row, row);
    FNodes.erase(FNodes.begin() + row);
    endRemoveRows();
}

void TImageListModel::Changed(int row) {
    // Repaints the single row, so the delegate reads the node and its thumbnail again.
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

// ---- row drawing ---------------------------------------------------------------------------

TImageRowDelegate::TImageRowDelegate(const TImageListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model) {}

QSize TImageRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same height, which matches the list view's uniform item sizes.
    return QSize(option.rect.width(), RowHeight);
}

void TImageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= FModel.Count())
        return;
    const TImageNode& node = FModel.Node(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected) {
        QColor fill = SelectionColor;
        // A selected row is stronger (alpha 70) while focused or in the active window, otherwise
        // 40; hover uses 18.
        fill.setAlpha((option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Active) ? 70
                                                                                                       : 40);
        painter->setPen(QPen(SelectionColor, 1));
        painter->setBrush(fill);
        // The 1.5 inset places the 1-pixel outline on pixel centres inside the row, so it draws
        // crisp and is not clipped.
        painter->drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    } else if (hovered) {
        QColor fill = SelectionColor;
        fill.setAlpha(18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
    painter->setPen(QColor(0, 0, 0, 18));
    // A faint line along the bottom, inset 8 pixels, separates the rows.
    painter->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());

    // The thumbnail sits at the right end, so the two text lines keep their places.
    constexpr int box = TImageListModel::ThumbnailSize;
    // The square box ends 7 pixels from the right edge and is centred vertically in the row.
    const QRect thumbBox(r.right() - 7 - box, r.top() + (r.height() - box) / 2, box, box);
    // Going through data() uses the model's cache, so a repaint does not decode again.
    const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
    if (!thumbnail.isNull()) {
        // The logical size of the cached thumbnail, at least 1x1, centred inside the box below.
        const QSize shown = thumbnail.deviceIndependentSize().toSize().expandedTo(QSize(1, 1));
        const QRect target(thumbBox.left() + (box - shown.width()) / 2,
                           thumbBox.top() + (box - shown.height()) / 2, shown.width(), shown.height());
        // A faint check behind the picture shows which parts of a logo are transparent.
        painter->save();
        painter->setClipRect(target);
        painter->setPen(Qt::NoPen);
        painter->fillRect(target, QColor(255, 255, 255));
        painter->setBrush(QColor(0, 0, 0, 20));
        // A 4-pixel checkerboard: each following band of squares starts 4 pixels further over,
        // e.g. y=4 starts at x=4. The clip keeps it inside the picture's rectangle.
        for (int y = 0; y < box; y += 4)
            for (int x = (y / 4) % 2 * 4; x < box; x += 8)
                painter->drawRect(QRect(thumbBox.left() + x, thumbBox.top() + y, 4, 4));
        painter->restore();
        painter->drawImage(target, thumbnail);
    }

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(option.palette.color(QPalette::Text));
    // The text runs from 10 pixels in to 6 pixels before the thumbnail, and the name is elided to
    // that width.
    const int textWidth = thumbBox.left() - 6 - (r.left() + 10);
    const QString name = QFontMetrics(bold).elidedText(node.Text, Qt::ElideRight, textWidth);
    painter->drawText(QRect(r.left() + 10, r.top() + 2, textWidth, FFontHeight + 2),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);

    painter->setFont(option.font);
    painter->setPen(SizeLineColor);
    // The second line starts 3 pixels below the first line's box and shows height, then width.
    painter->drawText(QRect(r.left() + 10, r.top() + FFontHeight + 5, textWidth, FFontHeight + 2),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      tr("长=%1 宽=%2").arg(node.Height).arg(node.Width));
    painter->restore();
}

// ---- the dialog ----------------------------------------------------------------------------

const std::vector<int>& TAddImageForm::ImageSizes() {
    // The entries of the size submenu, in menu order; each gives a square size.
    static const std::vector<int> sizes = {10, 12, 16, 24, 32, 48, 56, 72, 88, 128, 256, 512};
    return sizes;
}

TAddImageForm::TAddImageForm(IMainHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("AddImageForm"));
    setWindowTitle(tr("添加图像"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // The dialog cannot be resized; the banner and preview below are placed by hand for this
    // 352-pixel width.
    setFixedSize(352, 541);
    setAcceptDrops(true); // PNG files dropped anywhere on the dialog are added
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CreamColor);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Toolbar = new QWidget(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setFixedHeight(44);
    Toolbar->setAutoFillBackground(true);
    Toolbar->setStyleSheet(QStringLiteral(
        "#Toolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFDF7, stop:1 #F1EAD8);"
        " border-bottom: 1px solid #D9CFB5; }"
        "QToolButton { border: 1px solid transparent; border-radius: 4px; }"
        "QToolButton:hover { border-color: #F0A050; background: rgba(255,128,0,30); }"
        "QToolButton:pressed { background: rgba(255,128,0,70); }"));
    auto* bar = new QHBoxLayout(Toolbar);
    bar->setContentsMargins(4, 3, 4, 3);
    bar->setSpacing(2);
    // Buttons are 38-pixel squares with 32-pixel icons and are children of the toolbar, so its
    // stylesheet applies.
    auto makeButton = [this](const QString& name, const QString& icon, const QString& hint) {
        auto* b = new QToolButton(Toolbar);
        b->setObjectName(name);
        b->setFixedSize(38, 38);
        b->setIconSize(QSize(32, 32));
        b->setIcon(MoyinIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    Btn_AddImage = makeButton(QStringLiteral("Btn_AddImage"), QStringLiteral("add"), tr("添加图像文件到库."));
    Btn_Add = makeButton(QStringLiteral("Btn_Add"), QStringLiteral("place"), tr("像底图添加图像."));
    Btn_Vacuum = makeButton(QStringLiteral("Btn_Vacuum"), QStringLiteral("resize"), tr("清扫数据库."));
    bar->addWidget(Btn_AddImage);
    bar->addWidget(Btn_Add);
    bar->addSpacing(16); // RzSpacer1, RzSpacer2: a gap before the last button
    auto* separator = new QFrame(Toolbar);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet(QStringLiteral("color: #D9CFB5;"));
    bar->addWidget(separator);
    bar->addSpacing(4);
    bar->addWidget(Btn_Vacuum);
    bar->addStretch(1);
    root->addWidget(Toolbar);

    // The delegate keeps a reference to the model, so the model is made first; the dialog owns
    // both.
    FModel = new TImageListModel(this);
    ImageTree = new QListView(this);
    ImageTree->setObjectName(QStringLiteral("ImageTree"));
    ImageTree->setModel(FModel);
    FDelegate = new TImageRowDelegate(*FModel, this);
    ImageTree->setItemDelegate(FDelegate);
    ImageTree->setUniformItemSizes(true);
    ImageTree->setSelectionMode(QAbstractItemView::SingleSelection);
    ImageTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    ImageTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ImageTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse tracking gives the rows their hover state without a button held.
    ImageTree->setMouseTracking(true);
    ImageTree->setFrameShape(QFrame::NoFrame);
    ImageTree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette listPal = ImageTree->palette();
    listPal.setColor(QPalette::Base, CreamColor);
    ImageTree->setPalette(listPal);
    root->addWidget(ImageTree, 1);

    Gb_Viwe = new QFrame(this);
    Gb_Viwe->setObjectName(QStringLiteral("Gb_Viwe"));
    Gb_Viwe->setFixedHeight(PreviewHeight);
    Gb_Viwe->setAutoFillBackground(true);
    QPalette previewPal = Gb_Viwe->palette();
    previewPal.setColor(QPalette::Window, PreviewColor);
    Gb_Viwe->setPalette(previewPal);
    // The banner and the picture are placed by fixed geometry inside the frame, not by a layout.
    auto* banner = new QWidget(Gb_Viwe);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setGeometry(0, 0, 352, BannerHeight);
    banner->setStyleSheet(QStringLiteral(
        "#Banner { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #7A7A80, stop:1 #4E4E53); }"
        "QLabel { color: white; }"));
    auto* caption = new QLabel(tr("预览"), banner);
    QFont captionFont = caption->font();
    captionFont.setBold(true);
    caption->setFont(captionFont);
    // The caption's box grows for a longer translation; the size beside it gives up the room.
    const int captionWidth = qMax(40, caption->sizeHint().width());
    caption->setGeometry(8, 0, captionWidth, BannerHeight);
    Lab_ImageSize = new QLabel(banner);
    Lab_ImageSize->setObjectName(QStringLiteral("Lab_ImageSize"));
    // The size label starts 2 pixels after the caption and ends at 340: a 40-pixel caption gives
    // x=50 and width 290.
    Lab_ImageSize->setGeometry(10 + captionWidth, 3, 330 - captionWidth, BannerHeight - 5);
    auto* image = new TPreviewImage(Gb_Viwe);
    image->setObjectName(QStringLiteral("Image"));
    // The picture fills the 209 pixels below the banner.
    image->setGeometry(0, BannerHeight, 352, PreviewHeight - BannerHeight);
    // Translucent, so the frame's dark preview colour shows around the picture.
    image->setAttribute(Qt::WA_TranslucentBackground);
    Image = image;
    root->addWidget(Gb_Viwe);

    PM_Images = new QMenu(this);
    PM_Images->setObjectName(QStringLiteral("PM_Images"));
    Add1 = PM_Images->addAction(tr("添加"));
    Add1->setObjectName(QStringLiteral("Add1"));
    Delete1 = PM_Images->addAction(tr("删除"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    // The submenu stays empty until BuildImageSizeMenu runs on the first successful showing.
    CISize1 = PM_Images->addMenu(tr("大小"));
    CISize1->setObjectName(QStringLiteral("CISize1"));

    connect(Btn_AddImage, &QToolButton::clicked, this, [this] { Btn_AddImageClick(); });
    // The menu's add entry does exactly what the add button does.
    connect(Add1, &QAction::triggered, this, [this] { Btn_AddImageClick(); });
    connect(Btn_Add, &QToolButton::clicked, this, [this] { Btn_AddClick(); });
    connect(Btn_Vacuum, &QToolButton::clicked, this, [this] { Btn_VacuumClick(); });
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    // The selection, not the current row: a right click moves the current row before it selects.
    connect(ImageTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ImageTreeChange(); });
    connect(ImageTree, &QListView::doubleClicked, this, [this] { ImageTreeDblClick(); });
    // The position comes in viewport coordinates and is mapped to the screen for the popup.
    connect(ImageTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PM_Images->popup(ImageTree->viewport()->mapToGlobal(pos)); });
}

void TAddImageForm::Execute() {
    // Blocks until the dialog closes.
    exec();
}

void TAddImageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog is centred on its screen's available area each time it is shown.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TAddImageForm::FormShow() {
    // FTag stays 0 until the library has been read once; afterwards a showing reloads nothing.
    if (FTag != 0)
        return;
    // Measured before any row is drawn, since the delegate places both text lines by this height.
    FFontHeight = MeasureFontHeight();
    FDelegate->SetFontHeight(int(FFontHeight));
    try {
        // ReadImageRow is called once for each stored row with this dialog as its user pointer.
        ReadImageLibrary(&TAddImageForm::ReadImageRow, this);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return; // a later showing tries again
    }
    // Built only after a successful read, and only once, so a retry after a failed read does not
    // add the sizes twice.
    BuildImageSizeMenu();
    FTag = 1;
}

int TAddImageForm::ReadImageRow(void* user, int count, char** values, char**) {
    auto* self = static_cast<TAddImageForm*>(user);
    // A row with fewer than four columns or no identifier is skipped; returning 0 lets the reading
    // continue.
    if (count < 4 || !values[0])
        return 0;
    bool ok = false;
    TImageNode node;
    // Columns come in the order identifier, name, height, width; each number is trimmed before
    // conversion.
    node.ID = QByteArray(values[0]).trimmed().toInt(&ok);
    if (!ok)
        return 0; // an entry without a usable identifier cannot be read, placed or deleted
    node.Text = ShortName(values[1] ? QString::fromUtf8(values[1]) : QString());
    // A missing or non-numeric height or width becomes 0.
    node.Height = values[2] ? QByteArray(values[2]).trimmed().toInt() : 0;
    node.Width = values[3] ? QByteArray(values[3]).trimmed().toInt() : 0;
    self->FModel->Append(node);
    return 0;
}

unsigned TAddImageForm::MeasureFontHeight() const {
    // The line height of "A", as a layout without a bounding rectangle measures it.
    return unsigned(QFontMetrics(font()).boundingRect(QStringLiteral("A")).height());
}

void TAddImageForm::BuildImageSizeMenu() {
    for (int n : ImageSizes()) {
        // Each entry reads as the size twice, e.g. "16x16", and carries the size as its data.
        QAction* item = CISize1->addAction(QStringLiteral("%1x%1").arg(n));
        item->setData(n);
        // n is captured by value, so each entry resizes to its own size.
        connect(item, &QAction::triggered, this, [this, n] { ImageSizeMenuClick(n); });
    }
}

void TAddImageForm::SelectRow(int row) {
    // An out-of-range row clears the selection instead.
    if (row < 0 || row >= FModel->Count()) {
        ImageTree->selectionModel()->clear();
        return;
    }
    // Setting the current index also selects the row, which raises selectionChanged and so the
    // preview.
    ImageTree->setCurrentIndex(FModel->index(row));
}

int TAddImageForm::SelectedRow() const {
    const QModelIndexList rows = ImageTree->selectionModel()->selectedIndexes();
    // Single selection means at most one row is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TAddImageForm::ShowError(const QString& text) {
    FHost.MessageBox().ErrorDlg(text);
}

void TAddImageForm::ClearPreview() {
    Lab_ImageSize->setText(QString());
    // The constructor stores a TPreviewImage in Image, which makes this cast hold.
    static_cast<TPreviewImage*>(Image)->ClearPicture();
}

void TAddImageForm::ImageTreeChange() {
    const int row = SelectedRow();
    // With nothing selected, the preview keeps what it shows.
    if (row < 0)
        return;
    QByteArray png;
    try {
        // A picture the store does not return leaves the previous preview in place without a
        // message.
        if (!ReadLibraryImage(FModel->Node(row).ID, png))
            return;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    QImage picture;
    try {
        // A picture that cannot be decoded also leaves the previous preview, without a message.
        picture = ImageFromStream(png);
    } catch (const std::exception&) {
        return;
    }
    if (picture.isNull())
        return;
    Lab_ImageSize->setText(tr("尺寸: %1x%2").arg(picture.width()).arg(picture.height()));
    static_cast<TPreviewImage*>(Image)->SetPicture(picture);
}

void TAddImageForm::Btn_AddImageClick() {
    FHost.PlaySound(1);
    QString fileName;
    // The filter uses "description|pattern" form; a cancelled dialog adds nothing.
    if (FHost.RunOpenDialog(QStringLiteral("( Png File )|*.png"), fileName))
        AddImageFile(fileName);
}

bool TAddImageForm::AddImageFile(const QString& fileName) {
    return AddOneImageFile(fileName, nullptr);
}

bool TAddImageForm::AddOneImageFile(const QString& fileName, QString* error) {
    const auto refuse = [&](const QString& text) {
        if (error)
            *error = text;
        else
            ShowError(text);
        return false;
    };
    // The name ends at the first dot, so "logo.final.png" is stored as "logo".
    QString name = QFileInfo(fileName).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.left(dot);

    QFile file(fileName);
    // refuse puts the text in error when one is given, else shows it at once; it always returns
    // false.
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(tr("无法打开文件 \"%1\".").arg(QDir::toNativeSeparators(fileName)));
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // Decoded straight (not premultiplied), so that re-encoding keeps every pixel exactly.
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, "png");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    // Both the raw signature and a readable header size are required before anything is decoded.
    if (!IsPngSignature(bytes) || !size.isValid()) {
        return refuse(tr("所选文件不是有效的PNG图像."));
    }
    // The product is taken in 64 bits, so 50000x50000 cannot overflow int before the comparison.
    if (qint64(size.width()) * size.height() > MaxImagePixels) {
        return refuse(tr("图像过大,无法添加到图像库."));
    }
    // Four bytes a pixel at the largest allowed size, plus 1 MB for the rounding down. Qt's
    // process-wide limit is raised only when it is set (0 means none) and lower than that.
    constexpr int neededMegabytes = int(MaxImagePixels * 4 / (1024 * 1024)) + 1;
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMegabytes)
        QImageReader::setAllocationLimit(neededMegabytes);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return refuse(tr("所选文件不是有效的PNG图像."));
    }
    QByteArray png;
    {
        // The buffer and writer close at the end of this block, before png is used.
        QBuffer target(&png);
        target.open(QIODevice::WriteOnly);
        QImageWriter writer(&target, "png");
        if (!writer.write(picture)) {
            return refuse(tr("无法编码图像."));
        }
    }

    TImageNode node;
    node.Text = ShortName(name);
    node.Height = picture.height();
    node.Width = picture.width();
    try {
        // The identifier is taken from the store before the entry is added. An exception from
        // either call becomes the refusal text.
        node.ID = NewLibraryImageID();
        AddLibraryImage(name, node.Height, node.Width, png, node.ID);
    } catch (const std::exception& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    // Only now that the store holds the entry does the list show it.
    FModel->ForgetThumbnail(node.ID);
    FModel->Append(node);
    // The new row is last, so the list scrolls to the end.
    ImageTree->scrollTo(FModel->index(FModel->Count() - 1));
    return true;
}

int TAddImageForm::AddImageFiles(const QStringList& fileNames) {
    if (fileNames.size() == 1)
        return AddImageFile(fileNames.first()) ? 1 : 0;
    // Several files: one box at the end says why files were left out; the details list them,
    // grouped by reason, in the order they came.
    int added = 0;
    QStringList reasons;
    QList<QStringList> refused;
    for (const QString& fileName : fileNames) {
        QString reason;
        if (AddOneImageFile(fileName, &reason)) {
            ++added;
            continue;
        }
        // Refusals are grouped by identical text. Open failures name the file, so each unopened
        // file forms its own group.
        qsizetype i = reasons.indexOf(reason);
        if (i < 0) {
            reasons << reason;
            refused << QStringList();
            i = reasons.size() - 1;
        }
        refused[i] << QStringLiteral("    %1").arg(QDir::toNativeSeparators(fileName));
    }
    // When every file was added, no box appears.
    if (reasons.isEmpty())
        return added;
    QStringList details;
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        // A blank line separates the groups in the details.
        if (!details.isEmpty())
            details << QString();
        details << reasons[i] << refused[i];
    }
    const QStringList lines =
        QStringList{tr("%n 个文件未添加到图像库.", nullptr, int(fileNames.size() - added))} + reasons;
    FHost.MessageBox().ErrorDlg(lines.join(QStringLiteral("\r\n")), details.join(QLatin1Char('\n')));
    return added;
}

QStringList TAddImageForm::DroppedFiles(const QMimeData* mime) {
    QStringList files;
    // Only local files count; directories are skipped. Non-PNG files are accepted here and refused
    // when added.
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir())
            files << path;
    }
    return files;
}

void TAddImageForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TAddImageForm::dragMoveEvent(QDragMoveEvent* event) {
    // The drop must be accepted again on every move, or it is refused at release.
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TAddImageForm::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Added once the drop has ended: a box shown inside the drop would keep the dragging
    // program waiting for its answer.
    QTimer::singleShot(0, this, [this, files] { AddImageFiles(files); });
}

void TAddImageForm::Btn_AddClick() {
    // Placing is refused while the base image's size is zero.
    if (FHost.BaseImage().GetImageSize() == 0) {
        ShowError(tr("未创建底图无法添加."));
        return;
    }
    FHost.PlaySound(1);
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Copied, so the node stays valid whatever the host does with the list.
    const TImageNode node = FModel->Node(row);
    QByteArray png;
    try {
        if (!ReadLibraryImage(node.ID, png))
            return;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The label gets its own copy of the row's record.
    if (!FHost.PlaceImageLabel(png, node))
        ShowError(tr("图像库中的图像已损坏,无法添加."));
}

void TAddImageForm::ImageTreeDblClick() {
    Btn_AddClick();
}

void TAddImageForm::Delete1Click() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The identifier is read before the question box, which waits for the answer.
    const int id = FModel->Node(row).ID;
    if (!FHost.MessageBox().QuestionDlg(
            tr("确定从图像库删除 \"%1\"?\r\n删除后无法恢复.").arg(FModel->Node(row).Text)))
        return;
    // If the store does not delete, every row stays.
    if (!DeleteLibraryImage(id)) {
        ShowError(tr("无法从图像库删除该图像."));
        return;
    }
    // The store deletes by identifier, so every row holding it is gone from the table.
    FModel->ForgetThumbnail(id);
    // Walks backwards, so removing a row does not shift the rows still to be checked.
    for (int i = FModel->Count() - 1; i >= 0; --i)
        if (FModel->Node(i).ID == id)
            FModel->Remove(i);
    // Both the selection and the preview are cleared, since the removed row was the one shown.
    ImageTree->selectionModel()->clear();
    ClearPreview();
}

void TAddImageForm::Btn_VacuumClick() {
    FHost.PlaySound(1);
    try {
        VacuumImageLibrary();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TAddImageForm::ImageSizeMenuClick(int size) {
    const int row = SelectedRow();
    // Acts only with a selected row and a positive size.
    if (row < 0 || size <= 0)
        return;
    const int id = FModel->Node(row).ID;
    const QString text = FModel->Node(row).Text;
    try {
        QByteArray png;
        if (!ReadLibraryImage(id, png))
            return;
        // The stored picture is replaced for good, so the user confirms it first.
        if (!FHost.MessageBox().QuestionDlg(tr("确定将 \"%1\" 的图像改为 %2x%2?\r\n图像库中的原图将被替换.")
                                                .arg(text, QString::number(size))))
            return;
        // Width and height are both requested as size. An empty result stores nothing.
        const QByteArray resized = ResizeImageStream(png, size, size, InterpolationModeHighQualityBicubic);
        if (resized.isEmpty())
            return;
        // If the picture is not replaced, the height and width columns stay as they were.
        if (!UpdateLibraryImage(id, resized))
            return;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The height and width columns are written only after the picture has been replaced.
    UpdateLibraryString(id, QString::fromLatin1(ColHeight), QString::number(size));
    UpdateLibraryString(id, QString::fromLatin1(ColWidth), QString::number(size));
    // The store updates by identifier: every row holding it now has the new picture.
    FModel->ForgetThumbnail(id);
    // Every row with this identifier gets the new size and is repainted, which decodes its
    // thumbnail again.
    for (int i = 0; i < FModel->Count(); ++i) {
        TImageNode& node = FModel->Node(i);
        if (node.ID == id) {
            node.Height = size;
            node.Width = size;
            FModel->Changed(i);
        }
    }
    // Reloads the preview, so it shows the new picture and its size.
    ImageTreeChange();
}

} // namespace moyin
