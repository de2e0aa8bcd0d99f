// The Qt backend in process, on Qt's offscreen platform, under the real window layer and the
// program's main window template (no handlers bound): what only this backend has to show.
// What each control exposes to accessibility, the end of the session, the popup menu's place
// and keys, and timers sharing one beat; the rules every backend keeps are in
// tests/contract/seam_rules.cpp.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QAbstractButton>
#include <QLocale>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "services/text/codec.h"
#include "ui/qt/qt_backend.h"
#include "ui/templates/main_window.h"
#include "ui/window_layer.h"

namespace autoshutdown::ui::qt {
namespace {

namespace mw = templates::main_window;

class QtBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(layer_.OpenTemplateWindow(templates::MainWindow()));
    layer_.ApplyControlSkin(3);
  }

  WindowInstance& Main() { return *layer_.Find(templates::MainWindow()); }
  QWidget* Top() { return QtBackend::WidgetOf(Main()); }
  // The widget of a control: found by its accessible name or, for the standard widgets,
  // its text; controls are asked through what a screen reader sees.
  QAccessibleInterface* Accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }
  QWidget* WidgetAt(const ControlTemplate& control) {
    QPoint at(control.left + 1, control.top + 1);
    if (control.parent >= 0) {
      const ControlTemplate& group = templates::MainWindow().controls[static_cast<std::size_t>(control.parent)];
      at += QPoint(group.left, group.top);
    }
    return Top()->childAt(at);
  }
  QWidget* Widget(mw::Control control) {
    return WidgetAt(templates::MainWindow().controls[static_cast<std::size_t>(control)]);
  }
  bool Checked(mw::Control box) {
    return layer_.GetInt(templates::MainWindow(), Target::Control(box), prop::check::IsChecked) != 0;
  }
  static QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

  QtBackend backend_;
  WindowLayer layer_{backend_};
};

TEST_F(QtBackendTest, EveryVisibleControlShowsARoleAndItsText) {
  struct Case {
    mw::Control control;
    QAccessible::Role role;
    const char* name;  // UTF-8
  };
  const Case cases[] = {
      {mw::按钮1, QAccessible::Button, "启动"},
      {mw::按钮5, QAccessible::Button, "X"},
      {mw::标签9, QAccessible::StaticText, "Quenory"},
      {mw::标签1, QAccessible::StaticText, "时"},
      {mw::单选框1, QAccessible::RadioButton, "关机"},
      {mw::选择框1, QAccessible::CheckBox, "整点报时"},
      {mw::超级链接框1, QAccessible::Link, "https://shop.tesvaro.example/goods/timer.html"},
      {mw::图片框1, QAccessible::Graphic, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Widget(c.control);
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* accessible = Accessible(widget);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), c.role);
    if (*c.name) {
      EXPECT_EQ(accessible->text(QAccessible::Name), Q(c.name));
    }
  }
  // The line edit of an edit box is its editable text; the group box is a grouping.
  QAccessibleInterface* hour = Accessible(Widget(mw::编辑框4)->findChild<QLineEdit*>());
  ASSERT_NE(hour, nullptr);
  EXPECT_EQ(hour->role(), QAccessible::EditableText);
  EXPECT_EQ(hour->text(QAccessible::Value), Q("00"));
  EXPECT_TRUE(hour->state().readOnly);
  QAccessibleInterface* group = Accessible(Top()->childAt(4 + 200, 21 + 2));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), Q("设定："));
  // States: 单选框1 starts checked, 按钮4 disabled.
  EXPECT_TRUE(Accessible(Widget(mw::单选框1))->state().checked);
  EXPECT_FALSE(Accessible(Widget(mw::单选框2))->state().checked);
  EXPECT_TRUE(Accessible(Widget(mw::单选框2))->state().checkable);
  EXPECT_TRUE(Accessible(Widget(mw::按钮4))->state().disabled);
  // A screen reader's press on a radio button is a user's click.
  QAccessibleInterface* restart = Accessible(Widget(mw::单选框2));
  ASSERT_NE(restart->actionInterface(), nullptr);
  restart->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(Checked(mw::单选框2));
  EXPECT_FALSE(Checked(mw::单选框1));
  // A path is read out as the file system names it: GB18030, whose four-byte codes (here for
  // "Å") GBK lacks.
  const char* path = "/tmp/铃声Å.mp3";
  layer_.SetProperty(templates::MainWindow(), Target::Control(mw::编辑框1), prop::edit::Content,
                     Text(codec::Utf8ToGb18030(path)));
  EXPECT_EQ(Accessible(Widget(mw::编辑框1))->text(QAccessible::Value), Q(path));
  // The boxes that only show a text are editable texts too, read-only and disabled, whose
  // text reads whole or in parts, each character where it is drawn.
  layer_.SetProperty(templates::MainWindow(), Target::Control(mw::编辑框3), prop::edit::Content,
                     Text(codec::Utf8ToGbk("08时29分58秒")));
  QAccessibleInterface* clock = Accessible(Widget(mw::编辑框3));
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->role(), QAccessible::EditableText);
  EXPECT_EQ(clock->text(QAccessible::Name), Q("编辑框3"));
  EXPECT_TRUE(clock->state().readOnly);
  EXPECT_TRUE(clock->state().disabled);
  EXPECT_FALSE(clock->state().editable);
  QAccessibleTextInterface* clock_text = clock->textInterface();
  ASSERT_NE(clock_text, nullptr);
  EXPECT_EQ(clock_text->characterCount(), 9);
  EXPECT_EQ(clock_text->text(0, clock_text->characterCount()), Q("08时29分58秒"));
  EXPECT_EQ(clock_text->text(2, 3), Q("时"));
  const QRect hour_sign = clock_text->characterRect(2);
  EXPECT_TRUE(clock->rect().contains(hour_sign)) << "the character lies inside the box";
  EXPECT_EQ(clock_text->offsetAtPoint(hour_sign.center()), 2);
  EXPECT_LT(clock_text->characterRect(1).right(), hour_sign.left());
}

// The region of every paint a widget gets.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// The clock box and the date-time label repaint only where their text changed, and what the
// screen then shows is what painting them whole shows: no pixel of the old text is left.
TEST_F(QtBackendTest, ClockTextsRepaintOnlyWhatChangedAndLeaveNothingStale) {
  Top()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Top()));
  struct Step {
    mw::Control control;
    int id;
    const char* utf8;
    int widest_repaint;  // pixels
  };
  const Step steps[] = {
      {mw::编辑框3, prop::edit::Content, "08时29分58秒", 999},
      {mw::编辑框3, prop::edit::Content, "08时29分59秒", 20},  // a digit
      {mw::编辑框3, prop::edit::Content, "08时30分00秒", 90},
      {mw::标签7, prop::label::Title, "北京时间：2011年4月4日8时29分59秒", 999},
      {mw::标签7, prop::label::Title, "北京时间：2011年4月4日8时30分", 999},  // shorter, centred anew
      {mw::标签7, prop::label::Title, "北京时间：2011年4月4日8时30分1秒", 999},
      {mw::标签7, prop::label::Title, "北京时间：2011年4月4日8时30分2秒", 20},
  };
  for (const Step& step : steps) {
    QWidget* widget = Widget(step.control);
    QCoreApplication::processEvents();
    PaintRecorder paints(widget);
    layer_.SetProperty(templates::MainWindow(), Target::Control(step.control), step.id,
                       Text(codec::Utf8ToGbk(step.utf8)));
    QCoreApplication::processEvents();
    EXPECT_LE(paints.painted.boundingRect().width(), step.widest_repaint) << step.utf8;
    const QRect place(widget->mapTo(Top(), QPoint(0, 0)), widget->size());
    const QImage shown = Top()
                             ->screen()
                             ->grabWindow(Top()->winId(), place.x(), place.y(), place.width(), place.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage whole = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, whole) << step.utf8;
  }
}

TEST_F(QtBackendTest, TheSkinReachesMessageBoxesAndTheFileDialog) {
  // The left edge, half-way down, of the first widget of `type` in the modal dialog open now.
  const auto edge = [](const char* type) {
    QWidget* dialog = QApplication::activeModalWidget();
    QWidget* found = nullptr;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
      if (child->inherits(type) && child->isVisible()) {
        found = child;
        break;
      }
    }
    const QColor colour = found ? found->grab().toImage().pixelColor(0, found->height() / 2) : QColor();
    QTest::keyClick(dialog, Qt::Key_Escape);
    return colour;
  };
  const QColor skin_frame(198, 197, 215);  // scheme 3
  for (const bool skinned : {true, false}) {
    layer_.ApplyControlSkin(skinned ? 3 : 0);
    QColor button, file_name;
    QTimer::singleShot(0, [&] { button = edge("QPushButton"); });
    backend_.ShowMessageBox({Text("?"), Text("t"), {MessageButtons::kOk, MessageIcon::kInformation}});
    QTimer::singleShot(0, [&] { file_name = edge("QLineEdit"); });
    EXPECT_EQ(backend_.ShowOpenFileDialog(&Main(), Text()), std::nullopt);
    ASSERT_TRUE(button.isValid() && file_name.isValid());
    EXPECT_EQ(button == skin_frame, skinned) << button.name().toStdString();
    EXPECT_EQ(file_name == skin_frame, skinned) << file_name.name().toStdString();
  }
}

// Qt's own texts follow the user's locale as the system's do on Windows: this test runs once
// in the test's own locale (C) and once under zh_CN.UTF-8 (tests/qt/CMakeLists.txt).
TEST_F(QtBackendTest, SystemTextsReadInTheUsersLanguage) {
  const QLocale::Language language = QLocale::system().language();
  if (language != QLocale::Chinese && language != QLocale::C && language != QLocale::English) {
    GTEST_SKIP() << "texts known for C, English and Chinese only, not " << QLocale::system().name().toStdString();
  }
  const bool chinese = language == QLocale::Chinese;
  const auto texts_of_box = [&](MessageButtons buttons) {
    QStringList texts;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (const QAbstractButton* button : box->buttons()) texts << button->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
    backend_.ShowMessageBox({Text("?"), Text("t"), {buttons, MessageIcon::kNone}});
    texts.sort();
    return texts;
  };
  QString dialog_title;
  QStringList dialog_buttons;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    dialog_title = dialog->windowTitle();
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      if (!button->text().isEmpty()) dialog_buttons << button->text();
    }
    dialog->close();
  });
  backend_.ShowOpenFileDialog(nullptr, Text());
  dialog_buttons.sort();
  if (chinese) {
    EXPECT_EQ(texts_of_box(MessageButtons::kYesNo), QStringList({Q("否(&N)"), Q("是(&Y)")}));
    EXPECT_EQ(texts_of_box(MessageButtons::kOk), QStringList({Q("确定")}));
    EXPECT_EQ(dialog_title, Q("打开"));
    EXPECT_EQ(dialog_buttons, QStringList({Q("取消"), Q("打开(&O)")}));
  } else {
    EXPECT_EQ(texts_of_box(MessageButtons::kYesNo), QStringList({Q("&No"), Q("&Yes")}));
    EXPECT_EQ(texts_of_box(MessageButtons::kOk), QStringList({Q("OK")}));
    EXPECT_EQ(dialog_title, Q("Open"));
    EXPECT_EQ(dialog_buttons, QStringList({Q("&Open"), Q("Cancel")}));
  }
}

TEST_F(QtBackendTest, TheSessionsEndEndsEveryLoopAndTheNextOneAtOnce) {
  // It ends inside a modal box: the box's loop ends too, with no answer.
  QTimer::singleShot(0, [&] { backend_.EndSession(); });
  EXPECT_EQ(backend_.ShowMessageBox({Text("?"), Text("t"), {MessageButtons::kYesNo, MessageIcon::kNone}}),
            MessageBoxAnswer::kFailed);
  EXPECT_TRUE(layer_.session_ended());
  // The message loop, not running yet when the end came, ends at once.
  EXPECT_EQ(backend_.RunMessageLoop(), 0);
  // Qt keeps the quit for the process's next loop, which would end the next test's menus and
  // boxes at once: an application loop takes it here.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

TEST_F(QtBackendTest, HyperlinkShowsAPointingHand) {
  QWidget* link = Widget(mw::超级链接框1);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(QtBackendTest, PopupMenuOpensWhereAskedAndAnswersTheChosenItem) {
  const auto entry = [](PopupEntry::Kind kind, const char* title, int item, bool disabled = false) {
    PopupEntry made;
    made.kind = kind;
    made.title = Text(title);
    made.item = item;
    made.disabled = disabled;
    return made;
  };
  const std::vector<PopupEntry> entries = {
      entry(PopupEntry::Kind::kItem, "a", 1),
      entry(PopupEntry::Kind::kSeparator, "-", 3),
      entry(PopupEntry::Kind::kItem, "b", 4, true),
      entry(PopupEntry::Kind::kItem, "c", 6),
  };
  QPoint shown_at;
  QTimer::singleShot(50, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    shown_at = menu->pos();
    // Down from nothing: "a"; again: "c", since the separator and the disabled "b" are skipped.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  EXPECT_EQ(backend_.TrackPopupMenu(Main(), entries, {103, 53}), 6);
  EXPECT_EQ(shown_at, QPoint(103, 53));
  QTimer::singleShot(50, [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape); });
  EXPECT_EQ(backend_.TrackPopupMenu(Main(), entries, {10, 10}), std::nullopt) << "closed without a choice";
}

TEST_F(QtBackendTest, TimersOfOnePeriodTickTogetherAndNeverAhead) {
  QElapsedTimer clock;
  clock.start();
  std::map<int, std::vector<double>> ticks;  // by timer: milliseconds since the start
  std::map<int, double> started;
  const auto start = [&](mw::Control timer) {
    started[timer] = clock.nsecsElapsed() / 1e6;
    layer_.SetProperty(templates::MainWindow(), Target::Control(timer), prop::timer::TimerInterval, 10);
  };
  for (mw::Control timer : {mw::时钟1, mw::时钟2, mw::时钟3}) {
    layer_.Bind(templates::MainWindow(), Target::Control(timer), event::kTick, [&, timer](const EventArgs&) {
      ticks[timer].push_back(clock.nsecsElapsed() / 1e6);
      // The second timer joins from inside a tick of the first, the third later still.
      if (timer == mw::时钟1 && ticks[timer].size() == 3) start(mw::时钟2);
      if (timer == mw::时钟1 && ticks[timer].size() == 7) start(mw::时钟3);
      return std::nullopt;
    });
  }
  start(mw::时钟1);
  QTest::qWait(300);
  layer_.SetProperty(templates::MainWindow(), Target::Control(mw::时钟1), prop::timer::TimerInterval, 0);
  const std::size_t clock_ticks = ticks[mw::时钟1].size();
  QTest::qWait(30);
  EXPECT_EQ(ticks[mw::时钟1].size(), clock_ticks) << "stopped";
  for (mw::Control timer : {mw::时钟1, mw::时钟2, mw::时钟3}) {
    const std::vector<double>& times = ticks[timer];
    ASSERT_GE(times.size(), 10u) << timer;
    EXPECT_GE(times.front() - started[timer], 10.0) << "the first tick after a whole period";
    // Late ticks are merged, never made up for: no more ticks than whole periods.
    EXPECT_LE(static_cast<double>(times.size()), (times.back() - started[timer]) / 10.0 + 0.01) << timer;
    if (timer == mw::时钟1) continue;
    // Every tick of a later timer comes in a beat of the first: right after one of its ticks.
    for (double at : times) {
      if (at > ticks[mw::时钟1].back()) break;
      const auto beat = std::upper_bound(ticks[mw::时钟1].begin(), ticks[mw::时钟1].end(), at);
      ASSERT_NE(beat, ticks[mw::时钟1].begin());
      EXPECT_LT(at - *(beat - 1), 1.0) << timer << " ticked apart from the beat";
    }
  }
}

// Started under nohup (SIGHUP ignored) the program outlives its terminal; the other end-of-
// session signals still end it, and the ignored one stays ignored after the backend is gone.
TEST(QtSessionTest, ASignalIgnoredAtStartStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGHUP, &ignore, &before);
  {
    QtBackend backend;
    WindowLayer layer(backend);
    raise(SIGHUP);
    QTest::qWait(100);
    EXPECT_FALSE(layer.session_ended()) << "SIGHUP";
    raise(SIGTERM);
    QTest::qWait(100);
    EXPECT_TRUE(layer.session_ended()) << "SIGTERM";
  }
  struct sigaction after {};
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace autoshutdown::ui::qt

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
