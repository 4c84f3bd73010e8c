#pragma once
// The look before a batch run: the input folder's pictures as thumbnails with the labels drawn as
// the run will draw them, clipped ones marked. Thumbnails are made on the worker pool, so the grid
// fills while the dialog stays responsive; a double-click shows one picture at full size.
#include "batch/BatchJob.h"
#include "batch/BatchPreviewRender.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <memory>

class QLabel;

namespace moyin {

class TBatchPreview : public QListWidget {
    Q_OBJECT
public:
    static constexpr int ThumbSide = 160;

    explicit TBatchPreview(QWidget* parent = nullptr);
    ~TBatchPreview() override;

    // Lists the pictures the run would take and starts drawing their thumbnails; a preview still
    // going is dropped.
    void Start(const TBatchOptions& options, const DrawScene& scene);
    // Thumbnails not started yet are not made.
    void Cancel();

    int Ready() const { return FReady; }          // thumbnails arrived (failed ones included)
    int ClippedCount() const { return FClipped; } // of those, pictures with labels outside them
    bool IsClipped(int row) const;
    bool Finished() const { return FReady == count(); }
    // The full-size window last opened by a double-click; null before.
    QDialog* FullView() const { return FFullView; }
    // Draws the picture of row at full size in the background, then shows it.
    void OpenFull(int row);

signals:
    void Progress(int ready, int total);
    void FullViewShown();

private:
    struct TRun;
    void Arrived(int row, const TPreviewPicture& picture);
    void ShowFull(const QString& file, const TPreviewPicture& picture);

    std::shared_ptr<TRun> FRun;
    int FReady = 0;
    int FClipped = 0;
    QPointer<QDialog> FFullView;
};

// The preview in a window of its own, with a line saying how far it got.
class TBatchPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBatchPreviewDialog(QWidget* parent = nullptr);
    void Start(const TBatchOptions& options, const DrawScene& scene);
    TBatchPreview* Grid = nullptr;
    QLabel* Status = nullptr;

protected:
    void done(int result) override;
};

} // namespace moyin
