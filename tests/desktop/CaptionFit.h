#pragma once
// Whether the captions of a window fit the boxes that show them: fixed-size controls laid out for
// one language and one screen must not cut their text off in another.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include "components/SmallControls.h"

namespace moyin::test {

// Visible buttons and labels whose caption is wider or taller than the box that shows it.
inline QStringList CaptionsThatDoNotFit(QWidget* window) {
    QStringList clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w);
                 label && !label->wordWrap() && label->pixmap().isNull())
            text = label->text();
        if (text.trimmed().isEmpty())
            continue;
        QSize need = w->minimumSizeHint().expandedTo(w->sizeHint());
        // A push button's hint has the style's minimum width, not what its caption needs: the need
        // is the caption plus what the style adds around a caption too long for that minimum.
        if (auto* push = qobject_cast<QPushButton*>(w)) {
            const QString longest(40, QLatin1Char('W'));
            QPushButton probe(longest);
            probe.setFont(push->font());
            probe.setStyle(push->style());
            const int around =
                probe.sizeHint().width() - probe.fontMetrics().size(Qt::TextShowMnemonic, longest).width();
            need.setWidth(push->fontMetrics().size(Qt::TextShowMnemonic, text).width() + around +
                          (push->icon().isNull() ? 0 : push->iconSize().width() + 4));
        }
        // A box may be a pixel short where the text's own margins leave room.
        if (w->width() + 1 < need.width() || w->height() + 1 < need.height())
            clipped << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                           .arg(w->objectName(), text)
                           .arg(w->width())
                           .arg(w->height())
                           .arg(need.width())
                           .arg(need.height());
    }
    return clipped;
}

// Pairs of visible captions (buttons, labels, the edits' own labels) that cover each other: a
// caption drawn over another box shows as a smudge of both.
inline QStringList OverlappingCaptions(QWidget* window) {
    QList<QWidget*> captions;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull())
            text = label->text();
        else if (auto* custom = qobject_cast<TlmCustomLabel*>(w))
            text = custom->Caption();
        if (!text.trimmed().isEmpty())
            captions << w;
    }
    const auto area = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QStringList overlaps;
    for (int i = 0; i < captions.size(); ++i)
        for (int j = i + 1; j < captions.size(); ++j) {
            QWidget* a = captions[i];
            QWidget* b = captions[j];
            if (!a->isAncestorOf(b) && !b->isAncestorOf(a) && area(a).intersects(area(b)))
                overlaps << QStringLiteral("%1 / %2").arg(a->objectName(), b->objectName());
        }
    return overlaps;
}

} // namespace moyin::test
