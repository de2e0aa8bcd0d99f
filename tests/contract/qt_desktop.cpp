// The contract's desktops on the Qt backend, in process on Qt's offscreen platform: clicks
// and keys go to the real widgets through QTest, the tray icon reports as Qt delivers its
// activations, and message boxes and popup menus are answered by a watcher that finds the
// open one and clicks its button or item, or presses its keys, as a user would.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <deque>

#include <gtest/gtest.h>

#include "app/program.h"
#include "services/text/codec.h"
#include "tests/contract/desktop.h"
#include "tests/contract/seam_desktop.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_window.h"
#include "ui/window_layer.h"

namespace autoshutdown::contract {
namespace {

using templates::MainWindow;

constexpr int kWatchPeriodMs = 5;
// A loop that has not ended this long after its steps never will.
constexpr int kLoopGraceMs = 3000;

Text ToGbk(const QString& text) { return Text(codec::Utf8ToGbk(text.toStdString())); }

// The box read back from the screen: the sets the program shows, and any other as a set it
// never shows, so that it cannot match.
ui::MessageBoxStyle StyleOf(const QMessageBox& box) {
  const QMessageBox::StandardButtons buttons = box.standardButtons();
  ui::MessageBoxStyle style;
  style.buttons = buttons == (QMessageBox::Yes | QMessageBox::No) ? ui::MessageButtons::kYesNo
                  : buttons == QMessageBox::Ok                    ? ui::MessageButtons::kOk
                                                                  : ui::MessageButtons::kCancelTryContinue;
  switch (box.icon()) {
    case QMessageBox::Critical: style.icon = ui::MessageIcon::kError; break;
    case QMessageBox::Question: style.icon = ui::MessageIcon::kQuestion; break;
    case QMessageBox::Warning: style.icon = ui::MessageIcon::kWarning; break;
    case QMessageBox::Information: style.icon = ui::MessageIcon::kInformation; break;
    default: break;
  }
  return style;
}

QMessageBox::StandardButton ButtonOf(ui::MessageBoxAnswer answer) {
  switch (answer) {
    case ui::MessageBoxAnswer::kOk: return QMessageBox::Ok;
    case ui::MessageBoxAnswer::kCancel: return QMessageBox::Cancel;
    case ui::MessageBoxAnswer::kYes: return QMessageBox::Yes;
    case ui::MessageBoxAnswer::kNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

// The window's top-level widget, and the widget the user sees at a control's place.
QWidget* Top(ui::WindowLayer& layer, const ui::WindowTemplate& window) {
  ui::WindowInstance* instance = layer.Find(window);
  return instance ? ui::qt::QtBackend::WidgetOf(*instance) : nullptr;
}
// The control's top left in its window, through the group boxes holding it.
QPoint PlaceOf(const ui::WindowTemplate& window, int control) {
  QPoint at;
  for (int c = control; c >= 0;) {
    const ui::ControlTemplate& tmpl = window.controls[static_cast<std::size_t>(c)];
    at += QPoint(tmpl.left, tmpl.top);
    c = tmpl.parent;
  }
  return at;
}
QWidget* WidgetOf(ui::WindowLayer& layer, const ui::WindowTemplate& window, int control) {
  QWidget* top = Top(layer, window);
  return top ? top->childAt(PlaceOf(window, control) + QPoint(1, 1)) : nullptr;
}
// An arrow of the spin button beside a main window edit box.
QWidget* SpinArrow(ui::WindowLayer& layer, Control box, bool up) {
  const ui::ControlTemplate& tmpl = MainWindow().controls[static_cast<std::size_t>(box)];
  const QPoint corner = PlaceOf(MainWindow(), box) + QPoint(tmpl.width + 4, 0);
  QWidget* top = Top(layer, MainWindow());
  return top ? top->childAt(corner + QPoint(0, up ? 4 : tmpl.height - 4)) : nullptr;
}
// What a control shows: a button's caption, an edit box's text, or else its accessible name.
QString ShownTextOf(ui::WindowLayer& layer, Control control) {
  QWidget* widget = WidgetOf(layer, MainWindow(), control);
  if (!widget) {
    ADD_FAILURE() << "no widget shows control " << control;
    return {};
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = widget->findChild<QLineEdit*>()) return edit->text();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  // An edit box that only shows its text is painted: read as a screen reader reads it.
  return accessible->text(accessible->role() == QAccessible::EditableText ? QAccessible::Value : QAccessible::Name);
}
bool ShownCheckedOf(ui::WindowLayer& layer, Control control) {
  auto* button = qobject_cast<QAbstractButton*>(WidgetOf(layer, MainWindow(), control));
  return button && button->isChecked();
}
// Keys reach the window through its focusable controls.
void PressEscapeOn(ui::WindowLayer& layer, const ui::WindowTemplate& window, Qt::KeyboardModifiers modifiers) {
  QWidget* top = Top(layer, window);
  ASSERT_NE(top, nullptr) << "the window is not open";
  QTest::keyClick(top->findChild<QAbstractButton*>(), Qt::Key_Escape, modifiers);
}
void ProcessEverything() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the message boxes and popup menus that open, as a user would, and records what they
// showed. It looks every few milliseconds, also inside their own modal loops.
class Watcher {
 public:
  // A box is answered by its button, or else by keys.
  struct BoxPlan {
    std::optional<ui::MessageBoxAnswer> button;
    std::vector<BoxKey> keys;
    int hold_ms = 0;
  };
  struct MenuPlan {
    std::optional<Text> title;
    int hold_ms = 0;
  };

  Watcher() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(kWatchPeriodMs);
  }
  void PlanBox(BoxPlan plan) { box_plans_.push_back(std::move(plan)); }
  void PlanMenu(MenuPlan plan) { menu_plans_.push_back(std::move(plan)); }

  std::vector<BoxSeen> boxes;
  std::vector<std::vector<bool>> open_after_keys;
  std::vector<std::vector<EntrySeen>> popups;
  int unanswered = 0;

 private:
  // Whether `hold_ms` has passed since `widget` was first seen open.
  bool Held(QWidget* widget, int hold_ms) {
    if (!widget->property(kSeen).isValid()) widget->setProperty(kSeen, clock_.elapsed());
    return clock_.elapsed() - widget->property(kSeen).toLongLong() >= hold_ms;
  }

  void Look() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box && box->isVisible() && !box->property(kAnswered).toBool()) {
      const BoxPlan plan = box_plans_.empty() ? BoxPlan{} : box_plans_.front();
      if (!Held(box, plan.hold_ms)) return;
      if (!box_plans_.empty()) box_plans_.pop_front();
      box->setProperty(kAnswered, true);
      boxes.push_back({ToGbk(box->text().replace(QStringLiteral("\n"), QStringLiteral("\r\n"))),
                       ToGbk(box->windowTitle()), StyleOf(*box), box->windowModality() == Qt::ApplicationModal});
      if (plan.button) {
        Close(box, box->button(ButtonOf(*plan.button)));
        return;
      }
      std::vector<bool>& open = open_after_keys.emplace_back();
      for (BoxKey key : plan.keys) {
        if (key == BoxKey::kCloseButton) {
          box->close();
        } else {
          QTest::keyClick(box, key == BoxKey::kEscape ? Qt::Key_Escape : Qt::Key_Return);
        }
        open.push_back(box->isVisible());
      }
      if (box->isVisible()) Close(box, nullptr);
      return;
    }
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menu && menu->isVisible() && !menu->property(kAnswered).toBool()) {
      const MenuPlan plan = menu_plans_.empty() ? MenuPlan{} : menu_plans_.front();
      if (!Held(menu, plan.hold_ms)) return;
      if (!menu_plans_.empty()) menu_plans_.pop_front();
      menu->setProperty(kAnswered, true);
      std::vector<EntrySeen>& entries = popups.emplace_back();
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        entries.push_back(
            {action->isSeparator() ? Text("-") : ToGbk(action->text()), !action->isEnabled(), action->isChecked()});
        if (plan.title && !action->isSeparator() && entries.back().title == *plan.title) chosen = action;
      }
      if (chosen) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
      } else {
        menu->close();
      }
    }
  }
  // Clicks `button`; with none, a box nobody expected: its first button, counted.
  void Close(QMessageBox* box, QAbstractButton* button) {
    if (!button) {
      ++unanswered;
      button = box->buttons().front();
    }
    QTest::mouseClick(button, Qt::LeftButton);
  }

  static constexpr const char* kAnswered = "contract_answered";
  static constexpr const char* kSeen = "contract_seen";
  QElapsedTimer clock_;
  QTimer timer_;
  std::deque<BoxPlan> box_plans_;
  std::deque<MenuPlan> menu_plans_;
};

class QtDesktop final : public Desktop {
 public:
  QtDesktop() { started_ = program_.Start(); }
  bool started() const { return started_; }

  void Click(const ui::WindowTemplate& window, int control) override {
    QWidget* widget = WidgetOf(layer(), window, control);
    ASSERT_NE(widget, nullptr) << "no widget for control " << control;
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  void Spin(Control box, bool up) override {
    QWidget* arrow = SpinArrow(layer(), box, up);
    ASSERT_NE(arrow, nullptr);
    QTest::mouseClick(arrow, Qt::LeftButton);
  }
  void PressEscape(const ui::WindowTemplate& window) override { PressEscapeOn(layer(), window, Qt::NoModifier); }
  void RightClick(Control control) override {
    QWidget* widget = WidgetOf(layer(), MainWindow(), control);
    ASSERT_NE(widget, nullptr) << "no widget for control " << control;
    QTest::mouseClick(widget, Qt::RightButton);
  }
  void MinimiseByUser() override { Top(layer(), MainWindow())->showMinimized(); }
  void TrayRightClick() override { Buttons({{true, 3, 0}, {false, 3, 90}}); }
  void TrayDoubleClick() override { Buttons({{true, 1, 0}, {false, 1, 90}, {true, 1, 180}, {false, 1, 270}}); }

  void AnswerNextBox(ui::MessageBoxAnswer answer) override { watcher_.PlanBox({answer, {}, 0}); }
  void ChooseNextMenu(std::optional<Text> title) override { watcher_.PlanMenu({std::move(title), 0}); }

  void Settle() override { ProcessEverything(); }
  int RunLoop(std::function<void()> inside) override {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kLoopStalled); });
    QTimer::singleShot(0, &guard, [inside = std::move(inside), &guard] {
      inside();
      guard.start(kLoopGraceMs);
    });
    const int code = program_.Run();
    Settle();
    return code;
  }

  bool WindowOpen(const ui::WindowTemplate& window) override { return layer().Find(window) != nullptr; }
  int OpenWindows() override { return static_cast<int>(layer().windows().size()); }
  bool WindowShown(const ui::WindowTemplate& window) override {
    const QWidget* top = Top(layer(), window);
    return top && top->isVisible() && !(top->windowState() & Qt::WindowMinimized);
  }
  bool TrayIconShown() override {
    const ui::qt::TrayIcon* tray = Tray();
    return tray && tray->XEmbedIcon()->isVisible();
  }
  Text ControlText(Control control) override { return ToGbk(ShownTextOf(layer(), control)); }
  bool ControlEnabled(Control control) override {
    QWidget* widget = WidgetOf(layer(), MainWindow(), control);
    return widget && widget->isEnabled();
  }
  bool ControlChecked(Control control) override { return ShownCheckedOf(layer(), control); }

  std::vector<BoxSeen> Boxes() override { return watcher_.boxes; }
  std::vector<std::vector<Text>> Popups() override {
    std::vector<std::vector<Text>> titles;
    for (const std::vector<EntrySeen>& popup : watcher_.popups) {
      std::vector<Text>& entries = titles.emplace_back();
      for (const EntrySeen& entry : popup) entries.push_back(entry.title);
    }
    return titles;
  }
  int UnansweredDialogs() override { return watcher_.unanswered; }

 private:
  ui::WindowLayer& layer() { return program_.layer(); }
  ui::qt::TrayIcon* Tray() {
    ui::WindowInstance* instance = layer().Find(MainWindow());
    const auto* native = instance ? dynamic_cast<const ui::qt::QtWindow*>(instance->native.get()) : nullptr;
    return native && native->tray && native->tray->XEmbedIcon() ? native->tray.data() : nullptr;
  }
  // Mouse buttons over the XEmbed icon, as the X server reports them (ms after the first).
  struct Button {
    bool pressed;
    int button;
    unsigned at_ms;
  };
  void Buttons(std::initializer_list<Button> buttons) {
    const unsigned start = next_button_time_;
    for (const Button& button : buttons) {
      ui::qt::TrayIcon* tray = Tray();
      ASSERT_NE(tray, nullptr) << "no tray icon";
      tray->XEmbedButton(button.pressed, button.button, start + button.at_ms, QPoint(5, 5));
      Settle();
      next_button_time_ = start + button.at_ms + 10'000;  // the next click is no double click
    }
  }

  ui::qt::QtBackend backend_;
  app::Program program_{backend_, {power, audio, SystemClock()}};
  bool started_ = false;
  unsigned next_button_time_ = 1000;
  Watcher watcher_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

class QtSeamDesktop final : public SeamDesktop {
 public:
  QtSeamDesktop() {
    clock_.start();
    loaded_ = layer_.OpenTemplateWindow(MainWindow()) && layer_.ApplyControlSkin(3);
  }
  bool loaded() const { return loaded_; }

  ui::WindowLayer& layer() override { return layer_; }

  void Click(Control control) override {
    QWidget* widget = Widget(control);
    ASSERT_NE(widget, nullptr) << "no widget for control " << control;
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  void Spin(Control box, bool up) override {
    QWidget* arrow = SpinArrow(layer_, box, up);
    ASSERT_NE(arrow, nullptr);
    QTest::mouseClick(arrow, Qt::LeftButton);
  }
  void Type(Control box, char character) override {
    QLineEdit* edit = Edit(box);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, character);
  }
  void PressEscape(bool shift) override {
    PressEscapeOn(layer_, MainWindow(), shift ? Qt::ShiftModifier : Qt::NoModifier);
  }
  void HoverLink(Control link, bool inside) override {
    QWidget* widget = Widget(link);
    ASSERT_NE(widget, nullptr);
    if (inside) {
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(widget, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(widget, &leave);
    }
  }
  void PressOnNextBox(std::vector<BoxKey> keys, int hold_ms) override {
    watcher_.PlanBox({std::nullopt, std::move(keys), hold_ms});
  }
  void ChooseNextMenu(std::optional<Text> title, int hold_ms) override {
    watcher_.PlanMenu({std::move(title), hold_ms});
  }

  double NowMs() override { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  void Wait(int ms) override { QTest::qWait(ms); }
  void Hold(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
  void Settle() override { ProcessEverything(); }

  std::string ShownText(Control control) override { return ShownTextOf(layer_, control).toStdString(); }
  bool ShownChecked(Control control) override { return ShownCheckedOf(layer_, control); }
  bool SpinEnabled(Control box) override {
    QWidget* arrow = SpinArrow(layer_, box, true);
    return arrow && arrow->isEnabled();
  }
  bool AllSelected(Control box) override {
    QLineEdit* edit = Edit(box);
    return edit && Top(layer_, MainWindow())->focusWidget() == edit && edit->selectedText() == edit->text();
  }
  bool ShownMinimised() override { return Top(layer_, MainWindow())->windowState() & Qt::WindowMinimized; }
  void CountPaints(Control control) override {
    QWidget* widget = Widget(control);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->window()));
    ProcessEverything();
    widget->installEventFilter(&paints_);
  }
  int Paints() override { return paints_.count; }

  std::vector<std::vector<bool>> BoxesOpenAfterKeys() override { return watcher_.open_after_keys; }
  std::vector<std::vector<EntrySeen>> Popups() override { return watcher_.popups; }
  int UnansweredDialogs() override { return watcher_.unanswered; }

 private:
  QWidget* Widget(Control control) { return WidgetOf(layer_, MainWindow(), control); }
  QLineEdit* Edit(Control box) {
    QWidget* widget = Widget(box);
    return widget ? widget->findChild<QLineEdit*>() : nullptr;
  }

  ui::qt::QtBackend backend_;
  ui::WindowLayer layer_{backend_};
  bool loaded_ = false;
  QElapsedTimer clock_;
  PaintCounter paints_;
  Watcher watcher_;
};

}  // namespace

std::unique_ptr<SeamDesktop> MakeSeamDesktop() {
  auto desktop = std::make_unique<QtSeamDesktop>();
  return desktop->loaded() ? std::move(desktop) : nullptr;
}

std::unique_ptr<Desktop> MakeDesktop() {
  auto desktop = std::make_unique<QtDesktop>();
  return desktop->started() ? std::move(desktop) : nullptr;
}

}  // namespace autoshutdown::contract

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // No session bus, so no StatusNotifier host: the icon is the XEmbed one, made at once.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
