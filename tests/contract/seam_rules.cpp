// The rules of the seam between the window layer and its backends, as one table run on every
// backend (MakeSeamDesktop): what a backend reports of the user's hands, what it shows of the
// layer's state, and how its loops, dialogs and timers behave. Each rule drives the layer's
// public operations and the native controls named by their template ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "services/text/codec.h"
#include "tests/contract/seam_desktop.h"
#include "ui/templates/description_window.h"

namespace autoshutdown::contract {

void PrintTo(const EntrySeen& entry, std::ostream* out) {
  *out << codec::GbkToUtf8(entry.title) << (entry.disabled ? " (disabled)" : "") << (entry.checked ? " (checked)" : "");
}

namespace {

using namespace templates::main_window;
using templates::DescriptionWindow;
using templates::MainWindow;
using ui::Target;
namespace event = ui::event;
namespace prop = ui::prop;

// Counts the calls of a handler bound to an event.
ui::Handler Counting(int& count) {
  return [&count](const ui::EventArgs&) {
    ++count;
    return std::nullopt;
  };
}

int IntOf(SeamDesktop& d, Target target, int id) { return d.layer().GetInt(MainWindow(), target, id); }
void Set(SeamDesktop& d, Target target, int id, ui::Value value) {
  d.layer().SetProperty(MainWindow(), target, id, std::move(value));
}

void ClicksReportAndTheLayerDecidesCheckedStates(SeamDesktop& d) {
  int clicks = 0;
  for (Control control : {单选框2, 选择框1}) {
    d.layer().Bind(MainWindow(), Target::Control(control), event::kClicked, Counting(clicks));
  }
  d.Click(单选框2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(IntOf(d, Target::Control(单选框2), prop::check::IsChecked), 1);
  EXPECT_EQ(IntOf(d, Target::Control(单选框1), prop::check::IsChecked), 0) << "a click unchecks the group's others";
  EXPECT_TRUE(d.ShownChecked(单选框2));
  EXPECT_FALSE(d.ShownChecked(单选框1));
  d.Click(单选框2);
  EXPECT_EQ(clicks, 2) << "clicked comes also for a radio button checked already";
  EXPECT_TRUE(d.ShownChecked(单选框2)) << "a checked radio button stays checked";
  d.Click(选择框1);
  EXPECT_EQ(IntOf(d, Target::Control(选择框1), prop::check::IsChecked), 1);
  EXPECT_TRUE(d.ShownChecked(选择框1)) << "toggled once, by the layer alone";
  d.Click(选择框1);
  EXPECT_EQ(IntOf(d, Target::Control(选择框1), prop::check::IsChecked), 0);
  EXPECT_FALSE(d.ShownChecked(选择框1));
  // A write shows at once, leaves the group's others and raises nothing.
  Set(d, Target::Control(单选框4), prop::check::IsChecked, 1);
  EXPECT_TRUE(d.ShownChecked(单选框4));
  EXPECT_TRUE(d.ShownChecked(单选框2));
  EXPECT_EQ(clicks, 4);
}

void SpinArrowsStepTheBoxAndFollowItsState(SeamDesktop& d) {
  const auto content = [&] { return d.layer().GetText(MainWindow(), Target::Control(编辑框4), prop::edit::Content); };
  d.Spin(编辑框4, false);
  EXPECT_EQ(content(), Text("23"));
  EXPECT_EQ(d.ShownText(编辑框4), "23");
  d.Spin(编辑框4, true);
  d.Spin(编辑框4, true);
  EXPECT_EQ(content(), Text("1"));
  EXPECT_EQ(d.ShownText(编辑框4), "1");
  EXPECT_TRUE(d.AllSelected(编辑框4)) << "focused and all selected after a step";
  Set(d, Target::Control(编辑框4), prop::IsDisabled, 1);
  EXPECT_FALSE(d.SpinEnabled(编辑框4)) << "the spin button follows its box";
  d.Spin(编辑框4, true);
  EXPECT_EQ(content(), Text("1"));
  Set(d, Target::Control(编辑框4), prop::IsDisabled, 0);
  EXPECT_TRUE(d.SpinEnabled(编辑框4));
  // The box is read-only: only its spin button changes it.
  d.Type(编辑框4, '7');
  EXPECT_EQ(d.ShownText(编辑框4), "1");
  EXPECT_EQ(content(), Text("1"));
}

void AWriteThatChangesNothingShownRepaintsNothing(SeamDesktop& d) {
  d.CountPaints(标签7);
  const auto set_title = [&](const char* title) {
    Set(d, Target::Control(标签7), prop::label::Title, Text(title));
    d.Settle();
  };
  set_title("12");
  const int painted = d.Paints();
  EXPECT_GE(painted, 1);
  for (int i = 0; i < 5; ++i) set_title("12");
  EXPECT_EQ(d.Paints(), painted) << "the same caption again";
  set_title("13");
  EXPECT_GT(d.Paints(), painted);
}

void EscapeAloneClosesTheWindowThroughTheLayer(SeamDesktop& d) {
  int queries = 0;
  d.layer().Bind(MainWindow(), Target::Window(), event::kCloseQuery, Counting(queries));
  d.PressEscape(true);
  d.Settle();
  EXPECT_EQ(queries, 0) << "Shift+Esc is not Esc";
  ASSERT_NE(d.layer().Find(MainWindow()), nullptr);
  d.PressEscape(false);
  d.Settle();
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(d.layer().Find(MainWindow()), nullptr);
}

void MessageBoxesAnswerAsTheSystemBox(SeamDesktop& d) {
  struct Case {
    const char* what;
    int style;
    std::vector<BoxKey> keys;
    int answer;
    std::vector<bool> open_after;
  };
  using K = BoxKey;
  constexpr int kYesNoCancel = 3, kSecondDefault = 0x100, kCancel = 1;
  const Case cases[] = {
      {"Yes/No: Esc and the close button do nothing, Enter is Yes",
       ui::message_style::kYesNo,
       {K::kEscape, K::kCloseButton, K::kEnter},
       ui::answer::kYes,
       {true, true, false}},
      {"Yes/No with No the default: Enter is No",
       ui::message_style::kYesNo | kSecondDefault,
       {K::kEnter},
       ui::answer::kNo,
       {false}},
      {"information: Esc is OK", ui::message_style::kInformation, {K::kEscape}, ui::answer::kOk, {false}},
      {"information: the close button is OK",
       ui::message_style::kInformation,
       {K::kCloseButton},
       ui::answer::kOk,
       {false}},
      {"information: Enter is OK", ui::message_style::kInformation, {K::kEnter}, ui::answer::kOk, {false}},
      {"a set with Cancel: Esc is Cancel", kYesNoCancel, {K::kEscape}, kCancel, {false}},
  };
  std::vector<std::vector<bool>> open_after;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.PressOnNextBox(c.keys);
    EXPECT_EQ(d.layer().ShowMessage(Text("?"), c.style, Text("t")), c.answer);
    open_after.push_back(c.open_after);
  }
  EXPECT_EQ(d.BoxesOpenAfterKeys(), open_after);
}

// A message box and a popup menu each run a loop of their own, in which timers tick and
// posted work (here the deferred destroy of a window) goes on.
void TicksAndPostedWorkGoOnInsideModalLoops(SeamDesktop& d, const std::function<void()>& open_modal) {
  ASSERT_TRUE(d.layer().OpenTemplateWindow(DescriptionWindow(), &MainWindow()));
  d.Wait(50);  // a user's pause: the new window's activation has settled when the modal loop opens
  bool inside = false, destroyed_inside = false;
  int ticks_inside = 0;
  d.layer().Bind(MainWindow(), Target::Control(时钟1), event::kTick, [&](const ui::EventArgs&) {
    if (inside && ++ticks_inside == 1) d.layer().DisposeWindow(DescriptionWindow());
    return std::nullopt;
  });
  d.layer().Bind(DescriptionWindow(), Target::Window(), event::kWillBeDestroyed, [&](const ui::EventArgs&) {
    destroyed_inside = inside;
    return std::nullopt;
  });
  Set(d, Target::Control(时钟1), prop::timer::TimerInterval, 10);
  inside = true;
  open_modal();
  inside = false;
  Set(d, Target::Control(时钟1), prop::timer::TimerInterval, 0);
  EXPECT_GE(ticks_inside, 2);
  EXPECT_TRUE(destroyed_inside);
  EXPECT_EQ(d.layer().Find(DescriptionWindow()), nullptr);
}

void TicksAndPostedWorkGoOnInsideAMessageBox(SeamDesktop& d) {
  TicksAndPostedWorkGoOnInsideModalLoops(d, [&] {
    d.PressOnNextBox({BoxKey::kEnter}, 300);
    EXPECT_EQ(d.layer().ShowMessage(Text("?"), ui::message_style::kInformation, Text("t")), ui::answer::kOk);
  });
}

void TicksAndPostedWorkGoOnInsideAPopupMenu(SeamDesktop& d) {
  TicksAndPostedWorkGoOnInsideModalLoops(d, [&] {
    d.ChooseNextMenu(std::nullopt, 300);
    d.layer().ShowPopupMenu(MainWindow(), 菜单a);
    EXPECT_EQ(d.Popups().size(), 1u);
  });
}

void HyperlinkHoverReachesTheLayer(SeamDesktop& d) {
  const auto hover = [&] { return d.layer().Find(MainWindow())->controls[超级链接框1].link_hover; };
  d.HoverLink(超级链接框1, true);
  EXPECT_TRUE(hover());
  d.HoverLink(超级链接框1, false);
  EXPECT_FALSE(hover());
}

void WindowPlacementWritesRaiseTheirEventsFromWithin(SeamDesktop& d) {
  int moves = 0, sizes = 0;
  d.layer().Bind(MainWindow(), Target::Window(), event::kPositionChanged, Counting(moves));
  d.layer().Bind(MainWindow(), Target::Window(), event::kSizeChanged, Counting(sizes));
  Set(d, Target::Window(), prop::window::WindowPlacement, 2);
  EXPECT_EQ(moves, 1) << "raised inside the write";
  EXPECT_EQ(sizes, 1);
  EXPECT_TRUE(d.ShownMinimised());
  EXPECT_EQ(IntOf(d, Target::Window(), prop::window::WindowPlacement), 2);
  Set(d, Target::Window(), prop::window::WindowPlacement, 0);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(sizes, 2);
  EXPECT_FALSE(d.ShownMinimised());
  EXPECT_EQ(IntOf(d, Target::Window(), prop::window::WindowPlacement), 0);
}

void PopupMenusShowTheItemsAndAnswerTheChoice(SeamDesktop& d) {
  int hide = 0, quit = 0;
  d.layer().Bind(MainWindow(), Target::MenuItem(菜单隐藏), event::kSelected, Counting(hide));
  d.layer().Bind(MainWindow(), Target::MenuItem(菜单退出), event::kSelected, Counting(quit));
  Set(d, Target::MenuItem(菜单隐藏), prop::menu::IsChecked, 1);
  Set(d, Target::MenuItem(菜单退出), prop::menu::IsDisabled, 1);
  Set(d, Target::MenuItem(菜单显示), prop::menu::IsVisible, 0);
  d.ChooseNextMenu(Text("隐藏"));
  d.layer().ShowPopupMenu(MainWindow(), 菜单a);
  EXPECT_EQ(hide, 1);
  d.ChooseNextMenu(std::nullopt);
  d.layer().ShowPopupMenu(MainWindow(), 菜单a);
  EXPECT_EQ(hide, 1) << "closed unchosen";
  EXPECT_EQ(quit, 0);
  const std::vector<EntrySeen> shown{{"隐藏", false, true}, {"-"}, {"退出", true, false}, {"-"}, {"关闭闹钟"}};
  EXPECT_EQ(d.Popups(), (std::vector<std::vector<EntrySeen>>{shown, shown}));
}

// A timer's first tick comes a whole period after it started; ticks that fell due while a
// handler held the thread are merged into one, never made up for; a stopped timer is still.
void TimersTickAfterWholePeriodsAndMergeLateTicks(SeamDesktop& d) {
  constexpr int kPeriod = 10, kHold = 100;
  std::vector<double> ticks;
  double held_until = 0;
  d.layer().Bind(MainWindow(), Target::Control(时钟2), event::kTick, [&](const ui::EventArgs&) {
    ticks.push_back(d.NowMs());
    if (ticks.size() == 5) {
      d.Hold(kHold);
      held_until = d.NowMs();
    }
    return std::nullopt;
  });
  const double started = d.NowMs();
  Set(d, Target::Control(时钟2), prop::timer::TimerInterval, kPeriod);
  d.Wait(400);
  // A loaded machine may give the thread fewer ticks' worth of time: wait on for them.
  for (int waited = 0; ticks.size() < 10 && waited < 5000; waited += 50) d.Wait(50);
  Set(d, Target::Control(时钟2), prop::timer::TimerInterval, 0);
  const std::size_t count = ticks.size();
  d.Wait(3 * kPeriod);
  EXPECT_EQ(ticks.size(), count) << "stopped";
  ASSERT_GE(ticks.size(), 10u);
  EXPECT_GE(ticks.front() - started, kPeriod) << "the first tick after a whole period";
  EXPECT_LE(static_cast<double>(ticks.size()), (ticks.back() - started) / kPeriod + 0.01) << "never ahead";
  const auto after_hold = std::count_if(ticks.begin(), ticks.end(),
                                        [&](double at) { return at >= held_until && at < held_until + kPeriod; });
  EXPECT_LE(after_hold, 2) << "the ticks missed during the hold came as one";
}

// A timer started while another of its period runs ticks first a whole period after it
// started, not on the running one's next tick.
void ATimerJoiningARunningOneTicksFirstAfterAPeriod(SeamDesktop& d) {
  constexpr int kPeriod = 400;  // long enough that a loaded machine's delays blur nothing here
  std::vector<double> ticks;
  d.layer().Bind(MainWindow(), Target::Control(时钟2), event::kTick, [&](const ui::EventArgs&) {
    ticks.push_back(d.NowMs());
    return std::nullopt;
  });
  Set(d, Target::Control(时钟1), prop::timer::TimerInterval, kPeriod);
  d.Wait(kPeriod + kPeriod / 4);  // 时钟1 ticks next in three quarters of a period
  const double started = d.NowMs();
  Set(d, Target::Control(时钟2), prop::timer::TimerInterval, kPeriod);
  d.Wait(2 * kPeriod);
  Set(d, Target::Control(时钟1), prop::timer::TimerInterval, 0);
  Set(d, Target::Control(时钟2), prop::timer::TimerInterval, 0);
  ASSERT_FALSE(ticks.empty());
  EXPECT_GE(ticks.front() - started, kPeriod);
  EXPECT_LT(ticks.front() - started, kPeriod + kPeriod / 2) << "not two periods";
}

void TextsShowAsTheFileSystemNamesThem(SeamDesktop& d) {
  // As the file dialog hands a path over: GB18030, whose four-byte codes (here for "Å") GBK lacks.
  const std::string name = reinterpret_cast<const char*>(u8"/tmp/铃声Å.mp3");
  Set(d, Target::Control(编辑框1), prop::edit::Content, Text(codec::Utf8ToGb18030(name)));
  EXPECT_EQ(d.ShownText(编辑框1), name);
}

struct Rule {
  const char* name;
  void (*check)(SeamDesktop&);
};

void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.name; }

const Rule kRules[] = {
    {"ClicksReportAndTheLayerDecidesCheckedStates", ClicksReportAndTheLayerDecidesCheckedStates},
    {"SpinArrowsStepTheBoxAndFollowItsState", SpinArrowsStepTheBoxAndFollowItsState},
    {"AWriteThatChangesNothingShownRepaintsNothing", AWriteThatChangesNothingShownRepaintsNothing},
    {"EscapeAloneClosesTheWindowThroughTheLayer", EscapeAloneClosesTheWindowThroughTheLayer},
    {"MessageBoxesAnswerAsTheSystemBox", MessageBoxesAnswerAsTheSystemBox},
    {"TicksAndPostedWorkGoOnInsideAMessageBox", TicksAndPostedWorkGoOnInsideAMessageBox},
    {"TicksAndPostedWorkGoOnInsideAPopupMenu", TicksAndPostedWorkGoOnInsideAPopupMenu},
    {"HyperlinkHoverReachesTheLayer", HyperlinkHoverReachesTheLayer},
    {"WindowPlacementWritesRaiseTheirEventsFromWithin", WindowPlacementWritesRaiseTheirEventsFromWithin},
    {"PopupMenusShowTheItemsAndAnswerTheChoice", PopupMenusShowTheItemsAndAnswerTheChoice},
    {"TimersTickAfterWholePeriodsAndMergeLateTicks", TimersTickAfterWholePeriodsAndMergeLateTicks},
    {"ATimerJoiningARunningOneTicksFirstAfterAPeriod", ATimerJoiningARunningOneTicksFirstAfterAPeriod},
    {"TextsShowAsTheFileSystemNamesThem", TextsShowAsTheFileSystemNamesThem},
};

class SeamRuleTest : public ::testing::TestWithParam<Rule> {};

TEST_P(SeamRuleTest, HoldsOnEveryBackend) {
  std::unique_ptr<SeamDesktop> desktop = MakeSeamDesktop();
  ASSERT_NE(desktop, nullptr) << "the main window did not load";
  GetParam().check(*desktop);
  EXPECT_EQ(desktop->UnansweredDialogs(), 0) << "a box or menu stayed open that the rule did not expect";
}

INSTANTIATE_TEST_SUITE_P(SeamRules, SeamRuleTest, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace autoshutdown::contract
