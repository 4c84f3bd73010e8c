#pragma once
// The image library dialog: lists the library's pictures, previews, adds, deletes, resizes and
// compacts them, and places the selected one on the workspace as an image label.
#include "core/Labels.h"

#include <QAbstractListModel>
#include <QCache>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QStyledItemDelegate>
#include <vector>

class QFrame;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QToolButton;
class QWidget;

namespace moyin {

class IMainHost;

// The rows of the list: one TImageNode each, in the order they were added. The decoration of a
// row is a thumbnail of its stored picture, read the first time the row is drawn and kept per
// identifier, so a large library opens as fast as a small one.
class TImageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TImageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Append(const TImageNode& node);
    void Remove(int row);
    void Changed(int row);
    TImageNode& Node(int row) { return FNodes[size_t(row)]; }
    const TImageNode& Node(int row) const { return FNodes[size_t(row)]; }
    int Count() const { return int(FNodes.size()); }

    // The picture of row scaled into ThumbnailSize x ThumbnailSize (keeping its proportions, never
    // enlarged); null when the row has no readable picture.
    QImage Thumbnail(int row) const;
    // Drops the kept thumbnail of an identifier whose picture changed or went.
    void ForgetThumbnail(int id);
    // How many thumbnails were made from the store so far.
    int ThumbnailsMade() const { return FThumbnailsMade; }

    static constexpr int ThumbnailSize = 32;

private:
    std::vector<TImageNode> FNodes;
    mutable QCache<int, QImage> FThumbnails;
    mutable int FThumbnailsMade = 0;
};

// Draws a row as two lines, the bold name, then "长=H 宽=W" in blue, and the thumbnail at the
// right end.
class TImageRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TImageRowDelegate(const TImageListModel& model, QObject* parent);
    void SetFontHeight(int height) { FFontHeight = height; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int RowHeight = 36;

private:
    const TImageListModel& FModel;
    int FFontHeight = 13;
};

class TAddImageForm : public QDialog {
    Q_OBJECT
public:
    TAddImageForm(IMainHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally; it stays open while pictures are placed.
    void Execute();

    // The twelve square sizes of the size menu.
    static const std::vector<int>& ImageSizes();

    // Handlers; public so that tests drive the dialog as a person would.
    void FormShow();
    void Btn_AddImageClick();
    // Adds one PNG file; true when the library took it.
    bool AddImageFile(const QString& fileName);
    // Adds files one after another, as the add button adds each; a refusal does not stop the
    // rest. Returns how many the library took.
    int AddImageFiles(const QStringList& fileNames);
    // The local files (not folders) among the URLs of a drop, in order.
    static QStringList DroppedFiles(const QMimeData* mime);
    void Btn_AddClick();
    void Btn_VacuumClick();
    void Delete1Click();
    void ImageSizeMenuClick(int size);
    void ImageTreeChange();
    void ImageTreeDblClick();

    // The list as it stands.
    const TImageListModel& Rows() const { return *FModel; }
    // Makes row the only selected one (-1 clears the selection).
    void SelectRow(int row);
    int SelectedRow() const;
    unsigned FontHeight() const { return FFontHeight; }

    QWidget* Toolbar = nullptr;
    QToolButton* Btn_AddImage = nullptr;
    QToolButton* Btn_Add = nullptr;
    QToolButton* Btn_Vacuum = nullptr;
    QListView* ImageTree = nullptr;
    QFrame* Gb_Viwe = nullptr;
    QLabel* Image = nullptr;
    QLabel* Lab_ImageSize = nullptr;
    QMenu* PM_Images = nullptr;
    QAction* Add1 = nullptr;
    QAction* Delete1 = nullptr;
    QMenu* CISize1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // With error set, a refusal is written there instead of being shown.
    bool AddOneImageFile(const QString& fileName, QString* error);
    static int ReadImageRow(void* user, int count, char** values, char** names);
    unsigned MeasureFontHeight() const;
    void BuildImageSizeMenu();
    void ClearPreview();
    void ShowError(const QString& text);

    IMainHost& FHost;
    TImageListModel* FModel = nullptr;
    TImageRowDelegate* FDelegate = nullptr;
    unsigned FFontHeight = 0;
    int FTag = 0;
};

} // namespace moyin
