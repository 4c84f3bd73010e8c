#include "capture/CaptureHost.h"

#include "components/MessageBox.h"
#include "dialogs/MainHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QWidget>

namespace moyin {

namespace {

TCaptureHost* CurrentHost = nullptr;

const char* const UnreadablePictureText = QT_TRANSLATE_NOOP("CaptureHost", "抓取的图像无法读取.");
const char* const SaveFailedText = QT_TRANSLATE_NOOP("CaptureHost", "无法保存图像文件.");

void SaveImageProc(void* Self, TBitmapBytes Bitmap) {
    static_cast<TCaptureHost*>(Self)->CaptureSaveImage(Bitmap);
}
void UseImageProc(void* Self, TBitmapBytes Bitmap) {
    static_cast<TCaptureHost*>(Self)->CaptureUseImage(Bitmap);
}
void CaptureEndProc(void* Self) {
    static_cast<TCaptureHost*>(Self)->CaptureEnd();
}

struct TSaveTarget {
    QString FileName;
    const char* Format;
    bool ExtensionAdded;
};

// The name's extension says the format; a name without PNG, JPEG or BMP extension gets ".png",
// so the file is what its name says it is.
TSaveTarget SaveTargetFor(const QString& chosen) {
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return {chosen, "png", false};
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return {chosen, "jpeg", false};
    if (suffix == QLatin1String("bmp"))
        return {chosen, "bmp", false};
    QString name = chosen;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return {name + QStringLiteral(".png"), "png", true};
}

bool WriteImage(const QImage& image, const QString& fileName, const char* format) {
    // Atomic: a failed write leaves the old file, or nothing, never half a picture.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QImage BitmapFromBytes(TBitmapBytes Bitmap) {
    const std::int32_t size = BitmapBytesLength(Bitmap);
    if (!Bitmap || size <= 0)
        return {};
    return QImage::fromData(Bitmap, size, "BMP");
}

TCaptureHost::TCaptureHost(IMainHost& Host) : FHost(Host), FPrevious(CurrentHost) {
    CurrentHost = this;
}

TCaptureHost::~TCaptureHost() {
    if (CurrentHost == this)
        CurrentHost = FPrevious;
}

TCaptureHost* TCaptureHost::Current() {
    return CurrentHost;
}

void TCaptureHost::ShowMainWindow() {
    if (QWidget* window = FHost.HostWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void TCaptureHost::CaptureSaveImage(TBitmapBytes Bitmap) {
    TBitmapBytesRef hold(Bitmap);
    ShowMainWindow();
    QString fileName;
    if (!FHost.RunLastSaveDialog(fileName) || fileName.isEmpty())
        return;
    const QImage image = BitmapFromBytes(Bitmap);
    if (image.isNull()) {
        FHost.MessageBox().ErrorDlg(QCoreApplication::translate("CaptureHost", UnreadablePictureText));
        return;
    }
    const TSaveTarget target = SaveTargetFor(fileName);
    // The save dialog asked about replacing the name it was given, not the one with ".png" added.
    if (target.ExtensionAdded && QFileInfo::exists(target.FileName) &&
        !FHost.MessageBox().QuestionDlg(
            QCoreApplication::translate("CaptureHost", "\"%1\" 已存在.\r\n是否替换?")
                .arg(QDir::toNativeSeparators(target.FileName))))
        return;
    if (!WriteImage(image, target.FileName, target.Format))
        FHost.MessageBox().ErrorDlg(QCoreApplication::translate("CaptureHost", SaveFailedText));
}

void TCaptureHost::CaptureUseImage(TBitmapBytes Bitmap) {
    TBitmapBytesRef hold(Bitmap);
    ShowMainWindow();
    // A block that does not decode would leave a base image with bytes but no pixels; keep the old one.
    if (BitmapFromBytes(Bitmap).isNull()) {
        FHost.MessageBox().ErrorDlg(QCoreApplication::translate("CaptureHost", UnreadablePictureText));
        return;
    }
    IPaintImage& image = FHost.BaseImage();
    image.UpdateImage(Bitmap);
    // Reset before the workspace repaints, so the new picture never shows through the old adjustments.
    image.SetAlpha(100);
    image.SetGray(false);
    const int width = int(image.GetImageWidth());
    const int height = int(image.GetImageHeight());
    FHost.ResizeWorkspace(width, height);
    FHost.SetImageGrayState(true, false);
    FHost.SetPathItem(1, QString::number(height));
    FHost.SetPathItem(3, QString::number(width));
    FHost.SetPathItem(7, QString());
    FHost.UpdateLabelBounds();
}

void TCaptureHost::CaptureEnd() {
    ShowMainWindow();
}

void InitCaptureEvents(TCaptureEvents* Events) {
    if (!Events)
        return;
    TCaptureHost* host = TCaptureHost::Current();
    Events->OnSaveImage = {host ? &SaveImageProc : nullptr, host};
    Events->OnUseImage = {host ? &UseImageProc : nullptr, host};
    Events->OnCaptureEnd = {host ? &CaptureEndProc : nullptr, host};
}

} // namespace moyin
