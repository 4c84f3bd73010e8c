// The main window's undo steps: labels and the base image as values, put back on undo and redo,
// and the commands that record them.
#include "app/MainForm.h"

#include <QScrollBar>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace moyin {

// ---- undo ----

TLabelState TMainForm::LabelState(const QWidget* label) const {
    // Captures a label as plain values: id, kind, position in its list, geometry, content and
    // look. A widget of neither kind gives a default state.
    TLabelState s;
    if (const auto* t = qobject_cast<const TLabelFrame*>(label)) {
        s.Id = t->LabelId;
        s.IsText = true;
        // The list position lets InsertLabel put a deleted label back in the same place, and so at
        // the same depth.
        s.Index = LabelFrames.IndexOf(t);
        s.Rect = t->PictureRect();
        s.Caption = t->Caption();
        s.Font = t->font();
        s.Color = t->FontColor();
        s.Look = t->Look();
    } else if (const auto* f = qobject_cast<const TImageFrame*>(label)) {
        s.Id = f->LabelId;
        s.IsText = false;
        s.Index = ImageFrames.IndexOf(f);
        // The turned box's corner, and the picture's own size before turning.
        s.Rect = QRect(f->PictureRect().topLeft(), f->ContentSize());
        s.Node = f->Node;
        s.Picture = f->pixmap();
        s.Look = f->Look();
    }
    return s;
}

// Undo steps find labels by id rather than by pointer, so a label deleted and rebuilt with its old
// id is found again; null means no live label has the id.
QWidget* TMainForm::LabelById(int id) const {
    for (TLabelFrame* t : LabelFrames.Live())
        if (t->LabelId == id)
            return t;
    for (TImageFrame* f : ImageFrames.Live())
        if (f->LabelId == id)
            return f;
    return nullptr;
}

// Does nothing when the id has no live label; the position is set last, after the content, size
// and look.
void TMainForm::ApplyLabelState(const TLabelState& state) {
    QWidget* w = LabelById(state.Id);
    if (auto* t = qobject_cast<TLabelFrame*>(w)) {
        t->SetCaption(state.Caption);
        t->AssignFont(state.Font, state.Color);
        t->SetLook(state.Look);
        t->SetPicturePos(state.Rect.topLeft());
    } else if (auto* f = qobject_cast<TImageFrame*>(w)) {
        f->Node = state.Node;
        f->SetPictureSize(state.Rect.size());
        f->SetLook(state.Look);
        f->SetPicturePos(state.Rect.topLeft());
    }
}

TLabelFrame* TMainForm::NewTextLabel(const TLabelState& state) {
    TLabelFrame* label = CreateLabelFrame(PanelBase, WorkspaceRect(), state.Caption);
    label->AssignFont(state.Font, state.Color);
    label->LabelId = state.Id;
    // The counter stays past every id in use, e.g. restoring id 12 while the counter is 5 moves it
    // to 13, so later labels never reuse an id.
    FNextLabelId = std::max(FNextLabelId, state.Id + 1);
    ConnectLabel(label);
    label->SetLook(state.Look);
    label->SetPicturePos(state.Rect.topLeft());
    return label;
}

TImageFrame* TMainForm::NewImageLabel(const TLabelState& state) {
    // Builds an image label from a state in the same steps as a text label, and shows it
    // explicitly.
    auto* frame = new TImageFrame(PanelBase, WorkspaceRect());
    frame->setPixmap(state.Picture);
    frame->SetPictureSize(state.Rect.size());
    frame->Node = state.Node;
    frame->LabelId = state.Id;
    FNextLabelId = std::max(FNextLabelId, state.Id + 1);
    ConnectLabel(frame);
    frame->SetLook(state.Look);
    frame->SetPicturePos(state.Rect.topLeft());
    frame->show();
    return frame;
}

// Rebuilds a removed label at its recorded index, then restacks so the drawing order follows the
// lists.
QWidget* TMainForm::InsertLabel(const TLabelState& state) {
    QWidget* w = nullptr;
    if (state.IsText) {
        TLabelFrame* t = NewTextLabel(state);
        LabelFrames.Insert(state.Index, t);
        w = t;
    } else {
        TImageFrame* f = NewImageLabel(state);
        ImageFrames.Insert(state.Index, f);
        w = f;
    }
    RestackLabels();
    return w;
}

// Remove returns false when the widget is not in the text list, and the image list is tried next.
void TMainForm::RemoveLabelById(int id) {
    QWidget* w = LabelById(id);
    if (!LabelFrames.Remove(w))
        ImageFrames.Remove(w);
}

// Image labels are listed first, then text labels, each kind in its list order; RestoreLabels adds
// them back in that same order.
std::vector<TLabelState> TMainForm::LabelStates() const {
    std::vector<TLabelState> out;
    for (const TImageFrame* f : ImageFrames.Live())
        out.push_back(LabelState(f));
    for (const TLabelFrame* t : LabelFrames.Live())
        out.push_back(LabelState(t));
    return out;
}

void TMainForm::RestoreLabels(const std::vector<TLabelState>& states) {
    LabelFrames.Clear();
    ImageFrames.Clear();
    for (const TLabelState& s : states) {
        if (s.IsText)
            LabelFrames.Add(NewTextLabel(s));
        else
            ImageFrames.Add(NewImageLabel(s));
    }
    RestackLabels();
}

// Path items 1, 3 and 7 hold the height, width and file name, the first two as ResizeWorkspace
// writes them.
TBaseState TMainForm::BaseState() const {
    TBaseState s;
    s.Bytes = FBaseImage->GetBaseBitmap();
    s.Alpha = FBaseImage->GetAlpha();
    s.Gray = FBaseImage->GetGray();
    // Gray is recorded as in force only when it is on and the gray matrix is the current one.
    s.GrayInForce = s.Gray && FBaseImage->MatrixInForce() == GrayMatrix;
    s.GrayEnabled = ImageGray1->isEnabled();
    s.GrayChecked = ImageGray1->isChecked();
    s.Height = PathItem(1);
    s.Width = PathItem(3);
    s.FileName = PathItem(7);
    return s;
}

void TMainForm::RestoreBase(const TBaseState& state) {
    const QSize before = FPictureSize;
    // Empty bytes mean there was no picture, so the image and workspace are cleared; when the
    // buffer is the one already shown, reloading is skipped.
    if (state.Bytes.isEmpty()) {
        FBaseImage->Clear();
        FPictureSize = QSize();
        LayoutWorkspace();
    } else if (state.Bytes.constData() != FBaseImage->GetBaseBitmap().constData()) {
        FBaseImage->UpdateImage(state.Bytes);
    }
    // The later of the two adjustments decides the matrix in force.
    if (state.GrayInForce) {
        // Whichever adjustment is applied second decides the matrix, so gray goes last only when
        // it was the one in force.
        FBaseImage->SetAlpha(TAlphBlendValue(state.Alpha));
        FBaseImage->SetGray(state.Gray);
    } else {
        FBaseImage->SetGray(state.Gray);
        FBaseImage->SetAlpha(TAlphBlendValue(state.Alpha));
    }
    const QSize now(int(FBaseImage->GetImageWidth()), int(FBaseImage->GetImageHeight()));
    // Only a size change re-lays out the workspace, which resets zoom and scrolling; otherwise a
    // repaint keeps the current view.
    if (!state.Bytes.isEmpty() && now != before) {
        ResizeWorkspace(now.width(), now.height());
        UpdateLabelBounds();
    } else {
        RepaintWorkspace();
    }
    SetImageGrayState(state.GrayEnabled, state.GrayChecked);
    // The path items are set after ResizeWorkspace, which writes items 1 and 3 itself, so the
    // recorded values win.
    SetPathItem(1, state.Height);
    SetPathItem(3, state.Width);
    SetPathItem(7, state.FileName);
}

TWorkspaceState TMainForm::WorkspaceState() const {
    return TWorkspaceState{BaseState(), LabelStates()};
}

// Snapshots the label, runs the change, and pushes a step only when the after state differs. When
// the change destroys the label, nothing is recorded. mergeable is passed on to the command;
// NudgeLabel sets it for key moves.
void TMainForm::RecordLabelChange(QWidget* label, const QString& text, const std::function<void()>& change,
                                  bool mergeable) {
    QPointer<QWidget> target = label;
    const TLabelState before = LabelState(label);
    change();
    if (!target)
        return;
    const TLabelState after = LabelState(target);
    if (after != before)
        FUndoStack->push(new TLabelPropertiesCommand(*this, before, after, text, mergeable));
}

// Compares the base image and every label state, and records nothing when all are equal.
void TMainForm::RecordWorkspaceChange(const QString& text, const std::function<void()>& change) {
    TWorkspaceState before = WorkspaceState();
    change();
    TWorkspaceState after = WorkspaceState();
    if (before.Base == after.Base && before.Labels.size() == after.Labels.size() &&
        std::equal(before.Labels.begin(), before.Labels.end(), after.Labels.begin()))
        return;
    PushWorkspaceStep(std::move(before), std::move(after), text);
}

void TMainForm::PushWorkspaceStep(TWorkspaceState before, TWorkspaceState after, const QString& text) {
    // Past the budget the older history goes, so the stack never holds more than the budget's worth of
    // earlier pictures besides this step's own two.
    if (HeldPictureBytes(*FUndoStack, {before.Base.Bytes, after.Base.Bytes}) > UndoByteBudget)
        FUndoStack->clear();
    FUndoStack->push(new TWorkspaceCommand(*this, std::move(before), std::move(after), text));
}

void TMainForm::DeleteLabel(QWidget* label) {
    if (!label)
        return;
    // The snapshot is taken before removal, so an undo can rebuild the label at its old index; a
    // widget in neither list records no step.
    const TLabelState state = LabelState(label);
    if (!LabelFrames.Remove(label) && !ImageFrames.Remove(label))
        return;
    FUndoStack->push(new TLabelPresenceCommand(*this, state, false, tr("删除标签")));
}

// Arrow keys with no label addressed scroll by one step in the key's direction, horizontally when
// dx is set, e.g. dx=-1 moves the horizontal bar back one step.
void TMainForm::NudgeLabel(int dx, int dy) {
    QWidget* w = FObjectAddress.data();
    auto* t = qobject_cast<TLabelFrame*>(w);
    auto* f = qobject_cast<TImageFrame*>(w);
    if (!t && !f) {
        // Without a label the keys scroll the workspace.
        QScrollBar* bar = dx ? ScrollBox->horizontalScrollBar() : ScrollBox->verticalScrollBar();
        const int sign = (dx ? dx : dy) > 0 ? 1 : -1;
        bar->setValue(bar->value() + sign * bar->singleStep());
        return;
    }
    const QRect rect = t ? t->PictureRect() : f->PictureRect();
    const TPanelRect bounds = t ? t->PanelRect() : f->PanelRect();
    QPoint pos;
    // The keyboard keeps to the drag rule: a step that would touch an edge is refused.
    if (!AcceptDragStep(rect, QPoint(dx, dy), QPoint(0, 0), bounds, pos))
        return;
    // Key moves are marked mergeable.
    RecordLabelChange(
        w, tr("移动标签"),
        [&] {
            if (t)
                t->SetPicturePos(pos);
            else
                f->SetPicturePos(pos);
        },
        true);
    MouseMove(pos.x(), pos.y(), 0, 0);
}

// A width of zero or less does nothing. A height of zero or less keeps the pixmap's proportions,
// e.g. a 200x100 pixmap at width 50 gets height 25, never below 1; an empty pixmap also does
// nothing.
void TMainForm::ResizeImageLabel(TImageFrame* frame, int width, int height) {
    if (!frame || width <= 0)
        return;
    if (height <= 0) {
        const QSize own = frame->pixmap().size();
        if (own.isEmpty())
            return;
        height = std::max(1, int(std::lround(double(width) * own.height() / own.width())));
    }
    RecordLabelChange(frame, tr("更改图像标签大小"), [&] { frame->SetPictureSize(QSize(width, height)); });
}

} // namespace moyin
