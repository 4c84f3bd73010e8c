// The batch dialog on the real main window (its labels, message box and save dialog), real
// pictures in temporary folders and real archives. Only the modal boxes and file dialogs are
// answered through the seam, where a person would click.
#include "../app/TestSettings.h"
#include "BatchTestUtils.h"
#include "app/AppForms.h"
#include "app/MainForm.h"
#include "batch/BatchDrawImageForm.h"
#include "batch/BatchPreview.h"
#include "batch/ThreadPool.h"
#include "components/DirDialog.h"
#include "components/Seams.h"
#include "components/SmallControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// Records every request of the seam; boxes get OK, folder and save dialogs the queued answer.
struct Seam {
    // Each request is copied into Requests before it is answered, so a recorded Folder or SaveFile
    // request keeps the value it was asked with, not the queued answer written into it afterwards.
    Seam() {
        SetModalAnswerer([this](TModalRequest& r) {
            Requests.push_back(r);
            if (r.kind == TModalRequest::Folder || r.kind == TModalRequest::SaveFile) {
                // With no queued answer the dialog counts as cancelled: returning 0 leaves r.value
                // as it was, and the browse test relies on this to leave the field unchanged.
                if (Answers.isEmpty())
                    return 0;
                r.value = Answers.takeFirst();
                return 1;
            }
            // Warnings, information and error boxes are all answered with 1, so a run never stops
            // on a box.
            return 1;
        });
    }
    // The answerer captures this; installing an empty one on destruction keeps a later test
    // without a Seam from calling into a destroyed object.
    ~Seam() { SetModalAnswerer({}); }
    // Gathers the text of every recorded request of one kind, in the order the boxes were asked,
    // so a test can compare the exact list of warnings or messages.
    QStringList Texts(TModalRequest::Kind kind) const {
        QStringList texts;
        for (const auto& r : Requests)
            if (r.kind == kind)
                texts << r.text;
        return texts;
    }
    // Every request in the order it arrived, whatever its kind; tests read both kinds and details
    // from here.
    std::vector<TModalRequest> Requests;
    // Paths handed out first in, first out, one per Folder or SaveFile request.
    QStringList Answers;
};

} // namespace

// One batch dialog from the real main window serves every test; init gives each test function a
// fresh temporary folder, and tests that switch to archive output switch back to folder output
// before returning, because the output kind survives a showing.
class BatchDialogTest : public QObject {
    Q_OBJECT

private:
    // Owns the application forms; dlg points into them and is never deleted by the tests.
    std::unique_ptr<TApplicationForms> forms;
    TBatchDrawImageForm* dlg = nullptr;
    // Recreated in init, so the previous temporary folder and everything a test wrote there go
    // away with the old object.
    std::unique_ptr<QTemporaryDir> tmp;
    QString in, out;

    // Names are zero-padded to two digits, for example n = 3 gives p00.png, p01.png and p02.png,
    // so sorted output names follow the order of writing.
    void Pictures(int n, int w, int h) {
        for (int i = 0; i < n; ++i)
            WritePicture(in + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0')), MakePicture(w, h));
    }
    // Starts a run from the dialog and waits for its finishing steps.
    bool RunAndWait() {
        // The run is started by a real click, through the same path a person takes.
        QTest::mouseClick(dlg->Btn_Execute, Qt::LeftButton);
        // False when WaitFor gives up while the dialog still reports Running.
        return WaitFor([this] { return !dlg->Running(); });
    }
    // Writes straight into the edits without the browse dialogs; it must come after a showing,
    // since showing empties both fields.
    void SetFolders(const QString& input, const QString& output) {
        dlg->Edit_ImageFoler->setText(input);
        dlg->Edit_Path->setText(output);
    }

private slots:
    void initTestCase() {
        forms = std::make_unique<TApplicationForms>();
        // The dialog is the one the main window holds, not a separate instance.
        dlg = forms->MainForm().Dialogs().BatchDrawImageForm;
        QVERIFY(dlg);
    }
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        in = tmp->filePath("photos");
        out = tmp->filePath("out");
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QDir().mkpath(out));
        // Showing resets most controls, so every test starts from the defaults rather than from
        // the previous test's choices.
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
    }
    void cleanup() {
        dlg->hide();
        // Waits out any run still going, so no run is writing when the next init replaces the
        // temporary folder.
        WaitFor([this] { return !dlg->Running(); });
        // Removes labels placed on the main window, such as the one the workspace-label run adds,
        // so later runs do not draw them.
        forms->MainForm().LabelFrames.Clear();
    }
    // Destroys the forms, and with them the dialog, before the application ends.
    void cleanupTestCase() { forms.reset(); }

    void controlsAndTexts() {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("批量处理"));
        QCOMPARE(dlg->Edit_ImageFoler->EditLabel()->Caption(), QStringLiteral("图像文件夹: "));
        QCOMPARE(dlg->Edit_Path->EditLabel()->Caption(), QStringLiteral("输出路径: "));
        QCOMPARE(dlg->rb_OutFolder->text(), QStringLiteral("保存到文件夹"));
        QCOMPARE(dlg->rb_OutZip->text(), QStringLiteral("保存到ZIP"));
        QCOMPARE(dlg->cb_ZipFolder->text(), QStringLiteral("Zip包括文件夹"));
        QCOMPARE(dlg->Gb_BaseOptiions->title(), QStringLiteral("底图选项"));
        QCOMPARE(dlg->rb_AutoSize->text(), QStringLiteral("原图大小"));
        QCOMPARE(dlg->rb_CustomSize->text(), QStringLiteral("自定义大小"));
        QCOMPARE(dlg->se_Width->maximum(), 999999);
        QCOMPARE(dlg->se_Height->minimum(), 0);
        QCOMPARE(dlg->tk_ImageAlpha->minimum(), 1);
        QCOMPARE(dlg->tk_ImageAlpha->maximum(), 100);
        QCOMPARE(dlg->tk_ImageAlpha->tickInterval(), 2);
        QCOMPARE(dlg->cb_Gray->text(), QStringLiteral("灰度"));
        QCOMPARE(dlg->rb_DrawBeforeGray->text(), QStringLiteral("底图灰度"));
        QCOMPARE(dlg->rb_DrawAfferGray->text(), QStringLiteral("成品图灰度"));
        QCOMPARE(dlg->Cb_ArrExt->count(), 4);
        QCOMPARE(dlg->Cb_ArrExt->itemText(0), QStringLiteral("Png"));
        QCOMPARE(dlg->Cb_ArrExt->itemText(1), QStringLiteral("Jpg"));
        QCOMPARE(dlg->Cb_ArrExt->itemText(2), QStringLiteral("Bmp"));
        QCOMPARE(dlg->Cb_ArrExt->itemText(3), QStringLiteral("Webp"));
        QCOMPARE(dlg->Btn_Execute->text(), QStringLiteral("执行"));
        QCOMPARE(dlg->Btn_Stop->text(), QStringLiteral("停止"));
        QCOMPARE(dlg->PathBar->Item(0), QStringLiteral("需处理"));
        QCOMPARE(dlg->PathBar->Item(2), QStringLiteral("已处理"));
        // The folder dialog is expected to use only the new dialog style flag.
        QCOMPARE(dlg->lmDirDialog->UlFlags(), F_NEWDIALOGSTYLE);
        // The two pairs of radio buttons do not exclude each other.
        dlg->rb_OutZip->click();
        dlg->rb_CustomSize->click();
        QVERIFY(dlg->rb_OutZip->isChecked());
        QVERIFY(dlg->rb_CustomSize->isChecked());
        // Back to folder output, the state the other tests assume.
        dlg->rb_OutFolder->click();
    }

    // Defaults are checked both against literal values and against a default-built TBatchOptions,
    // so the dialog and the options type agree on size mode and format.
    void photoOptionsByDefaultKeepTheDescribedBehaviour() {
        QCOMPARE(dlg->Gb_PhotoOptions->title(), QStringLiteral("照片选项"));
        QCOMPARE(dlg->se_Quality->specialValueText(), QStringLiteral("与原图相同"));
        QCOMPARE(dlg->Cb_Metadata->count(), 3);
        const TBatchOptions o = dlg->OptionsFromControls();
        const TBatchOptions described;
        QCOMPARE(o.AutoOrient, true);
        QCOMPARE(o.Quality, 75); // the encoder's own default
        QCOMPARE(o.Strip, TStripMode::None);
        QCOMPARE(o.AllFormats, false);
        QCOMPARE(o.FitWidth, 0);
        QCOMPARE(o.LongSide, 0);
        QCOMPARE(o.Upscale, false);
        QCOMPARE(o.CustomSize, described.CustomSize);
        QCOMPARE(o.ExtIndex, described.ExtIndex);
        // Upscale and long side stay disabled while neither a fit size nor a long side is chosen.
        QVERIFY(!dlg->cb_Upscale->isEnabled());
        QVERIFY(!dlg->se_LongSide->isEnabled());
    }

    // Each row names a control by object name; a check box is checked when value is nonzero, a
    // radio button is clicked whatever the value, and a spin box or combo box takes the value.
    void photoControlsSetTheOptions_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::newRow("no auto orient") << "cb_AutoOrient" << 0;
        QTest::newRow("quality 95") << "se_Quality" << 95;
        QTest::newRow("quality of the source") << "se_Quality" << 0;
        QTest::newRow("strip gps") << "Cb_Metadata" << 1;
        QTest::newRow("strip all") << "Cb_Metadata" << 2;
        QTest::newRow("all formats") << "cb_AllFormats" << 1;
        QTest::newRow("lossless jpeg") << "cb_LosslessJpeg" << 1;
        QTest::newRow("webp") << "Cb_ArrExt" << 3;
        QTest::newRow("fit within") << "rb_FitSize" << 1;
        QTest::newRow("long side") << "rb_LongSide" << 1;
        QTest::newRow("stretch") << "rb_CustomSize" << 1;
    }
    void photoControlsSetTheOptions() {
        QFETCH(QString, control);
        QFETCH(int, value);
        // Hiding and showing returns every photo control to its default before the row's one
        // change.
        dlg->hide();
        dlg->show(); // from the defaults
        // Known sizes are set on every row, so the expectations below show that a size reaches the
        // options only in its own mode: rb_FitSize gives FitWidth 640 and FitHeight 480,
        // rb_LongSide gives LongSide 1000, and every other row reads 0.
        dlg->se_Width->setValue(640);
        dlg->se_Height->setValue(480);
        dlg->se_LongSide->setValue(1000);
        // findChild searches by object name, so a renamed control fails here rather than passing
        // unseen.
        QWidget* w = dlg->findChild<QWidget*>(control);
        QVERIFY(w);
        if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(value != 0);
        else if (auto* r = qobject_cast<QRadioButton*>(w))
            r->click();
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            s->setValue(value);
        else if (auto* b = qobject_cast<QComboBox*>(w))
            b->setCurrentIndex(value);
        const TBatchOptions o = dlg->OptionsFromControls();
        QCOMPARE(o.AutoOrient, control != "cb_AutoOrient");
        // A quality of 0 is the spin box's special value and becomes BatchQualitySource; 95 passes
        // through; every other row keeps 75.
        QCOMPARE(o.Quality, control != "se_Quality" ? 75 : value == 0 ? BatchQualitySource : value);
        QCOMPARE(o.Strip, control != "Cb_Metadata" ? TStripMode::None
                          : value == 1             ? TStripMode::Gps
                                                   : TStripMode::All);
        QCOMPARE(o.AllFormats, control == "cb_AllFormats");
        QCOMPARE(o.LosslessJpeg, control == "cb_LosslessJpeg");
        // Every row but the webp one expects index 0, so the reset selects the first format.
        QCOMPARE(o.ExtIndex, control == "Cb_ArrExt" ? 3 : 0);
        QCOMPARE(o.CustomSize, control == "rb_CustomSize");
        QCOMPARE(o.FitWidth, control == "rb_FitSize" ? 640 : 0);
        QCOMPARE(o.FitHeight, control == "rb_FitSize" ? 480 : 0);
        QCOMPARE(o.LongSide, control == "rb_LongSide" ? 1000 : 0);
        // Upscale may be enabled only for the two proportional modes.
        const bool proportional = control == "rb_FitSize" || control == "rb_LongSide";
        QCOMPARE(dlg->cb_Upscale->isEnabled(), proportional);
        // The box is checked even while disabled; Upscale must still read false outside the
        // proportional modes, so a checked but disabled box changes nothing.
        dlg->cb_Upscale->setChecked(true);
        QCOMPARE(dlg->OptionsFromControls().Upscale, proportional);
    }

    // Png disables quality, Jpg enables it, Bmp disables metadata, and Webp enables both.
    void qualityAndMetadataFollowTheFormat() {
        dlg->Cb_ArrExt->setCurrentIndex(0);
        QVERIFY(!dlg->se_Quality->isEnabled());
        dlg->Cb_ArrExt->setCurrentIndex(1);
        QVERIFY(dlg->se_Quality->isEnabled());
        dlg->Cb_ArrExt->setCurrentIndex(2);
        QVERIFY(!dlg->Cb_Metadata->isEnabled());
        dlg->Cb_ArrExt->setCurrentIndex(3);
        QVERIFY(dlg->se_Quality->isEnabled());
        QVERIFY(dlg->Cb_Metadata->isEnabled());
    }

    // Fit within 50 × 50 keeping proportions: 200 × 100 becomes 50 × 25 and 100 × 200 becomes 25 ×
    // 50. With all formats on, the upper-case .WEBP input is read as well, and both are written
    // with the lower-case webp extension.
    void runWithAllFormatsFitAndWebp() {
        Seam seam;
        WritePicture(in + "/a.png", MakePicture(200, 100));
        WriteFile(in + "/b.WEBP", Encode(MakePicture(100, 200), "webp"));
        SetFolders(in, out);
        dlg->cb_AllFormats->setChecked(true);
        dlg->rb_FitSize->click();
        dlg->se_Width->setValue(50);
        dlg->se_Height->setValue(50);
        dlg->Cb_ArrExt->setCurrentIndex(3);
        QVERIFY(RunAndWait());
        QCOMPARE(dlg->LastResult().Written, 2);
        QCOMPARE(QImage(out + "/a.webp").size(), QSize(50, 25));
        QCOMPARE(QImage(out + "/b.webp").size(), QSize(25, 50));
    }

    // Every control is moved off its default first, so each check after the reshowing proves a
    // reset, except the output kind and the zip-folder box, which must survive.
    void showingResetsAllButTheOutputMode() {
        dlg->rb_OutZip->click();
        dlg->cb_ZipFolder->setChecked(false);
        SetFolders(in, out);
        dlg->rb_CustomSize->click();
        dlg->se_Width->setValue(800);
        dlg->se_Height->setValue(600);
        dlg->Cb_ArrExt->setCurrentIndex(2);
        dlg->tk_ImageAlpha->setValue(30);
        dlg->cb_Gray->click();
        dlg->rb_DrawBeforeGray->click();
        dlg->hide();
        dlg->show();
        QVERIFY(dlg->Edit_ImageFoler->text().isEmpty());
        QVERIFY(dlg->Edit_Path->text().isEmpty());
        QCOMPARE(dlg->se_Width->value(), 0);
        QCOMPARE(dlg->se_Height->value(), 0);
        QCOMPARE(dlg->Cb_ArrExt->currentIndex(), 0);
        QVERIFY(dlg->Btn_Execute->isEnabled());
        QVERIFY(!dlg->Btn_Stop->isEnabled());
        QCOMPARE(dlg->ProDrawImageAll->value(), 0);
        QVERIFY(dlg->rb_AutoSize->isChecked());
        QVERIFY(!dlg->StopDraw());
        QVERIFY(dlg->PathBar->Item(1).isEmpty());
        QVERIFY(dlg->PathBar->Item(3).isEmpty());
        QCOMPARE(dlg->tk_ImageAlpha->value(), 100);
        // At the default alpha of 100 the hint reads as shown.
        QCOMPARE(dlg->AlphaHint(), QStringLiteral("透明度: 100||0"));
        QVERIFY(!dlg->cb_Gray->isChecked());
        // With gray unchecked, both members of the gray pair are disabled.
        QVERIFY(!dlg->rb_DrawBeforeGray->isEnabled());
        QVERIFY(!dlg->rb_DrawAfferGray->isEnabled());
        // Kept from the last showing:
        QVERIFY(dlg->rb_OutZip->isChecked());
        QVERIFY(!dlg->cb_ZipFolder->isChecked());
        QVERIFY(dlg->cb_ZipFolder->isEnabled());
        // Restores zip-folder on and folder output for the tests that follow.
        dlg->cb_ZipFolder->setChecked(true);
        dlg->rb_OutFolder->click();
    }

    void outputModeAndGrayPair() {
        dlg->Edit_Path->setText(out);
        // Changing the output kind empties the path in either direction, since a folder is not an
        // archive name.
        dlg->rb_OutZip->click();
        QVERIFY(dlg->cb_ZipFolder->isEnabled());
        QVERIFY(dlg->Edit_Path->text().isEmpty());
        dlg->Edit_Path->setText("x.zip");
        dlg->rb_OutFolder->click();
        QVERIFY(!dlg->cb_ZipFolder->isEnabled());
        QVERIFY(dlg->Edit_Path->text().isEmpty());

        dlg->rb_DrawAfferGray->setChecked(true); // the pair keeps its choice between showings
        dlg->cb_Gray->click();
        QVERIFY(dlg->rb_DrawBeforeGray->isEnabled());
        QVERIFY(dlg->rb_DrawAfferGray->isEnabled());
        QVERIFY(dlg->rb_DrawAfferGray->isChecked());
        // Clicking before-gray clears after-gray, so the two behave as one exclusive pair.
        dlg->rb_DrawBeforeGray->click();
        QVERIFY(!dlg->rb_DrawAfferGray->isChecked());
        dlg->cb_Gray->click();
        QVERIFY(!dlg->rb_DrawBeforeGray->isEnabled());
        QVERIFY(dlg->rb_DrawBeforeGray->isChecked()); // kept: only after-gray is forced when neither is
    }

    // The typed name matches the kind: a folder name for folder output, an archive name for
    // archive output.
    void reclickingTheOutputKindKeepsThePath_data() {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("typed");
        QTest::newRow("folder") << false << "out";
        QTest::newRow("archive") << true << "result.zip";
    }
    void reclickingTheOutputKindKeepsThePath() {
        QFETCH(bool, zip);
        QFETCH(QString, typed);
        QRadioButton* same = zip ? dlg->rb_OutZip : dlg->rb_OutFolder;
        QRadioButton* other = zip ? dlg->rb_OutFolder : dlg->rb_OutZip;
        // The first click sets the row's kind, and may empty the path; the path is typed only
        // after it.
        QTest::mouseClick(same, Qt::LeftButton);
        dlg->Edit_Path->setText(tmp->filePath(typed));
        // Two more clicks on the already checked button must leave the typed path alone.
        QTest::mouseClick(same, Qt::LeftButton);
        QTest::mouseClick(same, Qt::LeftButton);
        QVERIFY(same->isChecked());
        QCOMPARE(dlg->Edit_Path->text(), tmp->filePath(typed));
        QCOMPARE(dlg->cb_ZipFolder->isEnabled(), zip);
        // A change of kind still empties it, and so does changing back.
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(dlg->Edit_Path->text().isEmpty());
        dlg->Edit_Path->setText(tmp->filePath("again"));
        QTest::mouseClick(same, Qt::LeftButton);
        QVERIFY(dlg->Edit_Path->text().isEmpty());
        dlg->rb_OutFolder->click();
    }

    void damagedPicturesAreLeftOutUnlessAsked() {
        QCOMPARE(dlg->cb_AllowDamaged->text(), QStringLiteral("损坏的图片也输出"));
        QVERIFY(!dlg->cb_AllowDamaged->isChecked());
        QVERIFY(dlg->cb_AllowDamaged->isEnabled());
        // The option follows the box directly; no other control feeds it.
        QVERIFY(!dlg->OptionsFromControls().AllowDamaged);
        QTest::mouseClick(dlg->cb_AllowDamaged, Qt::LeftButton);
        QVERIFY(dlg->cb_AllowDamaged->isChecked());
        QVERIFY(dlg->OptionsFromControls().AllowDamaged);
        // Asked for run by run: the next showing starts without it.
        dlg->hide();
        dlg->show();
        QVERIFY(!dlg->cb_AllowDamaged->isChecked());
        QVERIFY(!dlg->OptionsFromControls().AllowDamaged);
    }

    void endMessageFromAResult_data() {
        // Counts in order: found, processed, written, renamed, undecodable, failed, damaged, and
        // an optional eighth for clipped.
        QTest::addColumn<QStringList>("counts"); // found processed written renamed undecodable failed damaged
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("allowDamaged");
        // Names the archive actually written, relative to the temporary folder; one different from
        // out.zip makes the message name it.
        QTest::addColumn<QString>("archive");    // relative to the asked-for "out.zip"'s folder; "" for none
        // Each issue is kind letter, file and reason joined by |; an empty reason leaves only the
        // file in the details.
        QTest::addColumn<QStringList>("issues"); // kind|file|reason, kind U T D F
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        const QString done = QStringLiteral("批量处理已完成.");
        QTest::newRow("all written") << QStringList{"3", "3", "3", "0", "0", "0", "0"} << false << false << ""
                                     << QStringList{} << done << "";
        QTest::newRow("archive where asked") << QStringList{"3", "3", "3", "0", "0", "0", "0"} << false
                                             << false << "out.zip" << QStringList{} << done << "";
        // Ten found and three written: the message states the stop and counts the seven, found
        // minus the three handled, as unprocessed.
        QTest::newRow("stopped") << QStringList{"10", "3", "3", "0", "0", "0", "0"} << true << false << ""
                                 << QStringList{}
                                 << done + "\n已停止处理.\n共找到 10 个图像文件, 已写入 3 个.\n7 个未处理."
                                 << "";
        // The written archive differs from the asked-for out.zip, so the text names it; @ stands
        // for the native path of the temporary folder.
        QTest::newRow("stopped beside an existing archive")
            << QStringList{"10", "3", "3", "0", "0", "0", "0"} << true << false << "out (2).zip"
            << QStringList{}
            << done + "\n已停止处理.\n共找到 10 个图像文件, 已写入 3 个.\n7 个未处理.\n"
                      "未替换已有的压缩文件, 本次结果保存为 \"@/out (2).zip\"."
            << "";
        QTest::newRow("damaged left out")
            << QStringList{"3", "3", "2", "0", "0", "0", "1"} << false << false << ""
            << QStringList{"D|/in/half.jpg|图像数据提前结束"}
            << done + "\n共找到 3 个图像文件, 已写入 2 个.\n1 个图像数据不完整, 未输出."
            << "图像数据不完整, 未输出:\n    /in/half.jpg: 图像数据提前结束";
        QTest::newRow("damaged written")
            << QStringList{"3", "3", "3", "0", "0", "0", "1"} << false << true << ""
            << QStringList{"D|/in/half.jpg|图像数据提前结束"}
            << done + "\n共找到 3 个图像文件, 已写入 3 个.\n1 个图像数据不完整, 仍已输出."
            << "图像数据不完整, 仍已输出:\n    /in/half.jpg: 图像数据提前结束";
        // Issues are given in mixed order, yet the details group them by kind (undecodable, too
        // large, damaged, failed), keeping input order within a group: a.png comes before b.bmp,
        // and b.bmp, with no reason, shows the path alone.
        QTest::newRow("every kind, grouped in input order")
            << QStringList{"7", "7", "2", "1", "2", "1", "1"} << false << false << ""
            << QStringList{"F|/in/locked.png|权限不够", "U|/in/a.png|不是可识别的图像",
                           "T|/in/huge.png|80000 × 80000 过大", "D|/in/half.jpg|图像数据提前结束",
                           "U|/in/b.bmp|"}
            << done + "\n共找到 7 个图像文件, 已写入 2 个.\n其中 1 个因重名另取了文件名.\n2 "
                      "个不是可识别的图像, 已跳过.\n"
                      "1 个图像数据不完整, 未输出.\n1 个读取或写入失败."
            << "不是可识别的图像, 已跳过:\n    /in/a.png: 不是可识别的图像\n    /in/b.bmp\n\n"
               "图像过大, 已跳过:\n    /in/huge.png: 80000 × 80000 过大\n\n"
               "图像数据不完整, 未输出:\n    /in/half.jpg: 图像数据提前结束\n\n"
               "读取或写入失败:\n    /in/locked.png: 权限不够";
        // The eighth count sets Clipped; the clipped picture is named in the details with its
        // reason.
        QTest::newRow("clipped pictures listed by name")
            << QStringList{"3", "3", "3", "0", "0", "0", "0", "1"} << false << false << ""
            << QStringList{"C|/in/tiny.png|有标签超出图片范围 (文字标签 1)."}
            << done + "\n共找到 3 个图像文件, 已写入 3 个.\n1 个图像上有标签超出图片范围."
            << "有标签超出图片范围:\n    /in/tiny.png: 有标签超出图片范围 (文字标签 1).";
    }
    void endMessageFromAResult() {
        QFETCH(QStringList, counts);
        QFETCH(bool, stopped);
        QFETCH(bool, allowDamaged);
        QFETCH(QString, archive);
        QFETCH(QStringList, issues);
        QFETCH(QString, text);
        QFETCH(QString, details);
        // Archive output to out.zip in the temporary folder, so the archive column can differ from
        // the asked-for path.
        TBatchOptions options;
        options.OutZip = true;
        options.OutPath = tmp->filePath("out.zip");
        options.AllowDamaged = allowDamaged;
        TBatchResult r;
        r.Found = counts[0].toInt();
        r.Processed = counts[1].toInt();
        r.Written = counts[2].toInt();
        r.Renamed = counts[3].toInt();
        r.Undecodable = counts[4].toInt();
        r.Failed = counts[5].toInt();
        r.Damaged = counts[6].toInt();
        // value(7) gives an empty string for rows with seven counts, and its toInt is 0, so
        // Clipped defaults to none.
        r.Clipped = counts.value(7).toInt();
        r.Stopped = stopped;
        if (!archive.isEmpty())
            r.Archive = tmp->filePath(archive);
        // A letter's position is its enum value: U 0, F 1, T 2, D 3, C 4.
        const QString kinds = "UFTDC"; // in the order of TBatchFileIssue::Kind
        for (const QString& issue : issues) {
            const QStringList parts = issue.split('|');
            // Paths are built with forward slashes and the expected details are turned native
            // below, so the comparison holds with either separator style.
            r.Issues.push_back({TBatchFileIssue::Kind(kinds.indexOf(parts[0])),
                                QDir::fromNativeSeparators(parts[1]), parts[2]});
        }
        const TBatchEndMessage message = BatchEndMessage(r, options);
        // @ in the expected text becomes the native temporary path, matching how the message shows
        // the archive.
        QCOMPARE(message.Text, QString(text).replace("@", QDir::toNativeSeparators(tmp->path())));
        QCOMPARE(message.Details, QDir::toNativeSeparators(details));
    }

    // A lossless fallback leaves the text as the plain finish line and appears only in the
    // details.
    void endMessageListsThePicturesNotKeptLossless() {
        TBatchOptions options;
        options.OutPath = tmp->filePath("o");
        options.LosslessJpeg = true;
        TBatchResult r;
        r.Found = r.Processed = r.Written = 2;
        r.LosslessFallbacks << QStringLiteral("a.png: 原图不是 JPEG");
        const TBatchEndMessage message = BatchEndMessage(r, options);
        QCOMPARE(message.Text, QStringLiteral("批量处理已完成."));
        QCOMPARE(message.Details,
                 QStringLiteral("未能无损保留, 已按常规方式处理:\n    a.png: 原图不是 JPEG"));
    }

    void sliderHint() {
        dlg->tk_ImageAlpha->setValue(40);
        QCOMPARE(dlg->AlphaHint(), QStringLiteral("透明度: 40||0"));
        // The tooltip carries the same value, without the trailing part of the hint.
        QCOMPARE(dlg->tk_ImageAlpha->toolTip(), QStringLiteral("透明度: 40"));
    }

    void browseButtons() {
        Seam seam;
        // Two folder answers are queued, one for each browse button, used in click order.
        seam.Answers << in << out;
        QTest::mouseClick(dlg->Edit_ImageFoler->Button(), Qt::LeftButton);
        QTest::mouseClick(dlg->Edit_Path->Button(), Qt::LeftButton);
        QCOMPARE(seam.Requests.size(), std::size_t(2));
        QCOMPARE(seam.Requests[0].kind, TModalRequest::Folder);
        QCOMPARE(seam.Requests[1].kind, TModalRequest::Folder);
        // A chosen folder is shown with native separators and a trailing separator added.
        QCOMPARE(dlg->Edit_ImageFoler->text(), QDir::toNativeSeparators(in) + QDir::separator());
        QCOMPARE(dlg->Edit_Path->text(), QDir::toNativeSeparators(out) + QDir::separator());

        dlg->rb_OutZip->click();
        // In archive mode the same button asks for a save file; the answer has no extension.
        seam.Answers << tmp->filePath("result");
        QTest::mouseClick(dlg->Edit_Path->Button(), Qt::LeftButton);
        QCOMPARE(seam.Requests.back().kind, TModalRequest::SaveFile);
        QCOMPARE(seam.Requests.back().text, QStringLiteral("( ZIP FILE )|*.ZIP"));
        // Empty because the seam recorded the request before writing the answer: the dialog opened
        // with no starting name.
        QVERIFY(seam.Requests.back().value.isEmpty());
        // The missing extension was added as upper-case .ZIP, the case of the filter.
        QCOMPARE(dlg->Edit_Path->text(), tmp->filePath("result.ZIP"));
        // Cancelled: the field stays as it was.
        QTest::mouseClick(dlg->Edit_Path->Button(), Qt::LeftButton);
        QCOMPARE(dlg->Edit_Path->text(), tmp->filePath("result.ZIP"));
        dlg->rb_OutFolder->click();
    }

    // Paths are relative to the temporary folder and an empty one stays empty; missing and nowhere
    // do not exist, and out/ names a folder with no archive file name.
    void validationWarnings_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no input folder") << "missing" << false << "out"
                                         << "未确定需处理的图像文件夹.";
        QTest::newRow("empty input") << "" << true << "x.zip"
                                     << "未确定需处理的图像文件夹.";
        QTest::newRow("no output folder") << "photos" << false << "nowhere"
                                          << "未选择保存的文件夹.";
        QTest::newRow("archive without a name") << "photos" << true << "out/"
                                                << "保存到的压缩文件路径不正确.";
        QTest::newRow("empty archive path") << "photos" << true << ""
                                            << "保存到的压缩文件路径不正确.";
    }
    void validationWarnings() {
        QFETCH(QString, input);
        QFETCH(bool, zip);
        QFETCH(QString, output);
        QFETCH(QString, warning);
        // One real picture exists, so each warning comes from the path checks, not from an empty
        // folder.
        Pictures(1, 20, 20);
        Seam seam;
        (zip ? dlg->rb_OutZip : dlg->rb_OutFolder)->click();
        SetFolders(input.isEmpty() ? QString() : tmp->filePath(input),
                   output.isEmpty() ? QString() : tmp->filePath(output));
        QTest::mouseClick(dlg->Btn_Execute, Qt::LeftButton);
        // Exactly one warning, with the expected text, and no other warning box.
        QCOMPARE(seam.Texts(TModalRequest::Warning), QStringList{warning});
        QVERIFY(!dlg->Running());
        QVERIFY(dlg->Btn_Execute->isEnabled());
        // Nothing was written and the dialog is ready again, so a failed check starts no run.
        QVERIFY(FilesIn(out).isEmpty());
        dlg->rb_OutFolder->click();
    }

    void runToFolderWithTheWorkspaceLabels() {
        Pictures(3, 80, 60);
        // The gif is expected to be left out with the default options; only the three png pictures
        // appear in the output.
        WritePicture(in + "/skip.gif", MakePicture(8, 8));
        // A blue text label on the main window's workspace; runs without an arrangement file draw
        // the workspace labels.
        forms->MainForm().PlaceTextLabel(QStringLiteral("墨"), QFont(QStringLiteral("DejaVu Sans"), 20),
                                         QColor(0, 0, 255));
        Seam seam;
        SetFolders(in, out);
        // Index 1 is Jpg, so every output gets the .jpg extension.
        dlg->Cb_ArrExt->setCurrentIndex(1);
        QVERIFY(RunAndWait());
        QCOMPARE(FilesIn(out), QStringList({"p00.jpg", "p01.jpg", "p02.jpg"}));
        // Items 1 and 3 hold the numbers beside the to-process and processed captions: three
        // found, three written.
        QCOMPARE(dlg->PathBar->Item(1), QStringLiteral("3"));
        QCOMPARE(dlg->PathBar->Item(3), QStringLiteral("3"));
        QCOMPARE(dlg->ProDrawImageAll->maximum(), 3);
        QCOMPARE(dlg->ProDrawImageAll->value(), 3);
        QCOMPARE(seam.Texts(TModalRequest::Information), QStringList{"批量处理已完成."});
        QVERIFY(seam.Texts(TModalRequest::Error).isEmpty());
        QVERIFY(dlg->Btn_Execute->isEnabled());
        QVERIFY(!dlg->Btn_Stop->isEnabled());
        // The label was drawn: blue ink near its place at (5, 5).
        const QImage img = QImage(out + "/p00.jpg");
        bool blue = false;
        // JPEG changes colours slightly, so the search accepts any strongly blue, weakly red pixel
        // in the square from (5, 5) to (39, 39) instead of an exact colour.
        for (int y = 5; y < 40 && !blue; ++y)
            for (int x = 5; x < 40 && !blue; ++x)
                blue = qBlue(img.pixel(x, y)) > 180 && qRed(img.pixel(x, y)) < 80;
        QVERIFY(blue);
    }

    void runToArchiveReportsWhatWasNotWritten() {
        Pictures(2, 40, 30);
        WriteFile(in + "/broken.png", "no picture");
        // Written as png, this picture would take p00.png as well, so it must be renamed p00
        // (2).png.
        WritePicture(in + "/p00.bmp", MakePicture(10, 10)); // collides with p00.png
        Seam seam;
        dlg->rb_OutZip->click();
        SetFolders(in, tmp->filePath("result.zip"));
        QVERIFY(RunAndWait());
        const QStringList info = seam.Texts(TModalRequest::Information);
        QCOMPARE(info.size(), 1);
        QVERIFY(info[0].startsWith(QStringLiteral("批量处理已完成.\n")));
        // Three written: p00, p01 and the renamed p00 (2); broken.png is counted as unrecognised.
        QVERIFY(info[0].contains(QStringLiteral("已写入 3 个")));
        QVERIFY(info[0].contains(QStringLiteral("1 个因重名另取了文件名")));
        QVERIFY(info[0].contains(QStringLiteral("1 个不是可识别的图像")));
        // Which picture, and why, is in the box's details.
        const auto end = std::find_if(seam.Requests.begin(), seam.Requests.end(), [](const TModalRequest& r) {
            return r.kind == TModalRequest::Information;
        });
        QVERIFY(end != seam.Requests.end());
        QVERIFY2(end->details.startsWith(QStringLiteral("不是可识别的图像, 已跳过:\n")),
                 qPrintable(end->details));
        QVERIFY(end->details.contains(QDir::toNativeSeparators(in + "/broken.png")));
        // The archive is read back with a separate reader, so its validity does not rest on the
        // writer's own code.
        const ZipListing z = ReadZipWithPython(tmp->filePath("result.zip"));
        QVERIFY2(z.valid, qPrintable(z.error));
        QStringList names = z.Names();
        names.sort();
        // Entry names carry the input folder's name as a prefix.
        QCOMPARE(names, QStringList({"photos/p00 (2).png", "photos/p00.png", "photos/p01.png"}));
        dlg->rb_OutFolder->click();
    }

    // An empty input folder still runs to the end: zero found, the processed item left empty, the
    // finish box shown, and a valid archive with no entries.
    void emptyFolderStillFinishes() {
        Seam seam;
        dlg->rb_OutZip->click();
        SetFolders(in, tmp->filePath("empty.zip"));
        QVERIFY(RunAndWait());
        QCOMPARE(dlg->PathBar->Item(1), QStringLiteral("0"));
        QVERIFY(dlg->PathBar->Item(3).isEmpty());
        QCOMPARE(seam.Texts(TModalRequest::Information), QStringList{"批量处理已完成."});
        const ZipListing z = ReadZipWithPython(tmp->filePath("empty.zip"));
        QVERIFY(z.valid);
        QCOMPARE(z.entries.size(), 0);
        dlg->rb_OutFolder->click();
    }

    void staysResponsiveAndStops() {
        // Thirty large pictures make the run long enough to stop partway.
        Pictures(30, 900, 700);
        Seam seam;
        SetFolders(in, out);
        int ticks = 0, ticksWhileRunning = 0;
        QTimer timer;
        // Counts only ticks that arrive during the run, proving the window thread keeps handling
        // events while pictures are worked on.
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            if (dlg->Running())
                ++ticksWhileRunning;
        });
        timer.start(1);
        QTest::mouseClick(dlg->Btn_Execute, Qt::LeftButton);
        // Running is already true when the click returns, so the run starts at once and continues
        // in the background.
        QVERIFY(dlg->Running());
        QVERIFY(!dlg->Btn_Execute->isEnabled());
        QVERIFY(dlg->Btn_Stop->isEnabled());
        // Progress arrives while the run goes on, and the window thread keeps serving its timer.
        QVERIFY(WaitFor([&] { return !dlg->PathBar->Item(3).isEmpty(); }));
        QCOMPARE(dlg->PathBar->Item(1), QStringLiteral("30"));
        QTest::mouseClick(dlg->Btn_Stop, Qt::LeftButton);
        // Stop takes effect at once on the dialog's flag and its progress total, before the run
        // has ended.
        QVERIFY(dlg->StopDraw());
        QCOMPARE(dlg->ProgressTotal(), 0);
        QVERIFY(WaitFor([&] { return !dlg->Running(); }));
        QVERIFY(ticksWhileRunning > 0);
        QCOMPARE(seam.Texts(TModalRequest::Information).size(), 1);
        QVERIFY(seam.Texts(TModalRequest::Information)[0].startsWith(
            QStringLiteral("批量处理已完成.\n已停止处理.\n")));
        const int counted = dlg->PathBar->Item(3).toInt();
        QVERIFY(dlg->LastResult().Stopped);
        QVERIFY(counted < 30);
        // Every file on disk is counted in the result, so a stop leaves no uncounted or partial
        // output behind.
        QCOMPARE(FilesIn(out).size(), qsizetype(counted)); // exactly the outputs counted so far
        QCOMPARE(dlg->LastResult().Written, counted);
    }

    // Closing the dialog has the same effect as Stop: the flag is set, the run ends, one finish
    // message appears, and the files match the written count.
    void closingTheDialogStopsTheRun() {
        Pictures(30, 900, 700);
        Seam seam;
        SetFolders(in, out);
        QTest::mouseClick(dlg->Btn_Execute, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !dlg->PathBar->Item(3).isEmpty(); }));
        dlg->close();
        QVERIFY(dlg->StopDraw());
        QVERIFY(WaitFor([&] { return !dlg->Running(); }));
        QCOMPARE(seam.Texts(TModalRequest::Information).size(), 1);
        QVERIFY(dlg->LastResult().Stopped);
        QCOMPARE(FilesIn(out).size(), qsizetype(dlg->LastResult().Written));
    }

    // The archive's folder does not exist: the finish message comes first, then an error box
    // naming the archive, and nothing else.
    void aRunErrorIsShownAfterTheFinish() {
        Pictures(1, 20, 20);
        Seam seam;
        dlg->rb_OutZip->click();
        SetFolders(in, tmp->filePath("no/such/folder/out.zip"));
        QVERIFY(RunAndWait());
        QCOMPARE(seam.Requests.size(), std::size_t(2));
        QCOMPARE(seam.Requests[0].kind, TModalRequest::Information);
        QVERIFY(seam.Requests[0].text.startsWith(QStringLiteral("批量处理已完成.")));
        QCOMPARE(seam.Requests[1].kind, TModalRequest::Error);
        QVERIFY(seam.Requests[1].text.contains(QStringLiteral("无法写入压缩文件")));
        dlg->rb_OutFolder->click();
    }

    // A second dialog on the same main window is deleted in the middle of a run; the deletion must
    // wait for the picture in hand, so every file left behind decodes.
    void destroyedDuringARunItStopsAndWaits() {
        Pictures(30, 900, 700);
        Seam seam;
        auto* other = new TBatchDrawImageForm(forms->MainForm(), &forms->MainForm());
        other->show();
        other->Edit_ImageFoler->setText(in);
        other->Edit_Path->setText(out);
        QTest::mouseClick(other->Btn_Execute, Qt::LeftButton);
        QVERIFY(other->Running());
        QVERIFY(WaitFor([&] { return !other->PathBar->Item(3).isEmpty(); }));
        delete other; // returns once the picture being written is done
        const QStringList written = FilesIn(out);
        QVERIFY(written.size() < 30);
        for (const QString& name : written)
            QVERIFY2(!QImage(out + "/" + name).isNull(), qPrintable(name));
        // Once every worker is idle the run has handed its finishing steps to this thread; they
        // find no dialog and show nothing.
        QVERIFY(WaitFor([] { return ThreadPool().WaitingWorkers() == ThreadPool().Size(); }));
        QCoreApplication::processEvents();
        QVERIFY(seam.Texts(TModalRequest::Information).isEmpty());
        // No file appears after the deletion returned.
        QCOMPARE(FilesIn(out), written);
    }

    // A text label anchored bottom-right in an arrangement file; pictures narrower than it clip.
    QString ArrangementFile(int missingImage = 0) {
        // The arrangement holds one red, bold label anchored bottom-right with offsets of 4; a
        // nonzero missingImage adds an image label with that id, which the run reports as missing.
        const QString file = tmp->filePath("arrangement.json");
        QString images = missingImage
                             ? QStringLiteral(R"({"id": %1, "left": 0, "top": 0, "width": 4, "height": 4})")
                                   .arg(missingImage)
                             : QString();
        WriteFile(file,
                  QStringLiteral(R"({"version": 2, "text_labels": [{"text": "MMMM", "font": "DejaVu Sans",
            "size": 20, "color": "#FF0000", "bold": true, "italic": false, "underline": false, "strikeout": false,
            "left": 4, "top": 4, "anchor": "bottom-right"}], "image_labels": [%1]})")
                      .arg(images)
                      .toUtf8());
        return file;
    }
    static QImage White(int w, int h) {
        // An opaque white picture, so any red pixel found later comes from the label.
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        return img;
    }
    static QRect RedBox(const QImage& img) {
        // The union of all strongly red pixels, empty when there are none.
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }

    void runWithAnArrangementFile() {
        WritePicture(in + "/wide.png", White(400, 240));
        WritePicture(in + "/tall.png", White(240, 400));
        Seam seam;
        SetFolders(in, out);
        QCOMPARE(dlg->cb_Arrangement->text(), QStringLiteral("使用标签布局文件"));
        QVERIFY(!dlg->cb_Arrangement->isChecked()); // the workspace labels by default
        QVERIFY(!dlg->Edit_Arrangement->isEnabled());
        dlg->cb_Arrangement->setChecked(true);
        QVERIFY(dlg->Edit_Arrangement->isEnabled());

        // A file that cannot be read is said so, and nothing runs.
        dlg->Edit_Arrangement->setText(tmp->filePath("none.json"));
        QTest::mouseClick(dlg->Btn_Execute, Qt::LeftButton);
        QVERIFY(!dlg->Running());
        QCOMPARE(seam.Texts(TModalRequest::Warning).size(), 1);
        QVERIFY(seam.Texts(TModalRequest::Warning)[0].startsWith(QStringLiteral("无法使用标签布局文件")));
        QVERIFY(FilesIn(out).isEmpty());

        // A run needs a readable arrangement file; the image label's id is expected to be absent
        // from the image library.
        dlg->Edit_Arrangement->setText(ArrangementFile(987654));
        QVERIFY(RunAndWait());
        const QStringList warnings = seam.Texts(TModalRequest::Warning);
        // The unreadable-file warning from before is still recorded, so the missing-image warning
        // is the second of two.
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings[1], QStringLiteral("图像库中没有编号 987654 的图像, 该图像标签不会画出."));
        QCOMPARE(dlg->LastResult().Written, 2);
        // The label sits in each picture's own bottom-right corner.
        for (const QSize s : {QSize(400, 240), QSize(240, 400)}) {
            const QImage img(out + (s.width() > s.height() ? "/wide.png" : "/tall.png"));
            const QRect red = RedBox(img);
            QVERIFY2(!red.isEmpty(), qPrintable(QString::number(s.width())));
            // The right edge lies between width − 14 and width − 5: for the 400-wide picture,
            // between 386 and 395, near the bottom-right offset of 4.
            QVERIFY2(red.right() <= s.width() - 5 && red.right() >= s.width() - 14,
                     qPrintable(QString::number(red.right())));
            QVERIFY2(red.bottom() <= s.height() - 5 && red.bottom() >= s.height() - 20,
                     qPrintable(QString::number(red.bottom())));
        }
    }

    // "标签超出图片时不输出": the picture a label does not fit is left out and named; it is not a
    // failure. Without the box it is written and named.
    void clippedPicturesAreLeftOutWhenAsked_data() {
        QTest::addColumn<bool>("skip");
        QTest::newRow("written and named") << false;
        QTest::newRow("left out") << true;
    }

    // The 50 × 40 picture is narrower than the label, so its label clips; the skip box decides
    // whether that picture is written.
    void clippedPicturesAreLeftOutWhenAsked() {
        QFETCH(bool, skip);
        WritePicture(in + "/wide.png", White(400, 240));
        WritePicture(in + "/tiny.png", White(50, 40)); // narrower than the label
        Seam seam;
        SetFolders(in, out);
        dlg->cb_Arrangement->setChecked(true);
        dlg->Edit_Arrangement->setText(ArrangementFile());
        QVERIFY(!dlg->cb_SkipClipped->isChecked());
        dlg->cb_SkipClipped->setChecked(skip);
        QCOMPARE(dlg->OptionsFromControls().SkipClipped, skip);
        QVERIFY(RunAndWait());
        // With skip, only wide.png is written; without it, both are, with the clipped one still
        // named.
        QCOMPARE(FilesIn(out), skip ? QStringList{"wide.png"} : QStringList({"tiny.png", "wide.png"}));
        const QStringList info = seam.Texts(TModalRequest::Information);
        QCOMPARE(info.size(), 1);
        QVERIFY2(info[0].contains(skip ? QStringLiteral("1 个图像上有标签超出图片范围, 未输出.")
                                       : QStringLiteral("1 个图像上有标签超出图片范围.")),
                 qPrintable(info[0]));
        // A clipped picture is never counted as a read or write failure.
        QVERIFY2(!info[0].contains(QStringLiteral("读取或写入失败")), qPrintable(info[0]));
        // Asked for run by run.
        dlg->hide();
        dlg->show();
        // Skip-clipped is reset at each showing, like allow-damaged.
        QVERIFY(!dlg->cb_SkipClipped->isChecked());
    }

    void previewGridFillsAndMarksClippedPictures() {
        // Four large pictures and one tiny one give five grid cells, of which only the tiny one
        // clips.
        for (int i = 0; i < 4; ++i)
            WritePicture(in + QStringLiteral("/big%1.jpg").arg(i), White(1200, 800));
        WritePicture(in + "/tiny.png", White(50, 40)); // narrower than the label
        Seam seam;
        SetFolders(in, out);
        dlg->cb_Arrangement->setChecked(true);
        dlg->Edit_Arrangement->setText(ArrangementFile());
        QTest::mouseClick(dlg->Btn_Preview, Qt::LeftButton);
        QVERIFY(dlg->PreviewDialog && dlg->PreviewDialog->isVisible());
        TBatchPreview* grid = dlg->PreviewDialog->Grid;
        QCOMPARE(grid->count(), 5);
        // Thumbnails are made in the background; ClippedCount and the status are read only once
        // the grid has finished.
        QVERIFY(WaitFor([grid] { return grid->Finished(); }));
        QCOMPARE(grid->ClippedCount(), 1);
        int big = -1;
        for (int row = 0; row < grid->count(); ++row) {
            const bool tiny = grid->item(row)->text() == "tiny.png";
            // Each row's clipped mark matches whether its picture is the tiny one; big ends up as
            // the last large picture's row.
            QCOMPARE(grid->IsClipped(row), tiny);
            if (!tiny)
                big = row;
            const QSize icon =
                grid->item(row)->icon().actualSize(QSize(TBatchPreview::ThumbSide, TBatchPreview::ThumbSide));
            QVERIFY(!icon.isEmpty());
        }
        QVERIFY(dlg->PreviewDialog->Status->text().contains(QStringLiteral("1 个有标签超出图片范围")));
        QVERIFY(FilesIn(out).isEmpty()); // a look writes nothing

        // A double-click shows the picture at its full size with its labels.
        grid->scrollToItem(grid->item(big));
        const QPoint at = grid->visualItemRect(grid->item(big)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); // as a person's first click
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(WaitFor([grid] { return grid->FullView() != nullptr; }));
        auto* picture = grid->FullView()->findChild<QLabel*>("FullPicture");
        QVERIFY(picture);
        const QImage full = picture->pixmap().toImage();
        // The full view shows the picture at its own size, 1200 × 800, with the label drawn near
        // its right edge, between 1180 and 1195.
        QCOMPARE(full.size(), QSize(1200, 800));
        const QRect red = RedBox(full);
        QVERIFY(red.right() <= 1195 && red.right() >= 1180);
        grid->FullView()->close();
        dlg->PreviewDialog->close();
    }

    void theMainWindowsBatchButtonOpensIt() {
        dlg->hide();
        bool shown = false;
        // The zero timer fires inside the event loop of the dialog opened by the button, records
        // that it is visible and modal, then rejects it so the call returns.
        QTimer::singleShot(0, this, [&] {
            shown = dlg->isVisible() && dlg->isModal();
            dlg->reject();
        });
        forms->MainForm().Btn_BatchDrawImageClick();
        // The flag is set only if the dialog was open when the timer fired.
        QVERIFY(shown);
    }
};

// The main window remembers folders: this run keeps them out of the user's settings.
static void UseTestSettings() {
    // Runs at application start-up, before any test, so the folders the main window remembers go
    // to temporary settings.
    moyin::test::UseTemporarySettings();
}
Q_COREAPP_STARTUP_FUNCTION(UseTestSettings)

QTEST_MAIN(BatchDialogTest)
#include "BatchDialogTest.moc"
