#pragma once
// What the dialogs reach on the main window. The main window implements it; dialogs hold a
// reference and never include the main window's own header.
#include "core/Labels.h"
#include "core/PaintImage.h"

#include <QString>

class QWidget;
class QMenu;

namespace moyin {

class TlmMessageBox;
class TImageFrame;

class IMainHost {
public:
    virtual ~IMainHost() = default;

    virtual QWidget* HostWindow() = 0; // parent for modal dialogs
    virtual TPaintImage& BaseImage() = 0;
    virtual TlmMessageBox& MessageBox() = 0; // the shared lmMessageBox
    virtual void PlaySound(int index) = 0;   // 0 about box, 1 click

    // Gives the workspace panel the size w x h for a changed base image and repaints it; the
    // picture shows from its top-left, however far the workspace had been dragged or scrolled.
    virtual void ResizeWorkspace(int w, int h) = 0;
    // Repaints the workspace after a visual adjustment of the same picture, leaving it where it is.
    virtual void RepaintWorkspace() {
        ResizeWorkspace(int(BaseImage().GetImageWidth()), int(BaseImage().GetImageHeight()));
    }
    // Path bar item by index (1 height, 3 width, 5 read-out, 7 file name).
    virtual void SetPathItem(int index, const QString& text) = 0;
    virtual QString PathItem(int index) const = 0;
    // The grayscale menu item "底图灰度": enabled and checked states.
    virtual void SetImageGrayState(bool enabled, bool checked) = 0;
    // UpdateFramesPanelRect with a fresh GetPanelRect of the workspace: image labels, then text labels.
    virtual void UpdateLabelBounds() = 0;
    virtual TPanelRect WorkspaceRect() const = 0;

    // Creates an image label from a PNG at (5, 5) on the workspace, connected to the main
    // window's handlers and menu, appended to ImageFrames. Returns null when the PNG does not decode.
    virtual TImageFrame* PlaceImageLabel(const QByteArray& png, const TImageNode& node) = 0;

    // Snapshot of the current labels for the compositor, with the image store as source.
    virtual DrawScene CurrentScene() const = 0;

    // The shared file dialogs (through the seam): filters in the "(a)|*.x|(b)|*.y" form.
    virtual bool RunOpenDialog(const QString& filter, QString& fileName) = 0;
    virtual bool RunSaveDialog(const QString& filter, const QString& defaultExt, QString& fileName,
                               int& filterIndex) = 0;
    virtual bool RunColorDialog(QColor& color) = 0;
    // The shared save dialog with the filter, filter index and file name it last ran with (the
    // screen capture saves through it). A host that keeps that state overrides this; the fallback
    // offers the save command's three picture types and an empty name.
    virtual bool RunLastSaveDialog(QString& fileName) {
        int filterIndex = 1;
        QString name;
        if (!RunSaveDialog(QStringLiteral("( png File )|*.png|( Jpg File )|*.jpg|( Bmp File )|*.bmp"),
                           QString(), name, filterIndex))
            return false;
        fileName = name;
        return true;
    }
};

} // namespace moyin
