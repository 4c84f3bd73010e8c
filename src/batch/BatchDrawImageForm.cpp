/*
 * Runs a batch job that draws the current labels onto every picture in a folder and saves the
 * results to a folder or a ZIP archive, through a modal dialog that gathers the options, checks
 * them and reports what happened. A click on the run button checks the paths, fixes the scene and
 * copies the controls into a TBatchOptions. It then starts a coroutine that does the work on a
 * worker thread and hands progress and the result back to the window thread. The dialog and the
 * coroutine share a TRunState: a stop flag that either side may set, and a busy flag guarded by a
 * mutex and condition variable that the destructor waits on. At the end, BatchEndMessage turns the
 * TBatchResult into a short summary plus a per-file detail list, and the run's JSONL report can be
 * copied to a file the user picks.
 */
#include "batch/BatchDrawImageForm.h"

#include "batch/BatchPreview.h"
#include "batch/Fibers.h"
#include "components/DirDialog.h"
#include "components/MessageBox.h"
#include "components/SmallControls.h"
#include "dialogs/MainHost.h"
#include "library/Arrangement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

namespace moyin {

// ---- end of a run ----

namespace {

// Makes two spellings of one path compare equal by fixing separators, making the path absolute and
// cleaning it, so "C:\out\a.zip" and "C:/out/./a.zip" give the same string.
QString SameFile(const QString& path) {
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

} // namespace

// Returns the summary text and a separate detail text. A clean run, for example 10 found and 10
// written with nothing renamed, damaged, stopped or listed, gives only the first line; any
// deviation adds the count lines below.
TBatchEndMessage BatchEndMessage(const TBatchResult& r, const TBatchOptions& options) {
    QStringList lines{QCoreApplication::translate("BatchSummary", "批量处理已完成.")};
    if (r.Stopped)
        lines << QCoreApplication::translate("BatchSummary", "已停止处理.");
    // True when the run saved its archive under a different name than the output path asked for;
    // this alone is enough to show the counts and the extra line below.
    const bool besideArchive =
        options.OutZip && !r.Archive.isEmpty() && SameFile(r.Archive) != SameFile(options.OutPath);
    if (r.Written != r.Found || r.Renamed > 0 || r.Stopped || !r.Error.isEmpty() || r.Damaged > 0 ||
        !r.Issues.empty() || besideArchive) {
        // Example: 10 found, 7 written, 2 undecodable and 1 failed gives this line, the
        // undecodable line and the failure line.
        lines << QCoreApplication::translate("BatchSummary", "共找到 %1 个图像文件, 已写入 %2 个.")
                     .arg(r.Found)
                     .arg(r.Written);
        if (r.Renamed > 0)
            lines << QCoreApplication::translate("BatchSummary", "其中 %1 个因重名另取了文件名.")
                         .arg(r.Renamed);
        if (r.Undecodable > 0)
            lines << QCoreApplication::translate("BatchSummary", "%1 个不是可识别的图像, 已跳过.")
                         .arg(r.Undecodable);
        // The same count reads as "still written" or "not written" depending on the option the run
        // used.
        if (r.Damaged > 0)
            lines << (options.AllowDamaged
                          ? QCoreApplication::translate("BatchSummary", "%1 个图像数据不完整, 仍已输出.")
                          : QCoreApplication::translate("BatchSummary", "%1 个图像数据不完整, 未输出."))
                         .arg(r.Damaged);
        if (r.Clipped > 0)
            lines << (options.SkipClipped
                          ? QCoreApplication::translate("BatchSummary",
                                                        "%1 个图像上有标签超出图片范围, 未输出.")
                          : QCoreApplication::translate("BatchSummary", "%1 个图像上有标签超出图片范围."))
                         .arg(r.Clipped);
        // Pictures left out for their clipped labels are counted as not written, not as failures.
        const int failed = options.SkipClipped ? r.Failed - r.Clipped : r.Failed;
        if (failed > 0)
            lines << QCoreApplication::translate("BatchSummary", "%1 个读取或写入失败.").arg(failed);
        // Pictures the run never reached, e.g. stopped after 6 of 10 leaves 4.
        const int left = r.Found - r.Processed;
        if (left > 0)
            lines << QCoreApplication::translate("BatchSummary", "%1 个未处理.").arg(left);
    }
    if (besideArchive)
        lines << QCoreApplication::translate("BatchSummary", "未替换已有的压缩文件, 本次结果保存为 \"%1\".")
                     .arg(QDir::toNativeSeparators(r.Archive));

    // Per file, grouped by what happened, in input order within a group.
    struct TGroup {
        TBatchFileIssue::Kind kind;
        QString heading;
    };
    // The order of this table is the order of the sections in the detail text, whatever order the
    // issues arrived in.
    const TGroup groups[] = {
        {TBatchFileIssue::Undecodable,
         QCoreApplication::translate("BatchSummary", "不是可识别的图像, 已跳过:")},
        {TBatchFileIssue::TooLarge, QCoreApplication::translate("BatchSummary", "图像过大, 已跳过:")},
        {TBatchFileIssue::Damaged,
         options.AllowDamaged ? QCoreApplication::translate("BatchSummary", "图像数据不完整, 仍已输出:")
                              : QCoreApplication::translate("BatchSummary", "图像数据不完整, 未输出:")},
        {TBatchFileIssue::Failed, QCoreApplication::translate("BatchSummary", "读取或写入失败:")},
        {TBatchFileIssue::Clipped, QCoreApplication::translate("BatchSummary", "有标签超出图片范围:")},
    };
    QStringList details;
    for (const TGroup& g : groups) {
        QStringList files;
        // Each group scans the whole issue list, so issues keep their input order inside a group;
        // a kind not in the table is never listed.
        for (const TBatchFileIssue& issue : r.Issues) {
            if (issue.kind != g.kind)
                continue;
            const QString file = QDir::toNativeSeparators(issue.File);
            // A file is indented under its heading, with its reason after a colon when the issue
            // carries one.
            files << (issue.Reason.isEmpty() ? QStringLiteral("    %1").arg(file)
                                             : QStringLiteral("    %1: %2").arg(file, issue.Reason));
        }
        if (files.isEmpty())
            continue;
        // A blank line separates sections; it goes before every section except the first one that
        // actually has files.
        if (!details.isEmpty())
            details << QString();
        details << g.heading << files;
    }
    // Lossless fallbacks come last, after every issue group, and get the same blank-line
    // separation.
    if (!r.LosslessFallbacks.isEmpty()) {
        if (!details.isEmpty())
            details << QString();
        details << QCoreApplication::translate("BatchSummary", "未能无损保留, 已按常规方式处理:");
        for (const QString& entry : r.LosslessFallbacks)
            details << QStringLiteral("    %1").arg(entry);
    }
    // Both texts are newline-joined; the details are empty when no issue or fallback was recorded.
    return {lines.join(QLatin1Char('\n')), details.join(QLatin1Char('\n'))};
}

// ---- path bar ----

TBatchPathBar::TBatchPathBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PathBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    // Four slots separated by ">": even slots hold fixed captions, odd slots hold the counts that
    // RunProgress writes, and those two get a minimum width of 40.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            row->addWidget(new QLabel(QStringLiteral(">"), this));
        FItems[i] = new QLabel(this);
        FItems[i]->setObjectName(QStringLiteral("PathItem%1").arg(i));
        FItems[i]->setMinimumWidth(i % 2 ? 40 : 0);
        row->addWidget(FItems[i]);
    }
    row->addStretch(1);
    FItems[0]->setText(tr("需处理"));
    FItems[2]->setText(tr("已处理"));
}

// Out-of-range indexes give an empty string instead of touching FItems.
QString TBatchPathBar::Item(int index) const {
    return index >= 0 && index < 4 ? FItems[index]->text() : QString();
}

// Out-of-range indexes are ignored.
void TBatchPathBar::SetItem(int index, const QString& text) {
    if (index >= 0 && index < 4)
        FItems[index]->setText(text);
}

// ---- the run ----

// The run as one straight sequence: the worker part and the finishing steps on the window thread.
struct TBatchFiberAccess {
    // The parameters are taken by value so the options, scene and shared state live in the
    // coroutine frame for the whole run. The form is held by QPointer, so it reads as null once
    // the dialog has been destroyed.
    static TFiber Run(QPointer<TBatchDrawImageForm> form,
                      std::shared_ptr<TBatchDrawImageForm::TRunState> state, TBatchOptions options,
                      DrawScene scene) {
        // Everything up to the switch back runs off the window thread, so it must not touch
        // widgets directly.
        co_await SwitchToWorkerThread();
        TBatchResult result;
        QString error;
        try {
            // A std::exception thrown by the run becomes the error text and leaves result
            // default-constructed; the finishing steps still run.
            result = RunBatch(options, scene, state->StopDraw, [form](int total, int done) {
                // Progress reaches the controls on the window thread; a closed dialog just misses it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [form, total, done] {
                        // Checked when the queued call is delivered, not when it was posted, so a
                        // dialog destroyed in between is skipped.
                        if (form)
                            form->RunProgress(total, done);
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Cleared on the worker before switching back, so a destructor already blocked on the
        // window thread waiting for this flag can return.
        state->SetWorkerBusy(false);
        co_await SwitchToMainThread();
        // The dialog may have been destroyed while the worker ran; the finishing steps then do
        // nothing.
        if (form)
            form->RunFinished(result, error);
    }
};

namespace {

// Returns the caption's width plus the label spacing, so the caller can indent every row by the
// wider of the two captions.
int SetupFolderEdit(TlmLabBtnEdit& edit, const QString& caption) {
    edit.EditLabel()->SetCaption(caption);
    edit.EditLabel()->SetAutoSize(true);
    edit.RightButton()->SetStyle(bsFolder);
    edit.setMinimumHeight(24);
    edit.setMinimumWidth(300);
    return edit.EditLabel()->sizeHint().width() + edit.LabelSpacing();
}

QRadioButton* Radio(const QString& name, const QString& text, QWidget* parent) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

QSpinBox* SizeSpin(const QString& name, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // Zero is allowed here; the long-side spin narrows its own range afterwards.
    s->setRange(0, 999999);
    s->setMinimumWidth(90);
    return s;
}

} // namespace

TBatchDrawImageForm::TBatchDrawImageForm(IMainHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FRun(std::make_shared<TRunState>()) {
    setObjectName(QStringLiteral("BatchDrawImageForm"));
    setWindowTitle(tr("批量处理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 10);
    root->setSpacing(8);

    Edit_ImageFoler = new TlmLabBtnEdit(this);
    Edit_ImageFoler->setObjectName(QStringLiteral("Edit_ImageFoler"));
    Edit_Path = new TlmLabBtnEdit(this);
    Edit_Path->setObjectName(QStringLiteral("Edit_Path"));
    // Both edits are set up before the maximum is taken, so each row can be indented by the same
    // amount.
    const int captionWidth = std::max(SetupFolderEdit(*Edit_ImageFoler, tr("图像文件夹: ")),
                                      SetupFolderEdit(*Edit_Path, tr("输出路径: ")));
    auto* folderRow = new QHBoxLayout;
    folderRow->addSpacing(captionWidth);
    folderRow->addWidget(Edit_ImageFoler, 1);
    cb_Recursive = new QCheckBox(tr("包括子文件夹"), this);
    cb_Recursive->setObjectName(QStringLiteral("cb_Recursive"));
    folderRow->addWidget(cb_Recursive);
    root->addLayout(folderRow);

    auto* outRow = new QHBoxLayout;
    outRow->addSpacing(captionWidth);
    rb_OutFolder = Radio(QStringLiteral("rb_OutFolder"), tr("保存到文件夹"), this);
    rb_OutZip = Radio(QStringLiteral("rb_OutZip"), tr("保存到ZIP"), this);
    cb_ZipFolder = new QCheckBox(tr("Zip包括文件夹"), this);
    cb_ZipFolder->setObjectName(QStringLiteral("cb_ZipFolder"));
    auto* outGroup = new QButtonGroup(this);
    outGroup->addButton(rb_OutFolder);
    outGroup->addButton(rb_OutZip);
    // The default is output to a folder, so the ZIP sub-option starts checked but disabled until
    // rb_OutZipClick enables it.
    rb_OutFolder->setChecked(true);
    cb_ZipFolder->setChecked(true);
    cb_ZipFolder->setEnabled(false);
    outRow->addWidget(rb_OutFolder);
    outRow->addWidget(rb_OutZip);
    outRow->addWidget(cb_ZipFolder);
    outRow->addStretch(1);
    root->addLayout(outRow);

    auto* pathRow = new QHBoxLayout;
    pathRow->addSpacing(captionWidth);
    pathRow->addWidget(Edit_Path, 1);
    root->addLayout(pathRow);

    // Without the check the run draws the workspace labels, as it always did.
    auto* arrangementRow = new QHBoxLayout;
    arrangementRow->addSpacing(captionWidth);
    cb_Arrangement = new QCheckBox(tr("使用标签布局文件"), this);
    cb_Arrangement->setObjectName(QStringLiteral("cb_Arrangement"));
    cb_Arrangement->setToolTip(tr("不选时使用工作区中的标签"));
    Edit_Arrangement = new TlmLabBtnEdit(this);
    Edit_Arrangement->setObjectName(QStringLiteral("Edit_Arrangement"));
    // The check box in front is its caption; the edit's own would show its name behind the box.
    Edit_Arrangement->EditLabel()->SetCaption(QString());
    Edit_Arrangement->RightButton()->SetStyle(bsOpen);
    Edit_Arrangement->setMinimumHeight(24);
    Edit_Arrangement->setEnabled(false);
    arrangementRow->addWidget(cb_Arrangement);
    arrangementRow->addWidget(Edit_Arrangement, 1);
    root->addLayout(arrangementRow);

    Gb_BaseOptiions = new QGroupBox(tr("底图选项"), this);
    Gb_BaseOptiions->setObjectName(QStringLiteral("Gb_BaseOptiions"));
    auto* grid = new QGridLayout(Gb_BaseOptiions);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    rb_AutoSize = Radio(QStringLiteral("rb_AutoSize"), tr("原图大小"), Gb_BaseOptiions);
    rb_CustomSize = Radio(QStringLiteral("rb_CustomSize"), tr("自定义大小"), Gb_BaseOptiions);
    // One group makes the original, custom, fit and long-side radios exclusive with each other;
    // buttonToggled on it drives SizeKindClick.
    auto* sizeGroup = new QButtonGroup(this);
    sizeGroup->addButton(rb_AutoSize);
    sizeGroup->addButton(rb_CustomSize);
    rb_AutoSize->setChecked(true);
    se_Width = SizeSpin(QStringLiteral("se_Width"), Gb_BaseOptiions);
    se_Height = SizeSpin(QStringLiteral("se_Height"), Gb_BaseOptiions);
    rb_FitSize = Radio(QStringLiteral("rb_FitSize"), tr("等比缩放到宽长以内"), Gb_BaseOptiions);
    rb_LongSide = Radio(QStringLiteral("rb_LongSide"), tr("等比缩放到长边"), Gb_BaseOptiions);
    sizeGroup->addButton(rb_FitSize);
    sizeGroup->addButton(rb_LongSide);
    se_LongSide = SizeSpin(QStringLiteral("se_LongSide"), Gb_BaseOptiions);
    // Replaces the 0..999999 range from SizeSpin with 1..100000 and a default of 1920.
    se_LongSide->setRange(1, 100000);
    se_LongSide->setValue(1920);
    cb_Upscale = new QCheckBox(tr("允许放大"), Gb_BaseOptiions);
    cb_Upscale->setObjectName(QStringLiteral("cb_Upscale"));
    cb_Upscale->setToolTip(tr("小于目标大小的图像也放大; 否则保持原大小"));
    grid->addWidget(rb_AutoSize, 0, 0, 1, 2);
    grid->addWidget(rb_CustomSize, 0, 2, 1, 2);
    grid->addWidget(rb_FitSize, 1, 0, 1, 2);
    grid->addWidget(rb_LongSide, 1, 2, 1, 2);
    grid->addWidget(new QLabel(tr("宽: "), Gb_BaseOptiions), 2, 0, Qt::AlignRight);
    grid->addWidget(se_Width, 2, 1);
    grid->addWidget(new QLabel(tr("长: "), Gb_BaseOptiions), 2, 2, Qt::AlignRight);
    grid->addWidget(se_Height, 2, 3);
    grid->addWidget(new QLabel(tr("长边: "), Gb_BaseOptiions), 3, 0, Qt::AlignRight);
    grid->addWidget(se_LongSide, 3, 1);
    grid->addWidget(cb_Upscale, 3, 2, 1, 2);

    tk_ImageAlpha = new QSlider(Qt::Horizontal, Gb_BaseOptiions);
    tk_ImageAlpha->setObjectName(QStringLiteral("tk_ImageAlpha"));
    // One is the lowest value, so the base picture never becomes fully transparent; the tooltip
    // position in tk_ImageAlphaChange assumes this 1..100 span.
    tk_ImageAlpha->setRange(1, 100);
    tk_ImageAlpha->setValue(100);
    tk_ImageAlpha->setTickInterval(2);
    tk_ImageAlpha->setTickPosition(QSlider::TicksBelow);
    tk_ImageAlpha->setPageStep(10);
    grid->addWidget(new QLabel(tr("透明度: "), Gb_BaseOptiions), 4, 0, Qt::AlignRight);
    grid->addWidget(tk_ImageAlpha, 4, 1, 1, 3);

    cb_Gray = new QCheckBox(tr("灰度"), Gb_BaseOptiions);
    cb_Gray->setObjectName(QStringLiteral("cb_Gray"));
    auto* grayPanel = new QWidget(Gb_BaseOptiions); // the pair excludes each other within it
    grayPanel->setObjectName(QStringLiteral("Panel_Gray"));
    auto* grayRow = new QHBoxLayout(grayPanel);
    grayRow->setContentsMargins(0, 0, 0, 0);
    rb_DrawBeforeGray = Radio(QStringLiteral("rb_DrawBeforeGray"), tr("底图灰度"), grayPanel);
    rb_DrawAfferGray = Radio(QStringLiteral("rb_DrawAfferGray"), tr("成品图灰度"), grayPanel);
    rb_DrawAfferGray->setChecked(true);
    // Both stay disabled until the gray box is ticked; cb_GrayClick toggles them.
    rb_DrawBeforeGray->setEnabled(false);
    rb_DrawAfferGray->setEnabled(false);
    grayRow->addWidget(rb_DrawBeforeGray);
    grayRow->addWidget(rb_DrawAfferGray);
    grayRow->addStretch(1);
    grid->addWidget(cb_Gray, 5, 0);
    grid->addWidget(grayPanel, 5, 1, 1, 3);
    root->addWidget(Gb_BaseOptiions);

    Gb_PhotoOptions = new QGroupBox(tr("照片选项"), this);
    Gb_PhotoOptions->setObjectName(QStringLiteral("Gb_PhotoOptions"));
    auto* photo = new QGridLayout(Gb_PhotoOptions);
    photo->setHorizontalSpacing(8);
    photo->setVerticalSpacing(8);
    cb_AutoOrient = new QCheckBox(tr("按拍摄方向摆正图像"), Gb_PhotoOptions);
    cb_AutoOrient->setObjectName(QStringLiteral("cb_AutoOrient"));
    cb_AutoOrient->setToolTip(tr("按照片 EXIF 中记录的方向旋转, 与看图软件显示的一致"));
    cb_AutoOrient->setChecked(true);
    se_Quality = new QSpinBox(Gb_PhotoOptions);
    se_Quality->setObjectName(QStringLiteral("se_Quality"));
    // Zero shows the special text and OptionsFromControls turns it into BatchQualitySource; any
    // value 1..100 is passed through.
    se_Quality->setRange(0, 100);
    se_Quality->setSpecialValueText(tr("与原图相同"));
    se_Quality->setValue(75);
    se_Quality->setMinimumWidth(110);
    se_Quality->setToolTip(tr("JPEG 和 WebP 的质量 (1-100); WebP 为 100 时无损"));
    Cb_Metadata = new QComboBox(Gb_PhotoOptions);
    Cb_Metadata->setObjectName(QStringLiteral("Cb_Metadata"));
    // The item order must match the strip table in OptionsFromControls: 0 keeps all, 1 drops GPS,
    // 2 drops everything.
    Cb_Metadata->addItems({tr("全部保留"), tr("去除位置信息 (GPS)"), tr("全部去除")});
    Cb_Metadata->setToolTip(tr("拍摄信息, 版权, 作者等; 颜色配置文件总是保留"));
    cb_AllFormats = new QCheckBox(tr("处理所有支持的格式"), Gb_PhotoOptions);
    cb_AllFormats->setObjectName(QStringLiteral("cb_AllFormats"));
    cb_AllFormats->setToolTip(tr("除 .jpg, .png, .bmp 外, 也处理 .jpeg, .jpe, .webp, .tif, .tiff, "
                                 ".heic 和 .heif 文件"));
    photo->addWidget(cb_AutoOrient, 0, 0, 1, 2);
    photo->addWidget(cb_AllFormats, 0, 2, 1, 2);
    photo->addWidget(new QLabel(tr("JPEG 质量: "), Gb_PhotoOptions), 1, 0, Qt::AlignRight);
    photo->addWidget(se_Quality, 1, 1);
    photo->addWidget(new QLabel(tr("元数据: "), Gb_PhotoOptions), 1, 2, Qt::AlignRight);
    photo->addWidget(Cb_Metadata, 1, 3);
    cb_LosslessJpeg = new QCheckBox(tr("JPEG 无损保留标签以外的部分"), Gb_PhotoOptions);
    cb_LosslessJpeg->setObjectName(QStringLiteral("cb_LosslessJpeg"));
    cb_LosslessJpeg->setToolTip(tr("JPEG 原图输出为 JPEG 时, 只重新编码标签所在的小块, "
                                   "其余部分与原图完全相同 (成品图灰度时取原图的亮度); "
                                   "缩放, 底图灰度, 不透明度, 去除元数据或平铺标签时按常规方式处理"));
    photo->addWidget(cb_LosslessJpeg, 2, 0, 1, 2);
    cb_SkipClipped = new QCheckBox(tr("标签超出图片时不输出"), Gb_PhotoOptions);
    cb_SkipClipped->setObjectName(QStringLiteral("cb_SkipClipped"));
    cb_SkipClipped->setToolTip(tr("有标签部分落在图片以外时不写出该图片, 结束时列出; 不选时照常写出并列出"));
    photo->addWidget(cb_SkipClipped, 2, 2, 1, 2);
    root->addWidget(Gb_PhotoOptions);

    auto* runRow = new QHBoxLayout;
    runRow->addWidget(new QLabel(tr("图像类型: "), this));
    Cb_ArrExt = new QComboBox(this);
    Cb_ArrExt->setObjectName(QStringLiteral("Cb_ArrExt"));
    // Cb_ArrExtChange depends on this index order: 0 Png, 1 Jpg, 2 Bmp, 3 Webp.
    Cb_ArrExt->addItems(
        {QStringLiteral("Png"), QStringLiteral("Jpg"), QStringLiteral("Bmp"), QStringLiteral("Webp")});
    runRow->addWidget(Cb_ArrExt);
    runRow->addSpacing(12);
    cb_AllowDamaged = new QCheckBox(tr("损坏的图片也输出"), this);
    cb_AllowDamaged->setObjectName(QStringLiteral("cb_AllowDamaged"));
    cb_AllowDamaged->setToolTip(tr("数据不完整的图片也照常输出, 缺失的部分为灰色"));
    runRow->addWidget(cb_AllowDamaged);
    runRow->addStretch(1);
    Btn_Preview = new QPushButton(tr("预览"), this);
    Btn_Preview->setObjectName(QStringLiteral("Btn_Preview"));
    Btn_Preview->setToolTip(tr("执行前查看每个图像加上标签后的样子"));
    Btn_Preview->setAutoDefault(false);
    runRow->addWidget(Btn_Preview);
    Btn_Execute = new QPushButton(tr("执行"), this);
    Btn_Execute->setObjectName(QStringLiteral("Btn_Execute"));
    Btn_Stop = new QPushButton(tr("停止"), this);
    Btn_Stop->setObjectName(QStringLiteral("Btn_Stop"));
    Btn_Stop->setEnabled(false);
    Btn_Execute->setAutoDefault(false);
    Btn_Stop->setAutoDefault(false);
    runRow->addWidget(Btn_Execute);
    runRow->addWidget(Btn_Stop);
    Btn_SaveReport = new QPushButton(tr("保存报告"), this);
    Btn_SaveReport->setObjectName(QStringLiteral("Btn_SaveReport"));
    Btn_SaveReport->setEnabled(false);
    // Any existing file at the chosen path is replaced; SaveReport fails while a run is going or
    // when no report file was created.
    connect(Btn_SaveReport, &QPushButton::clicked, this, [this] {
        QString fileName;
        int filterIndex = 1;
        if (!FHost.RunSaveDialog(QStringLiteral("( JSONL FILE )|*.JSONL"), QStringLiteral("*.JSONL"),
                                 fileName, filterIndex))
            return;
        if (!SaveReport(fileName))
            FHost.MessageBox().WarningDlg(tr("无法保存报告."));
    });
    runRow->addWidget(Btn_SaveReport);
    root->addLayout(runRow);

    ProDrawImageAll = new QProgressBar(this);
    ProDrawImageAll->setObjectName(QStringLiteral("ProDrawImageAll"));
    // A 0..1 range with value 0 is the idle look; RunProgress widens it once the total is known.
    ProDrawImageAll->setRange(0, 1);
    ProDrawImageAll->setValue(0);
    ProDrawImageAll->setTextVisible(false);
    root->addWidget(ProDrawImageAll);
    PathBar = new TBatchPathBar(this);
    root->addWidget(PathBar);
    // The dialog follows the layout's size hint and can't be resized; together with the window
    // flag this keeps it fixed.
    root->setSizeConstraint(QLayout::SetFixedSize);

    lmDirDialog = new TlmDirDialog(this);
    lmDirDialog->setObjectName(QStringLiteral("lmDirDialog"));
    lmDirDialog->SetUlFlags(F_NEWDIALOGSTYLE);
    lmDirDialog->SetOwner(this);

    Edit_ImageFoler->setAcceptDrops(true);
    // Drag and drop on the folder edit goes through eventFilter, which accepts only a single local
    // folder.
    Edit_ImageFoler->installEventFilter(this);
    connect(Edit_ImageFoler, &TlmLabBtnEdit::RightButtonClick, this,
            [this] { Edit_ImageFolerRightButtonClick(Edit_ImageFoler); });
    connect(Edit_Path, &TlmLabBtnEdit::RightButtonClick, this, [this] { Edit_PathRightButtonClick(); });
    connect(rb_OutFolder, &QRadioButton::clicked, this, [this] { rb_OutZipClick(); });
    connect(rb_OutZip, &QRadioButton::clicked, this, [this] { rb_OutZipClick(); });
    connect(cb_Gray, &QCheckBox::clicked, this, [this] { cb_GrayClick(); });
    connect(tk_ImageAlpha, &QSlider::valueChanged, this, [this](int v) { tk_ImageAlphaChange(v); });
    connect(Btn_Execute, &QPushButton::clicked, this, [this] { Btn_ExecuteClick(); });
    connect(Btn_Stop, &QPushButton::clicked, this, [this] { Btn_StopClick(); });
    connect(Btn_Preview, &QPushButton::clicked, this, [this] { Btn_PreviewClick(); });
    // The arrangement path can only be edited or browsed while its check box is on.
    connect(cb_Arrangement, &QCheckBox::toggled, Edit_Arrangement, &QWidget::setEnabled);
    connect(Edit_Arrangement, &TlmLabBtnEdit::RightButtonClick, this, [this] {
        QString fileName;
        if (FHost.RunOpenDialog(tr("( 标签布局文件 )") + QStringLiteral("|*.json"), fileName))
            Edit_Arrangement->setText(fileName);
    });
    connect(sizeGroup, &QButtonGroup::buttonToggled, this, [this] { SizeKindClick(); });
    connect(Cb_ArrExt, &QComboBox::currentIndexChanged, this, [this] { Cb_ArrExtChange(); });
    // Brings the dependent controls in line with the initial values, since the change signals have
    // not fired yet.
    tk_ImageAlphaChange(tk_ImageAlpha->value());
    SizeKindClick();
    Cb_ArrExtChange();
}

// The flag is written under the lock the destructor's wait predicate reads it with; all waiters
// are woken after the lock is released.
void TBatchDrawImageForm::TRunState::SetWorkerBusy(bool busy) {
    {
        std::lock_guard lock(Lock);
        WorkerBusy = busy;
    }
    Changed.notify_all();
}

TBatchDrawImageForm::~TBatchDrawImageForm() {
    // A run still going ends after its current picture; its finishing steps no longer reach this
    // dialog. Waiting here keeps rendering from outliving the windows at shutdown.
    FRun->StopDraw = true;
    // Blocks the window thread until the worker clears WorkerBusy; with no run going the predicate
    // is already true and it returns at once.
    std::unique_lock lock(FRun->Lock);
    FRun->Changed.wait(lock, [this] { return !FRun->WorkerBusy; });
}

void TBatchDrawImageForm::Execute() {
    exec();
}

bool TBatchDrawImageForm::StopDraw() const {
    return FRun->StopDraw;
}

// Only shows asked for by the program, such as exec(), reset the form; a show coming from the
// window system, for example after a restore, leaves the entries as they are.
void TBatchDrawImageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Each showing starts from defaults: paths are cleared, sizes zero, PNG output, full opacity and
// no gray.
void TBatchDrawImageForm::FormShow() {
    Edit_ImageFoler->clear();
    Edit_Path->clear();
    se_Height->setValue(0);
    se_Width->setValue(0);
    Cb_ArrExt->setCurrentIndex(0);
    if (!FRunning) {
        // A run stopped by closing may still be writing its last picture: it keeps its buttons.
        Btn_Execute->setEnabled(true);
        Btn_Stop->setEnabled(false);
        // The stop flag is cleared only when no run is going; otherwise the closing run keeps its
        // stop request.
        FRun->StopDraw = false;
    }
    ProDrawImageAll->setValue(0);
    rb_AutoSize->setChecked(true);
    PathBar->SetItem(1, QString());
    PathBar->SetItem(3, QString());
    tk_ImageAlpha->setValue(100);
    tk_ImageAlphaChange(100);
    cb_Gray->setChecked(false);
    cb_GrayClick();
    // Writing damaged pictures is asked for run by run, never left on from an earlier showing.
    cb_AllowDamaged->setChecked(false);
    cb_Upscale->setChecked(false);
    cb_AutoOrient->setChecked(true);
    se_Quality->setValue(75);
    Cb_Metadata->setCurrentIndex(0);
    cb_AllFormats->setChecked(false);
    cb_Arrangement->setChecked(false); // the file chosen stays for the next time
    cb_LosslessJpeg->setChecked(false);
    cb_SkipClipped->setChecked(false);
    SizeKindClick();
    Cb_ArrExtChange();
    adjustSize();
    // Centres the resized dialog on the available area of its current screen.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Used by both closing paths, so the stop flag is set however the dialog goes away.
void TBatchDrawImageForm::FormClose() {
    FRun->StopDraw = true;
    if (PreviewDialog)
        PreviewDialog->close(); // its thumbnails stop with it
}

void TBatchDrawImageForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TBatchDrawImageForm::done(int result) {
    FormClose(); // Escape and every other way out stop a run as well
    QDialog::done(result);
}

void TBatchDrawImageForm::Edit_ImageFolerRightButtonClick(TlmLabBtnEdit* Sender) {
    FHost.PlaySound(1);
    // Sender is the edit that receives the chosen folder; Edit_PathRightButtonClick passes the
    // output edit here to reuse the same folder dialog.
    if (lmDirDialog->Execute() && Sender)
        Sender->setText(lmDirDialog->DirPath());
}

// Accepts exactly one local URL that names an existing directory and returns it cleaned and
// absolute with a trailing slash, e.g. "/home/u/pics/." becomes "/home/u/pics/"; two URLs, a
// remote URL or a file give an empty string.
QString TBatchDrawImageForm::DroppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QFileInfo folder(urls.first().toLocalFile());
    if (!folder.isDir())
        return QString();
    QString path = QDir::cleanPath(folder.absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool TBatchDrawImageForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Anything other than drag enter, move or drop on the folder edit goes to the default
    // handling.
    if (watched != Edit_ImageFoler ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QDialog::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event); // enter and move events are drop events too
    // Text dragged from elsewhere is left to the edit; dragged files and folders are ours.
    if (!drop->mimeData()->hasUrls())
        return QDialog::eventFilter(watched, event);
    const QString folder = DroppedFolder(drop->mimeData());
    // An unusable drop is refused and consumed, so the edit does not paste the URL as text.
    if (folder.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // Enter and move only accept; the text is set on the actual drop.
    if (type == QEvent::Drop)
        Edit_ImageFoler->setText(folder);
    return true;
}

void TBatchDrawImageForm::Edit_PathRightButtonClick() {
    // A folder target uses the folder dialog; only ZIP output asks for a file name.
    if (rb_OutFolder->isChecked()) {
        Edit_ImageFolerRightButtonClick(Edit_Path);
        return;
    }
    FHost.PlaySound(1);
    QString fileName;
    int filterIndex = 1;
    if (FHost.RunSaveDialog(QStringLiteral("( ZIP FILE )|*.ZIP"), QStringLiteral("*.ZIP"), fileName,
                            filterIndex))
        Edit_Path->setText(fileName);
}

// FPathIsZip remembers which kind the path text belongs to, so switching kinds clears the path and
// clicking the same kind again keeps it.
void TBatchDrawImageForm::rb_OutZipClick() {
    const bool zip = rb_OutZip->isChecked();
    cb_ZipFolder->setEnabled(zip);
    // A folder is no archive name and the other way round; clicking the kind already chosen
    // keeps what was typed.
    if (zip != FPathIsZip) {
        Edit_Path->clear();
        FPathIsZip = zip;
    }
}

void TBatchDrawImageForm::cb_GrayClick() {
    const bool gray = cb_Gray->isChecked();
    rb_DrawBeforeGray->setEnabled(gray);
    rb_DrawAfferGray->setEnabled(gray);
    // Keeps one of the pair checked: unless "before" was picked, "after" is selected, also while
    // both are disabled.
    if (!rb_DrawBeforeGray->isChecked())
        rb_DrawAfferGray->setChecked(true);
}

void TBatchDrawImageForm::tk_ImageAlphaChange(int position) {
    const QString title = tr("透明度: %1").arg(position);
    // The hint keeps the title followed by "||0".
    FAlphaHint = title + QStringLiteral("||0");
    tk_ImageAlpha->setToolTip(title);
    if (tk_ImageAlpha->isVisible() && tk_ImageAlpha->isSliderDown()) {
        // Places the tooltip over the handle while dragging; e.g. width 212 at position 50 gives x
        // = 200 * 49 / 99 = 98.
        const int x = (tk_ImageAlpha->width() - 12) * (position - 1) / 99;
        QToolTip::showText(tk_ImageAlpha->mapToGlobal(QPoint(x, -30)), title, tk_ImageAlpha);
    }
}

// The width and height spins stay enabled in every mode; only the long-side spin and the upscale
// box depend on the mode.
void TBatchDrawImageForm::SizeKindClick() {
    const bool fit = rb_FitSize->isChecked(), longSide = rb_LongSide->isChecked();
    se_LongSide->setEnabled(longSide);
    cb_Upscale->setEnabled(fit || longSide);
}

void TBatchDrawImageForm::Cb_ArrExtChange() {
    // Quality is a JPEG and WebP setting; BMP holds no metadata.
    const int ext = Cb_ArrExt->currentIndex();
    // Indexes follow the Cb_ArrExt item order: 1 is Jpg, 3 is Webp, 2 is Bmp.
    se_Quality->setEnabled(ext == 1 || ext == 3);
    Cb_Metadata->setEnabled(ext != 2);
}

// Copies the controls into a new options value without checking them; Btn_ExecuteClick validates
// the paths beforehand.
TBatchOptions TBatchDrawImageForm::OptionsFromControls() const {
    TBatchOptions o;
    o.ImageFolder = Edit_ImageFoler->text();
    o.OutPath = Edit_Path->text();
    o.OutZip = rb_OutZip->isChecked();
    o.ZipFolder = cb_ZipFolder->isChecked();
    o.CustomSize = rb_CustomSize->isChecked();
    // Width and Height are always copied, while the fit box below reuses the same spins only in
    // fit mode.
    o.Width = se_Width->value();
    o.Height = se_Height->value();
    o.Gray = cb_Gray->isChecked();
    o.GrayBefore = rb_DrawBeforeGray->isChecked();
    o.Alpha = tk_ImageAlpha->value();
    o.ExtIndex = Cb_ArrExt->currentIndex();
    o.AllowDamaged = cb_AllowDamaged->isChecked();
    if (rb_FitSize->isChecked()) {
        o.FitWidth = se_Width->value();
        o.FitHeight = se_Height->value();
    }
    if (rb_LongSide->isChecked())
        o.LongSide = se_LongSide->value();
    // Upscale counts only in the fit and long-side modes, even if the box was left ticked from an
    // earlier mode.
    o.Upscale = cb_Upscale->isChecked() && (rb_FitSize->isChecked() || rb_LongSide->isChecked());
    o.AutoOrient = cb_AutoOrient->isChecked();
    o.Quality = se_Quality->value() == se_Quality->minimum() ? BatchQualitySource : se_Quality->value();
    static const TStripMode strip[] = {TStripMode::None, TStripMode::Gps, TStripMode::All};
    // The clamp keeps a missing selection (-1) or an unknown index inside the three-entry table.
    o.Strip = strip[std::clamp(Cb_Metadata->currentIndex(), 0, 2)];
    o.AllFormats = cb_AllFormats->isChecked();
    o.Recursive = cb_Recursive->isChecked();
    o.LosslessJpeg = cb_LosslessJpeg->isChecked();
    o.SkipClipped = cb_SkipClipped->isChecked();
    return o;
}

void TBatchDrawImageForm::Btn_ExecuteClick() {
    // A second click while a run is going is ignored.
    if (FRunning)
        return;
    TlmMessageBox& box = FHost.MessageBox();
    if (!QFileInfo(Edit_ImageFoler->text()).isDir()) {
        box.WarningDlg(tr("未确定需处理的图像文件夹."));
        return;
    }
    if (rb_OutFolder->isChecked()) {
        if (!QFileInfo(Edit_Path->text()).isDir()) {
            box.WarningDlg(tr("未选择保存的文件夹."));
            return;
        }
    } else if (QFileInfo(Edit_Path->text()).fileName().isEmpty()) {
        box.WarningDlg(tr("保存到的压缩文件路径不正确."));
        return;
    }
    // The labels as they stand now: the dialog is modal, so they cannot change during the run.
    DrawScene scene;
    // SceneForRun has already shown its warning when it returns false.
    if (!SceneForRun(scene))
        return;
    // The pool's workers go to the run, not to thumbnails.
    if (PreviewDialog)
        PreviewDialog->Grid->Cancel();
    FProgressTotal = 0;
    ProDrawImageAll->setRange(0, 1);
    ProDrawImageAll->setValue(0);
    // Each run gets its own state, so its stop and busy flags start clear.
    FRun = std::make_shared<TRunState>();
    PathBar->SetItem(1, QString());
    PathBar->SetItem(3, QString());

    FRunning = true;
    Btn_Execute->setEnabled(false);
    Btn_Stop->setEnabled(true);
    // Set before the coroutine starts, so the destructor waits from this point on even if the
    // worker has not been scheduled yet.
    FRun->SetWorkerBusy(true);
    // Kept for the end summary and SaveReport, so later changes to the controls don't alter how
    // this run is reported.
    FRunOptions = OptionsFromControls();
    delete FReport;
    FReport = new QTemporaryFile(this);
    Btn_SaveReport->setEnabled(false);
    // Opening creates the file and fixes its name; if it fails, ReportFile stays empty and the
    // report button stays disabled after the run.
    if (FReport->open()) {
        FRunOptions.ReportFile = FReport->fileName();
        FReport->close(); // the run writes it; the file stays until the next run
    }
    try {
        TBatchFiberAccess::Run(QPointer<TBatchDrawImageForm>(this), FRun, FRunOptions, std::move(scene))
            .Start();
    } catch (...) {
        FRun->SetWorkerBusy(false);
        FRunning = false;
        Btn_Execute->setEnabled(true);
        Btn_Stop->setEnabled(false);
        throw;
    }
}

// Starts from the host's current scene and, with an arrangement file, replaces it with the file's
// scene while keeping the current image reader. Returns false only for a missing or unreadable
// file; missing images give a warning and the run still goes ahead.
bool TBatchDrawImageForm::SceneForRun(DrawScene& scene) {
    scene = FHost.CurrentScene();
    if (!cb_Arrangement->isChecked())
        return true;
    TlmMessageBox& box = FHost.MessageBox();
    if (Edit_Arrangement->text().isEmpty()) {
        box.WarningDlg(tr("未选择标签布局文件."));
        return false;
    }
    const ImageSource library = scene.ReadImage;
    try {
        scene = LoadArrangementFile(Edit_Arrangement->text());
    } catch (const ArrangementError& e) {
        box.WarningDlg(tr("无法使用标签布局文件: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    scene.ReadImage = library;
    // Portrait labels are checked along with the main labels.
    std::vector<ImageLabelData> labels = scene.ImageLabels;
    if (scene.Portrait)
        labels.insert(labels.end(), scene.Portrait->ImageLabels.begin(), scene.Portrait->ImageLabels.end());
    std::set<int> missing;
    for (const ImageLabelData& label : labels) {
        QByteArray bytes;
        // An ID already known to be missing is not looked up again; with no reader at all every ID
        // counts as missing.
        if (!missing.count(label.ID) && (!library || !library(label.ID, bytes)))
            missing.insert(label.ID);
    }
    if (!missing.empty()) {
        QStringList ids;
        // The set lists each missing ID once, in ascending order.
        for (int id : missing)
            ids << QString::number(id);
        box.WarningDlg(
            tr("图像库中没有编号 %1 的图像, 该图像标签不会画出.").arg(ids.join(QStringLiteral(", "))));
    }
    return true;
}

void TBatchDrawImageForm::Btn_PreviewClick() {
    if (!QFileInfo(Edit_ImageFoler->text()).isDir()) {
        FHost.MessageBox().WarningDlg(tr("未确定需处理的图像文件夹."));
        return;
    }
    DrawScene scene;
    if (!SceneForRun(scene))
        return;
    // The preview dialog is created on first use as a child of this dialog and reused afterwards.
    if (!PreviewDialog)
        PreviewDialog = new TBatchPreviewDialog(this);
    PreviewDialog->Start(OptionsFromControls(), scene);
    PreviewDialog->show();
}

void TBatchDrawImageForm::Btn_StopClick() {
    // The run stops at its next check of the flag. Zeroing FProgressTotal makes RunProgress ignore
    // late counts, so the bar stays cleared.
    FRun->StopDraw = true;
    FProgressTotal = 0;
    ProDrawImageAll->setRange(0, 1);
    ProDrawImageAll->setValue(0);
}

void TBatchDrawImageForm::RunProgress(int total, int done) {
    // A call with done 0 announces the total; a total of 0 still gets a 0..1 range, because a
    // range with equal ends shows the busy animation.
    if (done == 0) {
        PathBar->SetItem(1, QString::number(total));
        FProgressTotal = total;
        ProDrawImageAll->setRange(0, std::max(total, 1));
        ProDrawImageAll->setValue(0);
        return;
    }
    PathBar->SetItem(3, QString::number(done));
    if (FProgressTotal > 0)
        ProDrawImageAll->setValue(done);
}

bool TBatchDrawImageForm::SaveReport(const QString& Path) {
    if (!FReport || FRunOptions.ReportFile.isEmpty() || FRunning)
        return false;
    // The target is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(Path);
    return QFile::copy(FRunOptions.ReportFile, Path);
}

void TBatchDrawImageForm::RunFinished(const TBatchResult& result, const QString& error) {
    FRunning = false;
    FLastResult = result;
    Btn_Execute->setEnabled(true);
    Btn_Stop->setEnabled(false);
    // The report can be saved only when a temporary report file was created for this run.
    Btn_SaveReport->setEnabled(FReport && !FRunOptions.ReportFile.isEmpty());
    const TBatchEndMessage message = BatchEndMessage(result, FRunOptions);
    FHost.MessageBox().InformationDlg(message.Text, message.Details);
    // An error that ended the run comes after the finishing steps, as the program reports errors.
    const QString failure = error.isEmpty() ? result.Error : error;
    if (!failure.isEmpty())
        FHost.MessageBox().ErrorDlg(failure);
}

} // namespace moyin
