#pragma once
// Undo and redo of the workspace. Every step is a pair of value states, before and after, that the
// main window can put back; a step is recorded after the change has been made, so the first redo
// that the undo stack runs on push does nothing.
//
// Memory: label steps hold values (texts, fonts, rectangles, a shared pixmap). Base image steps
// hold the encoded bytes of the picture before and after, as implicitly shared byte arrays: the
// bytes a step keeps are the very buffer the base image held, and consecutive steps share theirs,
// so a step costs no decoded copy and no second copy of the same picture. The stack keeps at most
// UndoStepLimit steps, and the distinct picture buffers it holds stay within UndoByteBudget: a
// step that would pass it drops the older history first.
#include "app/LabelFrames.h"

#include <QByteArray>
#include <QFont>
#include <QPixmap>
#include <QUndoCommand>
#include <vector>

class QUndoStack;

namespace moyin {

class TMainForm;

constexpr int UndoStepLimit = 100;
constexpr qint64 UndoByteBudget = qint64(256) * 1024 * 1024;

// Everything a label is, as a value. A later label property is one more field here, read in
// TMainForm::LabelState and put back in TMainForm::ApplyLabelState; the commands stay as they are.
struct TLabelState {
    int Id = 0;
    bool IsText = true;
    int Index = 0; // place in its list, which is the drawing order
    QRect Rect;    // picture pixels; a text label's size follows from its text and font
    QString Caption;
    QFont Font;
    QColor Color;
    TImageNode Node;
    QPixmap Picture;
    TLabelLook Look; // anchor, unit, relative size and style; offsets follow from Rect

    bool operator==(const TLabelState& o) const;
    bool operator!=(const TLabelState& o) const { return !(*this == o); }
};

// The base image as the workspace holds it, and what the window shows of it.
struct TBaseState {
    QByteArray Bytes;
    int Alpha = 100;
    bool Gray = false;
    bool GrayInForce = false; // the gray matrix was set after the opacity
    bool GrayEnabled = true;
    bool GrayChecked = false;
    QString Height, Width, FileName; // path bar items 1, 3 and 7

    bool operator==(const TBaseState& o) const;
    bool operator!=(const TBaseState& o) const { return !(*this == o); }
};

struct TWorkspaceState {
    TBaseState Base;
    std::vector<TLabelState> Labels; // image labels, then text labels, each in list order
};

// One label's properties, before and after (move, text, font, colour, size, style, ...).
// Steps of the same label made by the keyboard's arrow keys merge into one.
class TLabelPropertiesCommand : public QUndoCommand {
public:
    TLabelPropertiesCommand(TMainForm& main, TLabelState before, TLabelState after, const QString& text,
                            bool mergeable = false);
    void undo() override;
    void redo() override;
    int id() const override { return FMergeable ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    TMainForm& FMain;
    TLabelState FBefore, FAfter;
    bool FMergeable;
    bool FDone = true;
};

// A label placed (adding) or deleted (not adding).
class TLabelPresenceCommand : public QUndoCommand {
public:
    TLabelPresenceCommand(TMainForm& main, TLabelState state, bool adding, const QString& text);
    void undo() override;
    void redo() override;

private:
    TMainForm& FMain;
    TLabelState FState;
    bool FAdding;
    bool FDone = true;
};

// The base image and, where the step changed them, the whole label lists.
class TWorkspaceCommand : public QUndoCommand {
public:
    TWorkspaceCommand(TMainForm& main, TWorkspaceState before, TWorkspaceState after, const QString& text);
    void undo() override;
    void redo() override;
    // The picture buffers this step keeps alive.
    std::vector<QByteArray> Pictures() const { return {FBefore.Base.Bytes, FAfter.Base.Bytes}; }

private:
    void Apply(const TWorkspaceState& state);
    TMainForm& FMain;
    TWorkspaceState FBefore, FAfter;
    bool FLabelsChanged;
    bool FDone = true;
};

// Bytes of the distinct picture buffers that the steps of stack keep, plus extra.
qint64 HeldPictureBytes(const QUndoStack& stack, const std::vector<QByteArray>& extra);

} // namespace moyin
