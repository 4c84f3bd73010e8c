/*
 * Shows a batch's thumbnail grid. Start plans the file list, fills grey placeholder rows and
 * queues a few loops on the shared pool, which claim pictures from the atomic counter in a shared
 * TRun. Each result is posted to the GUI thread, where Arrived updates its row only if that run is
 * still the current one. A double-click renders one picture at full size on the pool, and ShowFull
 * opens it in its own dialog. Workers hold TRun by shared_ptr and the widget by QPointer, so a new
 * run or a deleted widget leaves them nothing invalid to touch.
 */
#include "batch/BatchPreview.h"

#include "batch/BatchPlan.h"
#include "batch/ThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

namespace moyin {

// State of one preview run shared with its workers: Next hands out row indices, and Cancel stops
// the loops between pictures.
struct TBatchPreview::TRun {
    QStringList Files;
    DrawScene Scene;
    TBatchOptions Options;
    std::atomic<int> Next{0};
    std::atomic<bool> Cancel{false};
};

namespace {

// Item data key for the clipped flag, set in Arrived and read by IsClipped.
constexpr int ClippedRole = Qt::UserRole + 1;

// A clipped picture gets a red frame, so it stands out in a grid of hundreds.
QPixmap Thumb(const TPreviewPicture& p) {
    QPixmap pixmap = QPixmap::fromImage(p.Image);
    if (p.Clipped && !pixmap.isNull()) {
        QPainter painter(&pixmap);
        // The pen grows with the thumbnail but is at least 3 wide; a 160-pixel thumbnail gives 160
        // / 40 = 4.
        painter.setPen(QPen(QColor(230, 30, 30), std::max(3, pixmap.width() / 40)));
        painter.setBrush(Qt::NoBrush);
        // The inset keeps the whole frame inside the pixmap.
        painter.drawRect(pixmap.rect().adjusted(1, 1, -2, -2));
    }
    return pixmap;
}

} // namespace

TBatchPreview::TBatchPreview(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("BatchPreview"));
    setViewMode(QListView::IconMode);
    setIconSize(QSize(ThumbSide, ThumbSide));
    setGridSize(QSize(ThumbSide + 24, ThumbSide + 40));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(true);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenFull(row(item)); });
}

TBatchPreview::~TBatchPreview() {
    // Only flags the run; loops still working finish their current picture, and its result is
    // dropped because self is then null.
    Cancel();
}

void TBatchPreview::Cancel() {
    if (FRun)
        FRun->Cancel = true;
}

bool TBatchPreview::IsClipped(int r) const {
    const QListWidgetItem* it = item(r);
    return it && it->data(ClippedRole).toBool();
}

void TBatchPreview::Start(const TBatchOptions& options, const DrawScene& scene) {
    // The old run is cancelled before FRun is replaced, so its loops stop and any late results
    // fail the FRun == run check.
    Cancel();
    clear();
    FReady = 0;
    FClipped = 0;
    auto run = std::make_shared<TRun>();
    run->Files = PlanBatch(options).Files;
    run->Scene = CachedScene(scene); // the store is read here, never on the workers
    run->Options = options;
    FRun = run;
    // Placeholder 160 x 120 in light grey until the thumbnail arrives.
    QPixmap blank(ThumbSide, ThumbSide * 3 / 4);
    blank.fill(QColor(224, 224, 224));
    const QIcon waiting(blank);
    // Rows are added in Files order, so row i is Files[i], which Arrived and OpenFull rely on.
    for (const QString& file : run->Files) {
        auto* it = new QListWidgetItem(waiting, QFileInfo(file).fileName(), this);
        it->setToolTip(QDir::toNativeSeparators(file));
    }
    emit Progress(0, int(run->Files.size()));
    // A few loops on the pool, each taking the next picture: the queue never holds the whole
    // folder, and a cancel leaves at most one thumbnail per worker to finish. No more loops than
    // cores: decoding is all processor work, and a worker stays free for a double-click.
    const int workers =
        std::min({ThreadPool().Size(), std::max(1, QThread::idealThreadCount()), int(run->Files.size())});
    QPointer<TBatchPreview> self(this);
    for (int w = 0; w < workers; ++w)
        ThreadPool().Queue([run, self] {
            // Next++ is atomic, so each index goes to exactly one loop; Cancel is checked before
            // each claim.
            for (int i; !run->Cancel && (i = run->Next++) < run->Files.size();) {
                const QSize box(ThumbSide, ThumbSide);
                TPreviewPicture p = RenderPreview(run->Files[i], i + 1, run->Scene, run->Options, box);
                // Posting to the application object runs the lambda on the GUI thread, where the
                // widget may be touched.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, run, i, p = std::move(p)] {
                        if (self && self->FRun == run)
                            self->Arrived(i, p);
                    },
                    Qt::QueuedConnection);
            }
        });
}

void TBatchPreview::Arrived(int r, const TPreviewPicture& p) {
    QListWidgetItem* it = item(r);
    if (!it)
        return;
    // Failed pictures count too, so Finished turns true once every row has an answer.
    ++FReady;
    const QString file = QDir::toNativeSeparators(FRun->Files[r]);
    // A failed picture keeps its placeholder, is greyed, and its tooltip gets the reason.
    if (p.Image.isNull()) {
        it->setToolTip(QStringLiteral("%1\n%2").arg(file, p.Error));
        it->setForeground(QColor(128, 128, 128));
    } else {
        it->setIcon(QIcon(Thumb(p)));
        QString tip =
            QStringLiteral("%1\n%2 x %3").arg(file).arg(p.OutputSize.width()).arg(p.OutputSize.height());
        if (p.Clipped) {
            ++FClipped;
            it->setData(ClippedRole, true);
            it->setForeground(QColor(200, 0, 0));
            tip += QLatin1Char('\n') + tr("有标签超出图片范围: %1").arg(p.ClippedLabels);
        }
        it->setToolTip(tip);
    }
    emit Progress(FReady, count());
}

void TBatchPreview::OpenFull(int r) {
    // The run is copied so the picture comes from this run's files even if Start replaces FRun
    // meanwhile.
    if (!FRun || r < 0 || r >= FRun->Files.size())
        return;
    auto run = FRun;
    QPointer<TBatchPreview> self(this);
    setCursor(Qt::BusyCursor);
    ThreadPool().Queue([run, self, r] {
        // An empty box renders at the run's output size.
        TPreviewPicture p = RenderPreview(run->Files[r], r + 1, run->Scene, run->Options, QSize());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, r, p = std::move(p)] {
                // The busy cursor is only reset when the widget still exists; the picture is shown
                // even if a new run has started.
                if (!self)
                    return;
                self->unsetCursor();
                self->ShowFull(run->Files[r], p);
            },
            Qt::QueuedConnection);
    });
}

void TBatchPreview::ShowFull(const QString& file, const TPreviewPicture& p) {
    // One full view at a time; WA_DeleteOnClose deletes the old one and the QPointer goes null.
    if (FFullView)
        FFullView->close();
    auto* view = new QDialog(window());
    view->setObjectName(QStringLiteral("BatchPreviewFull"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QFileInfo(file).fileName());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(view);
    auto* picture = new QLabel(scroll);
    picture->setObjectName(QStringLiteral("FullPicture"));
    if (p.Image.isNull())
        picture->setText(p.Error);
    else
        picture->setPixmap(QPixmap::fromImage(p.Image));
    scroll->setWidget(picture);
    layout->addWidget(scroll);
    if (p.Clipped) {
        auto* note = new QLabel(tr("有标签超出图片范围: %1").arg(p.ClippedLabels), view);
        note->setStyleSheet(QStringLiteral("color: #c80000; padding: 4px;"));
        layout->addWidget(note);
    }
    view->resize(1000, 750);
    FFullView = view;
    view->show();
    emit FullViewShown();
}

TBatchPreviewDialog::TBatchPreviewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BatchPreviewDialog"));
    setWindowTitle(tr("预览"));
    auto* layout = new QVBoxLayout(this);
    Grid = new TBatchPreview(this);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("PreviewStatus"));
    layout->addWidget(Grid, 1);
    layout->addWidget(Status);
    resize(860, 620);
    // The status line is rebuilt on every Progress, reading the clipped count at that moment.
    connect(Grid, &TBatchPreview::Progress, this, [this](int ready, int total) {
        QString text = tr("共 %1 个图像, 已显示 %2 个.").arg(total).arg(ready);
        if (Grid->ClippedCount() > 0)
            text +=
                QLatin1Char(' ') + tr("其中 %1 个有标签超出图片范围 (红框标出).").arg(Grid->ClippedCount());
        text += QLatin1Char(' ') + tr("双击查看原大小.");
        Status->setText(text);
    });
}

void TBatchPreviewDialog::Start(const TBatchOptions& options, const DrawScene& scene) {
    Grid->Start(options, scene);
}

void TBatchPreviewDialog::done(int result) {
    // Pending thumbnails stop whenever the dialog finishes through done, whether accepted or
    // rejected.
    Grid->Cancel();
    QDialog::done(result);
}

} // namespace moyin
