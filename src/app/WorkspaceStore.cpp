// The workspace kept between runs: the base image's bytes as they are, and the labels in the
// arrangement format, in the application's data folder. Written a moment after every change and
// on close; an empty workspace (the user cleared it) leaves nothing behind.
#include "app/MainForm.h"

#include "library/Arrangement.h"
#include "library/ImageStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace moyin {

namespace {

// A function-local static, so the override exists before any form does; while it is empty the
// standard data folder is used.
QString& FolderOverride() {
    static QString folder;
    return folder;
}

const char* const WorkspaceFile = "workspace.json";
const char* const BaseFile = "workspace-base.img";
constexpr int WorkspaceVersion = 1;

// QSaveFile writes to a temporary file and renames it over path only on commit; a failed open or a
// short write returns before commit, so the previous file stays as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

QString TMainForm::WorkspaceFolder() {
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void TMainForm::SetWorkspaceFolder(const QString& folder) {
    FolderOverride() = folder;
}

// Turning autosave off also drops a save already scheduled on the timer.
void TMainForm::SetAutosave(bool on) {
    FAutosave = on;
    if (!on)
        FAutosaveTimer->stop();
}

// Starting a running QTimer restarts its interval, so a burst of changes gives one save after the
// last of them.
void TMainForm::ScheduleAutosave() {
    if (FAutosave)
        FAutosaveTimer->start();
}

bool TMainForm::SaveWorkspace() {
    // A save still pending on the timer would only repeat this one.
    FAutosaveTimer->stop();
    const QDir dir(WorkspaceFolder());
    // Returns the per-application writable data folder unless SetWorkspaceFolder gave another;
    // giving it an empty string goes back to the standard folder.
    const QString json = dir.filePath(QString::fromLatin1(WorkspaceFile));
    const QString base = dir.filePath(QString::fromLatin1(BaseFile));
    const bool hasBase = FBaseImage && FBaseImage->GetImageSize() > 0;
    // Nothing to keep: both files are removed, whatever remove reports, and FSavedBase is emptied
    // so the next base image is written afresh.
    if (!hasBase && LabelFrames.Live().empty() && ImageFrames.Live().empty()) {
        QFile::remove(json);
        QFile::remove(base);
        FSavedBase.clear();
        return true;
    }
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(dir.path()))
        return false;
    if (hasBase) {
        const QByteArray& bytes = FBaseImage->GetBaseBitmap();
        // FSavedBase was assigned from this same array and QByteArray shares its data on copy, so
        // equal data pointers mean the image is unchanged since its last write; it is still
        // written when the file has gone.
        if (bytes.constData() != FSavedBase.constData() || !QFile::exists(base)) {
            if (!WriteFileAtomically(base, bytes))
                return false;
            FSavedBase = bytes;
        }
    } else {
        QFile::remove(base);
        FSavedBase.clear();
    }
    QJsonObject root;
    root[QStringLiteral("version")] = WorkspaceVersion;
    // RestoreWorkspace reads a base image only when this key is present.
    if (hasBase)
        root[QStringLiteral("base_image")] = QString::fromLatin1(BaseFile);
    root[QStringLiteral("file_name")] = PathItem(7);
    root[QStringLiteral("alpha")] = int(FBaseImage->GetAlpha());
    root[QStringLiteral("gray")] = FBaseImage->GetGray();
    // The labels shown, with the other set of the arrangement in the portrait slot.
    DrawScene scene = CurrentScene();
    // The scene carries the shown set, and its portrait slot gets the other one: FLandscape while
    // the portrait layout is in force, FPortrait otherwise. RestoreWorkspace reverses this swap.
    if (FPortraitMode)
        scene.Portrait = FLandscape;
    else
        scene.Portrait = FPortrait;
    root[QStringLiteral("labels")] = QJsonDocument::fromJson(SerializeArrangement(scene)).object();
    root[QStringLiteral("portrait_layout")] = FPortraitMode;
    // What the arrangement does not carry: the library names of the image labels.
    QJsonArray names;
    // One name per live image label, in the order Live gives them; PutScene receives them in that
    // order on restore.
    for (const TImageFrame* f : ImageFrames.Live())
        names.append(f->Node.Text);
    root[QStringLiteral("image_names")] = names;
    return WriteFileAtomically(json, QJsonDocument(root).toJson());
}

bool TMainForm::RestoreWorkspace() {
    const QDir dir(WorkspaceFolder());
    QFile file(dir.filePath(QString::fromLatin1(WorkspaceFile)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // A missing or non-numeric version reads as 0 and is refused like any other version.
    if (root.value(QStringLiteral("version")).toInt() != WorkspaceVersion)
        return false;
    DrawScene scene;
    try {
        // ParseArrangement takes the serialized form, so the labels object is turned back into
        // text; a broken arrangement returns before anything in the workspace is changed.
        scene = ParseArrangement(QJsonDocument(root.value(QStringLiteral("labels")).toObject()).toJson());
    } catch (const ArrangementError&) {
        return false;
    }
    const QString baseName = root.value(QStringLiteral("base_image")).toString();
    if (!baseName.isEmpty()) {
        QFile baseFile(dir.filePath(baseName));
        // A missing or unreadable image file fails the restore before any label is touched.
        if (!baseFile.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = baseFile.readAll();
        try {
            FBaseImage->UpdateImage(bytes);
        } catch (const ImageError&) {
            return false;
        }
        FSavedBase = FBaseImage->GetBaseBitmap();
        FBaseImage->SetAlpha(
            TAlphBlendValue(std::clamp(root.value(QStringLiteral("alpha")).toInt(100), 1, 100)));
        FBaseImage->SetGray(root.value(QStringLiteral("gray")).toBool());
        SetImageGrayState(true, false);
        ResizeWorkspace(int(FBaseImage->GetImageWidth()), int(FBaseImage->GetImageHeight()));
        SetPathItem(7, root.value(QStringLiteral("file_name")).toString());
    }
    // The current labels go before the restored ones are put, so none are doubled.
    LabelFrames.Clear();
    ImageFrames.Clear();
    FPortraitMode = root.value(QStringLiteral("portrait_layout")).toBool();
    if (PortraitLayout1)
        PortraitLayout1->setChecked(FPortraitMode);
    // Mirrors SaveWorkspace: in the portrait layout the stored portrait slot holds the landscape
    // set; with none stored FLandscape becomes an empty set.
    FLandscape = FPortraitMode && scene.Portrait ? *scene.Portrait : TLabelSet();
    FPortrait = FPortraitMode ? std::nullopt : scene.Portrait;
    QStringList names;
    for (const QJsonValue& v : root.value(QStringLiteral("image_names")).toArray())
        names << v.toString();
    PutScene(scene, names);
    // Leaves no undo step behind that would take the restored labels away.
    FUndoStack->clear();
    return true;
}

} // namespace moyin
