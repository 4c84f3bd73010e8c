#pragma once
// The main window's frame pieces: the tool panel, the banner group box, the scroll box that
// follows the workspace container, the event-forwarding panels and the path bar.
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class QToolButton;

namespace moyin {

// A panel whose events are handled by its form, the way a form binds handlers by name.
class TEventPanel : public QWidget {
    Q_OBJECT
public:
    explicit TEventPanel(QWidget* parent = nullptr);

    std::function<void(QPainter& painter, const QRect& exposed)> OnPaint;
    std::function<void(QWidget* sender, QMouseEvent* e)> OnMouseDown;
    std::function<void(QWidget* sender, QMouseEvent* e)> OnMouseMove;
    std::function<void(QWidget* sender, QMouseEvent* e)> OnMouseUp;
    std::function<void(QWidget* sender)> OnMouseEnter;
    std::function<void(QWidget* sender)> OnMouseLeave;

    // Shown when the right button is released where it went down, so that a drag with the
    // right button held moves the workspace without opening the menu.
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* PopupMenu() const { return FPopupMenu; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QPointer<QMenu> FPopupMenu;
    QPoint FRightDownGlobal;
    bool FRightDown = false;
};

// A scroll box whose scroll range follows the extent of its children (the workspace container
// may be dragged anywhere; the range grows to keep it reachable to the right and bottom).
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);
    // Children are placed on this client.
    QWidget* Client() const { return FClient; }
    void UpdateRange();
    // Called after the visible area changed size.
    std::function<void()> OnViewportResize;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* FClient;
};

// The tool panel: a gradient strip holding the tool buttons.
class TToolsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TToolsPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A group box whose caption sits in a coloured banner across its top.
class TBannerGroupBox : public QWidget {
    Q_OBJECT
public:
    TBannerGroupBox(const QString& caption, const QColor& color, QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    QColor Color() const { return FColor; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FCaption;
    QColor FColor;
};

// A status path: items separated by ">", none of them bold.
class TPathBar : public QWidget {
    Q_OBJECT
public:
    TPathBar(int count, QWidget* parent = nullptr);
    int Count() const { return static_cast<int>(FItems.size()); }
    QString Item(int index) const;
    void SetItem(int index, const QString& text);
    // The whole bar as shown, e.g. "长 > 480 > 宽 > 640 > ...".
    QString Text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QStringList FItems;
};

// Beside the path bar: a short message after a command, and the workspace zoom with its read-out
// and the fit and 1:1 choices.
class TZoomBar : public QWidget {
    Q_OBJECT
public:
    explicit TZoomBar(QWidget* parent = nullptr);
    // Shows zoom as a percentage; fit marks the fit choice as the one in force.
    void SetZoom(double zoom, bool fit);
    QString ZoomText() const;
    // Shows text for ms milliseconds.
    void ShowMessage(const QString& text, int ms = 4000);
    QString Message() const;

    QLabel* Lab_Message = nullptr;
    QToolButton* Btn_ZoomOut = nullptr;
    QLabel* Lab_Zoom = nullptr;
    QToolButton* Btn_ZoomIn = nullptr;
    QToolButton* Btn_ZoomFit = nullptr;
    QToolButton* Btn_ZoomActual = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QTimer* FMessageTimer = nullptr;
};

} // namespace moyin
