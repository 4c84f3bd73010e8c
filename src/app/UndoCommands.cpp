/*
 * Undo and redo apply stored before and after states through TMainForm: undo puts back the earlier
 * state and redo the later one. Each command's FDone flag starts true, so the first redo does
 * nothing, because the change was made before the push. Mergeable label property steps collapse
 * consecutive edits of one label into one step. Workspace steps restore label lists only when
 * those lists differ. HeldPictureBytes totals the picture memory that the stack keeps.
 */
#include "app/UndoCommands.h"

#include "app/MainForm.h"

#include <QUndoStack>
#include <set>

namespace moyin {

// Pictures compare by cache key, not by pixels: a copy that shares the same pixmap data is equal,
// while identical pixels in separately made pixmaps are not.
bool TLabelState::operator==(const TLabelState& o) const {
    return Id == o.Id && IsText == o.IsText && Index == o.Index && Rect == o.Rect && Caption == o.Caption &&
           Font == o.Font && Color == o.Color && Node.ID == o.Node.ID && Node.Text == o.Node.Text &&
           Node.Width == o.Node.Width && Node.Height == o.Node.Height &&
           Picture.cacheKey() == o.Picture.cacheKey() && Look == o.Look;
}

bool TBaseState::operator==(const TBaseState& o) const {
    return Alpha == o.Alpha && Gray == o.Gray && GrayInForce == o.GrayInForce &&
           GrayEnabled == o.GrayEnabled && GrayChecked == o.GrayChecked && Height == o.Height &&
           Width == o.Width && FileName == o.FileName && Bytes == o.Bytes;
}

// ---- TLabelPropertiesCommand ----

TLabelPropertiesCommand::TLabelPropertiesCommand(TMainForm& main, TLabelState before, TLabelState after,
                                                 const QString& text, bool mergeable)
    : QUndoCommand(text), FMain(main), FBefore(std::move(before)), FAfter(std::move(after)),
      FMergeable(mergeable) {}

void TLabelPropertiesCommand::undo() {
    FMain.ApplyLabelState(FBefore);
}

void TLabelPropertiesCommand::redo() {
    // Cleared here so that every later redo, after an undo, applies FAfter.
    if (FDone) {
        FDone = false;
        return;
    }
    FMain.ApplyLabelState(FAfter);
}

// QUndoStack calls this only when both ids are 1, that is, when both steps are mergeable. The
// newer step's after-state replaces ours and our before-state stays, so arrow moves of one label
// from x 10 to 11 and then 11 to 12 become one step from 10 to 12.
bool TLabelPropertiesCommand::mergeWith(const QUndoCommand* other) {
    const auto* o = dynamic_cast<const TLabelPropertiesCommand*>(other);
    if (!o || !o->FMergeable || o->FBefore.Id != FAfter.Id)
        return false;
    FAfter = o->FAfter;
    return true;
}

// ---- TLabelPresenceCommand ----

TLabelPresenceCommand::TLabelPresenceCommand(TMainForm& main, TLabelState state, bool adding,
                                             const QString& text)
    : QUndoCommand(text), FMain(main), FState(std::move(state)), FAdding(adding) {}

void TLabelPresenceCommand::undo() {
    if (FAdding)
        FMain.RemoveLabelById(FState.Id);
    else
        FMain.InsertLabel(FState);
}

void TLabelPresenceCommand::redo() {
    if (FDone) {
        FDone = false;
        return;
    }
    if (FAdding)
        FMain.InsertLabel(FState);
    else
        FMain.RemoveLabelById(FState.Id);
}

// ---- TWorkspaceCommand ----

namespace {

bool SameLabels(const std::vector<TLabelState>& a, const std::vector<TLabelState>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

TWorkspaceCommand::TWorkspaceCommand(TMainForm& main, TWorkspaceState before, TWorkspaceState after,
                                     const QString& text)
    : QUndoCommand(text), FMain(main), FBefore(std::move(before)), FAfter(std::move(after)),
      FLabelsChanged(!SameLabels(FBefore.Labels, FAfter.Labels)) {
    if (!FLabelsChanged) {
        // Only the picture changed: the labels need not be kept twice.
        FBefore.Labels.clear();
        FAfter.Labels.clear();
    }
}

void TWorkspaceCommand::Apply(const TWorkspaceState& state) {
    FMain.RestoreBase(state.Base);
    // When the labels did not change, both lists were cleared, so they must not be restored.
    if (FLabelsChanged)
        FMain.RestoreLabels(state.Labels);
}

void TWorkspaceCommand::undo() {
    Apply(FBefore);
}

void TWorkspaceCommand::redo() {
    if (FDone) {
        FDone = false;
        return;
    }
    Apply(FAfter);
}

qint64 HeldPictureBytes(const QUndoStack& stack, const std::vector<QByteArray>& extra) {
    // Buffers are told apart by data pointer. Implicitly shared copies have the same constData, so
    // each distinct buffer is counted once; empty arrays count nothing.
    std::set<const char*> seen;
    qint64 total = 0;
    auto count = [&](const QByteArray& bytes) {
        if (!bytes.isEmpty() && seen.insert(bytes.constData()).second)
            total += bytes.size();
    };
    for (int i = 0; i < stack.count(); ++i)
        if (const auto* c = dynamic_cast<const TWorkspaceCommand*>(stack.command(i)))
            for (const QByteArray& b : c->Pictures())
                count(b);
    for (const QByteArray& b : extra)
        count(b);
    return total;
}

} // namespace moyin
