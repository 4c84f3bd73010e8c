// Pictures dropped onto the workspace.
#include "MainForm.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace moyin {

namespace {

// The one local picture file a drag carries, by the types the open dialog offers; empty for
// anything else (several items, folders, remote addresses), which the workspace refuses.
QString DroppedPicture(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    static const QStringList types = {"jpg",  "jpeg", "jpe",  "png",  "bmp",
                                      "webp", "tif",  "tiff", "heic", "heif"};
    if (info.isDir() || !types.contains(info.suffix().toLower()))
        return {};
    return info.filePath();
}

} // namespace

bool TMainForm::WorkspaceDropEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(e);
        if (DroppedPicture(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        const QString file = DroppedPicture(drop->mimeData());
        if (file.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // Opened once the drop is over: a message about a file that is no picture must not keep
        // the program it was dragged from waiting.
        QTimer::singleShot(0, this, [this, file] { OpenBaseImageFile(file); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace moyin
