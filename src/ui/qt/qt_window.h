// One loaded window on Qt: a frameless top-level widget holding a widget per control at its
// template place, the window's timers, and the routing of mouse presses, Esc, the close
// command and geometry changes to the layer.
#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_tray.h"

class QLineEdit;
class QMouseEvent;

namespace autoshutdown::ui::qt {

class TopWindow final : public QWidget {
 public:
  // Builds every control of `instance` in template order; `owner` makes it an owned window.
  TopWindow(QtBackend& backend, const WindowInstance& instance, QWidget* owner);

  // The window this widget shows, as reports name it.
  WindowId Id() const { return id_; }
  // The layer is done with the window: nothing is reported any more (the widget itself goes
  // later, by deleteLater, since the layer may destroy it from inside its own events).
  void Detach();

  // Makes control `control` show what `changes` names of `state`, its state in the layer.
  void Show(int control, const ControlState& state, ControlChanges changes);
  // The skin changed: everything paints anew.
  void RepaintAll();
  void ReportGeometry();
  void StartTimer(int control, int period_ms, int first_ms);
  void StopTimer(int control);
  void FocusAndSelectAll(int control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct ControlView {
    QWidget* widget = nullptr;  // at the template place; none for timers and file dialogs
    QLineEdit* edit = nullptr;  // edit boxes the user can focus
    QWidget* spin = nullptr;    // an edit box's spin button
  };

  QWidget* Build(const WindowInstance& instance, int control);
  void Watch(QObject* object, int control);
  bool HandlePress(QObject* watched, QMouseEvent* event);
  void StartDrag(QPoint global);

  QtBackend& backend_;
  WindowId id_;
  std::vector<ControlView> views_;
  QHash<const QObject*, int> control_of_;  // watched widget -> control (-1: the window)
  // A press that a child ignores reaches its parent as a new event object with the same time,
  // button and screen position (QApplication::notify copies it for each parent): report it
  // once, for the control that was pressed.
  struct Press {
    quint64 time = 0;
    Qt::MouseButton button = Qt::NoButton;
    QPointF global;
    friend bool operator==(const Press&, const Press&) = default;
  };
  std::optional<Press> last_press_;
  std::optional<QPoint> drag_offset_;  // a move done by hand where the window manager can't
  bool painted_ = false;  // the first frame is drawn
};

// The backend's data of one window: its widget and its tray icon.
class QtWindow final : public NativeWindow {
 public:
  explicit QtWindow(TopWindow* top) : top(top) {}
  ~QtWindow() override { Dispose(); }
  // Hides and releases both at once; the objects go when the event loop gets to them.
  void Dispose();

  QPointer<TopWindow> top;
  QPointer<TrayIcon> tray;
};

}  // namespace autoshutdown::ui::qt
