#pragma once
// The batch dialog: applies the workspace labels to every picture of a folder, into a folder or
// one ZIP archive. The run itself goes to the batch engine on a pool worker; the dialog stays
// responsive and shows the progress.
#include "batch/BatchJob.h"

#include <QDialog>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QCheckBox;
class QTemporaryFile;
class QComboBox;
class QGroupBox;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace moyin {

class IMainHost;
class TBatchPreviewDialog;
class TlmDirDialog;
class TlmLabBtnEdit;

// The message that ends a run: the described first line, then what became of the pictures, and
// per file what was left out and why (for the box's details area).
struct TBatchEndMessage {
    QString Text;
    QString Details; // empty when no file has anything to say
};
// Options are those the run was started with (the archive asked for, whether damaged pictures
// were to be written).
TBatchEndMessage BatchEndMessage(const TBatchResult& Result, const TBatchOptions& Options);

// "需处理 > count > 已处理 > count": the dialog's two counters.
class TBatchPathBar : public QWidget {
    Q_OBJECT
public:
    explicit TBatchPathBar(QWidget* parent = nullptr);
    QString Item(int index) const;
    void SetItem(int index, const QString& text);
    int Count() const { return 4; }

private:
    QLabel* FItems[4];
};

class TBatchDrawImageForm : public QDialog {
    Q_OBJECT
public:
    TBatchDrawImageForm(IMainHost& host, QWidget* parent = nullptr);
    ~TBatchDrawImageForm() override;

    // Shows the dialog modally (the main window's batch command).
    void Execute();

    // ---- handlers ----
    void FormShow();
    void FormClose();
    void Edit_ImageFolerRightButtonClick(TlmLabBtnEdit* Sender);
    void Edit_PathRightButtonClick();
    void rb_OutZipClick();
    void cb_GrayClick();
    void tk_ImageAlphaChange(int position);
    void SizeKindClick();
    void Cb_ArrExtChange();
    void Btn_ExecuteClick();
    void Btn_StopClick();

    // The stop request of the current run.
    bool StopDraw() const;
    // True from the start of a run until its finishing steps are done.
    bool Running() const { return FRunning; }
    // The slider's balloon hint: title, empty description, image index ("透明度: 100||0").
    QString AlphaHint() const { return FAlphaHint; }
    // The progress bar's total; 0 before the pictures are listed and after Stop.
    int ProgressTotal() const { return FProgressTotal; }
    // What the last finished run did.
    const TBatchResult& LastResult() const { return FLastResult; }
    // The options a run started now would take from the controls.
    TBatchOptions OptionsFromControls() const;
    // The labels a run started now would draw: the workspace's, or those of the arrangement file
    // when cb_Arrangement is checked (image labels read from the workspace's library; missing
    // entries are reported). False, after saying why, when the file cannot be used.
    bool SceneForRun(DrawScene& scene);
    void Btn_PreviewClick();
    // Copies the last run's report (JSON Lines) to Path; false when there is none or it fails.
    bool SaveReport(const QString& Path);

    // ---- controls ----
    TlmLabBtnEdit* Edit_ImageFoler = nullptr;
    QRadioButton* rb_OutFolder = nullptr;
    QRadioButton* rb_OutZip = nullptr;
    QCheckBox* cb_ZipFolder = nullptr;
    TlmLabBtnEdit* Edit_Path = nullptr;
    QGroupBox* Gb_BaseOptiions = nullptr;
    QRadioButton* rb_AutoSize = nullptr;
    QRadioButton* rb_CustomSize = nullptr;
    QSpinBox* se_Width = nullptr;
    QSpinBox* se_Height = nullptr;
    QRadioButton* rb_FitSize = nullptr;  // fit within 宽 x 长, keeping the proportions
    QRadioButton* rb_LongSide = nullptr; // the longer side becomes se_LongSide
    QSpinBox* se_LongSide = nullptr;
    QCheckBox* cb_Upscale = nullptr;
    QSlider* tk_ImageAlpha = nullptr;
    QCheckBox* cb_Gray = nullptr;
    QRadioButton* rb_DrawBeforeGray = nullptr;
    QRadioButton* rb_DrawAfferGray = nullptr;
    QComboBox* Cb_ArrExt = nullptr;
    QGroupBox* Gb_PhotoOptions = nullptr;
    QCheckBox* cb_AutoOrient = nullptr;
    QSpinBox* se_Quality = nullptr;   // its minimum (0) reads "与原图相同"
    QComboBox* Cb_Metadata = nullptr; // keep, strip GPS, strip all
    QCheckBox* cb_AllFormats = nullptr;
    QCheckBox* cb_AllowDamaged = nullptr;
    QCheckBox* cb_Recursive = nullptr;     // subfolders too, mirrored in the output
    QPushButton* Btn_SaveReport = nullptr; // saves the last run's report
    QPushButton* Btn_Execute = nullptr;
    QPushButton* Btn_Stop = nullptr;
    QProgressBar* ProDrawImageAll = nullptr;
    TBatchPathBar* PathBar = nullptr;
    TlmDirDialog* lmDirDialog = nullptr;
    QCheckBox* cb_Arrangement = nullptr; // "使用标签布局文件"
    TlmLabBtnEdit* Edit_Arrangement = nullptr;
    QPushButton* Btn_Preview = nullptr;
    TBatchPreviewDialog* PreviewDialog = nullptr; // made on the first look
    QCheckBox* cb_LosslessJpeg = nullptr;         // JPEG to JPEG keeps every block outside the labels
    QCheckBox* cb_SkipClipped = nullptr;          // pictures with labels partly outside them are not written

    void done(int result) override;

    // The folder a drag carries when it is exactly one local folder, as the folder picker gives it
    // (ending with "/"); empty for files, several items and anything else.
    static QString DroppedFolder(const QMimeData* data);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A folder dropped onto Edit_ImageFoler becomes the input folder.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRunState {
        std::atomic<bool> StopDraw{false};
        // True while the run's worker part goes on; the dialog waits for it when destroyed, so no
        // picture is still rendering when the program shuts down.
        std::mutex Lock;
        std::condition_variable Changed;
        bool WorkerBusy = false;
        void SetWorkerBusy(bool busy);
    };
    void RunProgress(int total, int done);
    void RunFinished(const TBatchResult& result, const QString& error);
    friend struct TBatchFiberAccess;

    IMainHost& FHost;
    std::shared_ptr<TRunState> FRun;
    bool FRunning = false;
    QString FAlphaHint;
    int FProgressTotal = 0;
    TBatchResult FLastResult;
    TBatchOptions FRunOptions;
    // The output kind the path in Edit_Path was chosen for.
    bool FPathIsZip = false;
    QTemporaryFile* FReport = nullptr; // the last run's report, streamed while it ran
};

} // namespace moyin
