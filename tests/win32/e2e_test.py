#!/usr/bin/python3
"""The real Windows program end to end under Wine, driven from outside by tests/win32/driver.cpp.

Each test class runs in a Wine session of its own (wine_session.py: Xvfb, trayer as the
notification area, a PulseAudio null sink); each test starts the program afresh. Controls are
found by their ids (1000 + template index; an edit box's spin button 2000 + index), message
boxes by their buttons' ids, so nothing depends on the labels Wine gives its own buttons.

Usage: e2e_test.py PROGRAM.exe DRIVER.exe RINGTONE.mp3 STATE_DIR SCREENSHOT_DIR [unittest args]
"""

import datetime
import os
import sys
import time
import unittest

from windows_program import (DESC_ID, EXIT_QUESTION, FAREWELL, FIRST_POPUP, HEIGHT, IDNO, IDOK, IDYES,
                             POPUP_WHILE_HIDDEN, VK_ESCAPE, WIDTH, WM_LBUTTONDBLCLK, WM_LBUTTONUP, Program,
                             is_32_bit, windows_path)
from wine_session import SCREEN, WineSession, loud

PROGRAM, DRIVER, RINGTONE, STATE_DIR, SCREENSHOTS = (os.path.abspath(sys.argv.pop(1)) for _ in range(5))


class WineTestCase(unittest.TestCase):
    session_options = {}

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession(STATE_DIR, sound=True, tray=True, **cls.session_options)
        cls.driver = cls.session.driver(windows_path(DRIVER))

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.programs = []

    def tearDown(self):
        crashed = []
        for program in self.programs:
            code = program.exit_code(0)
            if code is None:
                self.driver('kill', program.pid)
            elif code & 0xFFFFFFFF >= 0xC0000000:  # an exception's code (NTSTATUS, error severity)
                crashed.append(program)
        for program in crashed:
            self.fail(f'the program crashed: {program.fate()}')

    def start(self):
        program = Program(self.driver, PROGRAM)
        self.programs.append(program)
        return program

    def wait_ended_without_farewell(self, program, timeout, session):
        """Watches the program until it ends; no farewell box may appear meanwhile. If it does not
        end, the screen (a window of the session's end waiting for an answer?) and the threads
        are kept."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                boxes = program.boxes()
            except AssertionError:  # the driver ended with the session
                return
            self.assertNotIn(FAREWELL, [b[:2] for b in boxes])
            try:
                if program.exit_code(0.1) is not None:
                    return
            except AssertionError:
                return
        os.makedirs(SCREENSHOTS, exist_ok=True)
        session.screenshot(os.path.join(SCREENSHOTS, 'wine-did-not-end.png'))
        session.print_threads()
        self.fail(f'the program did not end (screen in wine-did-not-end.png): {program.fate()}')


class StartAndLookTest(WineTestCase):
    def test_starts_centred_with_the_clock_running_and_a_tray_icon(self):
        program = self.start()
        left, top, right, bottom = (int(v) for v in self.driver('rect', program.window, 0).split())
        self.assertEqual((right - left, bottom - top), (WIDTH, HEIGHT))
        self.assertEqual((left, top), ((SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2))
        # The date line first: read after the clock, it may already show the next second.
        first_date = program.text('标签7')
        first = program.clock()
        program.wait_for(lambda: program.clock() != first, 3, 'the clock to move on')
        self.assertNotEqual(program.text('标签7'), first_date)
        self.assertIn(str(datetime.date.today().year), program.text('标签7'))
        self.assertEqual(self.session.tray_icons(), 1)
        self.assertEqual([program.text(n) for n in ('按钮6', '按钮4', '按钮5', '按钮1', '按钮7')],
                         ['_', '口', 'X', '启动', '说明'])
        self.assertFalse(program.state('按钮4')['enabled'])
        self.assertTrue(program.state('单选框1')['checked'])

    def test_window_draws_its_template_look(self):
        program = self.start()
        time.sleep(1)  # the first paint
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, 'wine-main-window.png')
        shot = self.session.screenshot(path)
        left, top = (SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2

        def at(x, y):
            return shot.pixel(left + x, top + y)

        # Black background between the groups.
        self.assertEqual(at(2, 150), (0, 0, 0))
        self.assertEqual(at(242, 120), (0, 0, 0))
        # 标签9's gradient (24..344, y 0..20): grey at the left, white in the middle (hidden
        # under 标签11 there, so probe left of it), brighter towards the middle.
        grey_edge, towards_middle = at(26, 2), at(130, 2)
        self.assertTrue(all(abs(c - 128) <= 8 for c in grey_edge), grey_edge)
        self.assertTrue(towards_middle[0] > grey_edge[0] + 50 and towards_middle[0] == towards_middle[2], towards_middle)
        # Red group titles: some pure red pixels in the title of "设定：" (group at 4, 21).
        title_area = [at(x, y) for x in range(10, 50) for y in range(21, 31)]
        self.assertTrue(any(p[0] > 200 and p[1] < 60 and p[2] < 60 for p in title_area), 'no red in the group title')
        # The skin's frame: around 编辑框4 (group 4, 21 + box 8, 16) a line in the scheme's
        # colour; around the disabled 编辑框3 (group 4, 77 + box 65, 41) an outer line 32 darker
        # in each channel than the button face of the inner line.
        for x in range(4, 44, 8):
            self.assertEqual(at(4 + 8 + x, 21 + 16), (198, 197, 215))
        for x in range(10, 150, 20):
            outer, inner = at(4 + 65 + x, 77 + 41), at(4 + 65 + x, 77 + 42)
            self.assertEqual(outer, tuple(c - 32 for c in inner))
        program.wait_for(lambda: program.text('编辑框3'), 2, 'the clock text')

    def test_description_window_draws_its_template_look(self):
        program = self.start()
        program.click('按钮7')
        window = program.wait_for(
            lambda: [w.split(',')[0] for w in self.driver('toplevel', program.pid).split('\t')
                     if ',AutoshutdownWindow,1|' in w and w.split(',')[0] != program.window],
            5, 'the description window')[0]
        left, top, right, bottom = (int(v) for v in self.driver('rect', window, 0).split())
        self.assertEqual((left, top, right - left, bottom - top), ((SCREEN[0] - 376) // 2, (SCREEN[1] - 221) // 2,
                                                                   376, 221))
        time.sleep(1)  # the first paint
        os.makedirs(SCREENSHOTS, exist_ok=True)
        shot = self.session.screenshot(os.path.join(SCREENSHOTS, 'wine-description-window.png'))

        def at(x, y):
            return shot.pixel(left + x, top + y)

        def some(area, is_colour):
            return any(is_colour(at(x, y)) for x in range(area[0], area[2]) for y in range(area[1], area[3]))

        def red(p):
            return p[0] > 200 and p[1] < 60 and p[2] < 60

        # Black: left of the group box, and behind the transparent label 透明标签1 (group 3, 20 +
        # label 133, 12, 224 wide) right of its text.
        self.assertEqual(at(1, 120), (0, 0, 0))
        self.assertEqual(at(3 + 133 + 215, 20 + 12 + 12), (0, 0, 0))
        # 标签9's gradient (16..408, y 0..16, cut at 376): grey past the heart, white about its
        # middle (x 212), and no further than the window's edge.
        grey_edge, middle = at(21, 14), at(212, 14)
        self.assertTrue(all(abs(c - 128) <= 8 for c in grey_edge), grey_edge)
        self.assertTrue(all(c >= 240 for c in middle), middle)
        # Its blue title " 说明：" at the left, the red group title "说明：" below it, the white
        # text of 透明标签1 and the red "by：Tesvaro" of 透明标签7 (group + 13, 172).
        self.assertTrue(some((22, 0, 80, 16), lambda p: p[2] > 200 and p[0] < 60 and p[1] < 60), 'no blue title')
        self.assertTrue(some((3 + 8, 20, 3 + 50, 20 + 12), red), 'no red group title')
        self.assertTrue(some((3 + 133, 20 + 12, 3 + 300, 20 + 36), lambda p: min(p) > 200), 'no white text')
        self.assertTrue(some((3 + 13, 20 + 172, 3 + 120, 20 + 196), red), 'no red author line')
        # The heart in 图片框1 (0, 0, 20 x 20): red in its middle on black at its corner.
        self.assertTrue(some((6, 6, 14, 14), red), 'no heart')
        self.assertEqual(at(0, 19), (0, 0, 0))
        # The picture (group + 13, 18, 104 x 104, framed): many colours inside the frame.
        inside = {at(x, y) for x in range(3 + 13 + 10, 3 + 13 + 94, 4) for y in range(20 + 18 + 10, 20 + 18 + 94, 4)}
        self.assertGreater(len(inside), 20, 'the picture is not drawn')
        # 按钮1 "确  定" (group + 181, 148) in the skin's frame colour.
        self.assertEqual(at(3 + 181 + 20, 20 + 148), (198, 197, 215))


class TrayAndMenuTest(WineTestCase):
    def test_hide_with_the_button_and_show_with_a_tray_double_click(self):
        program = self.start()
        self.assertEqual(program.popup(), FIRST_POPUP)
        program.click('按钮6')
        program.wait_for(lambda: not program.shown(), 5, 'the window to hide')
        self.assertEqual(self.session.tray_icons(), 1)
        self.assertEqual(program.popup(), POPUP_WHILE_HIDDEN)
        program.tray(WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP)
        program.wait_for(program.shown, 5, 'the window to come back')
        self.assertEqual(program.popup(), POPUP_WHILE_HIDDEN)  # the double click swaps no items
        self.assertEqual(program.popup(choose='显示'), POPUP_WHILE_HIDDEN)
        self.assertEqual(program.popup(), FIRST_POPUP)

    def test_hide_from_the_menu_and_show_from_the_menu(self):
        program = self.start()
        program.popup(choose='隐藏')
        program.wait_for(lambda: not program.shown(), 5, 'the window to hide')
        program.popup(choose='显示')
        program.wait_for(program.shown, 5, 'the window to come back')
        program.tray(WM_LBUTTONUP)  # a single click does nothing
        self.assertTrue(program.shown())
        self.assertEqual(program.boxes(), [])

    def test_exit_asks_no_keeps_running_yes_says_farewell_and_ends(self):
        program = self.start()
        program.click('按钮5')
        title, text, buttons = program.wait_box()
        self.assertEqual((title, text), EXIT_QUESTION)
        self.assertEqual(sorted(buttons), [IDYES, IDNO])
        program.answer(IDNO)
        self.assertIsNone(program.exit_code(0.5))
        self.assertTrue(program.shown())
        program.popup(choose='退出')
        self.assertEqual(program.answer(IDYES), EXIT_QUESTION)
        self.assertEqual(program.answer(IDOK), FAREWELL)
        self.assertEqual(program.exit_code(10), 0)
        program.wait_for(lambda: self.session.tray_icons() == 0, 5, 'the tray icon to go')

    def test_escape_says_farewell_and_ends(self):
        program = self.start()
        self.driver('key', program.window, VK_ESCAPE)
        self.assertEqual(program.answer(IDOK), FAREWELL)
        self.assertEqual(program.exit_code(10), 0)

    def test_description_window_opens_once_and_closes(self):
        program = self.start()
        program.click('按钮7')

        def description():
            return [w.split(',')[0] for w in self.driver('toplevel', program.pid).split('\t')
                    if ',AutoshutdownWindow,1|' in w and w.split(',')[0] != program.window]
        window = program.wait_for(description, 5, 'the description window')[0]
        self.assertEqual(program.text('按钮1', window, DESC_ID), '确  定')
        program.click('按钮7')
        time.sleep(0.5)
        self.assertEqual(description(), [window])
        program.click('按钮2', window, DESC_ID)
        program.wait_for(lambda: not description(), 5, 'the description window to close')
        self.assertTrue(program.shown())
        self.assertEqual(program.boxes(), [])

    def test_a_second_copy_has_its_own_window_and_tray_icon(self):
        first, second = self.start(), self.start()
        self.assertNotEqual(first.pid, second.pid)
        self.assertTrue(first.shown() and second.shown())
        self.assertEqual(self.session.tray_icons(), 2)
        second.click('按钮5')
        second.answer(IDYES)
        second.answer(IDOK)
        self.assertEqual(second.exit_code(10), 0)
        first.wait_for(lambda: self.session.tray_icons() == 1, 5, 'the second tray icon to go')
        self.assertTrue(first.shown())


class AlarmTest(WineTestCase):
    def test_alarm_rings_on_the_null_sink_until_closed_from_the_menu(self):
        program = self.start()
        program.load_ringtone(RINGTONE)
        self.assertEqual(program.text('编辑框1'), windows_path(RINGTONE))
        self.assertFalse(loud(self.session.record(0.5)), 'sound before the alarm')
        target, (title, _) = program.arm_seconds_ahead('单选框6', 4)
        self.assertEqual(title, '提示：')
        self.assertEqual(program.text('按钮1'), '取消')
        program.wait_for(lambda: program.clock() >= target, 10, 'the target time')
        program.wait_for(lambda: loud(self.session.record(0.5)), 5, 'the ringtone on the null sink')
        self.assertEqual(program.popup(), FIRST_POPUP + ['关闭闹钟'])
        self.assertEqual(program.text('按钮1'), '取消')
        program.popup(choose='关闭闹钟')
        program.wait_for(lambda: program.text('按钮1') == '启动', 5, 'the reset')
        time.sleep(0.3)
        self.assertFalse(loud(self.session.record(1.0)), 'the ringtone goes on after the reset')
        self.assertEqual(program.popup(), FIRST_POPUP)


# Debian 12's 32-bit Wine reads the clock through __clock_gettime64, which its libfaketime
# (0.9.10) does not replace, and a 32-bit process deadlocks on the semaphore a 64-bit parent's
# libfaketime shares: the fake clock reaches 64-bit programs only.
@unittest.skipIf(is_32_bit(PROGRAM), 'no fake clock for 32-bit Wine programs')
class ChimeTest(WineTestCase):
    # The program's clock starts 15 s before a half hour: on a loaded machine the program takes
    # several seconds to start and load its ringtone.
    session_options = {'faketime': '@2026-12-12 10:29:45'}

    def test_half_hour_chime_plays_the_ringtone(self):
        program = self.start()
        program.load_ringtone(RINGTONE)
        program.click('选择框2')
        program.wait_for(lambda: program.state('选择框2')['checked'], 5, 'the chime box checked')
        self.assertEqual(program.boxes(), [])
        self.assertFalse(loud(self.session.record(0.5)), 'sound before the half hour')
        self.assertLess(program.clock(), datetime.time(10, 29, 59))
        program.wait_for(lambda: program.clock() >= datetime.time(10, 30, 0), 25, 'the half hour')
        program.wait_for(lambda: loud(self.session.record(0.5)), 5, 'the chime on the null sink')


class PowerActionTest(unittest.TestCase):
    """Each action armed a few seconds ahead, in a session of its own: under Wine,
    ExitWindowsEx ends the Wine session, and the program must go without the farewell."""

    def test_each_action_at_its_target(self):
        for radio, ends_session in (('单选框1', True), ('单选框2', True), ('单选框3', True),
                                    ('单选框4', False), ('单选框5', False)):
            with self.subTest(action=radio), WineSession(STATE_DIR, sound=True) as session:
                driver = session.driver(windows_path(DRIVER))
                program = Program(driver, PROGRAM)
                target, _ = program.arm_seconds_ahead(radio, 4)
                self.assertEqual(program.text('按钮1'), '取消')
                if ends_session:
                    WineTestCase.wait_ended_without_farewell(self, program, 20, session)
                else:
                    # Wine has no standby or hibernation: the request changes nothing and
                    # the program goes on, armed, with nothing shown.
                    program.wait_for(lambda: program.clock() > target, 15, 'the target time to pass')
                    self.assertIsNone(program.exit_code(0))
                    self.assertEqual(program.boxes(), [])
                    self.assertEqual(program.text('按钮1'), '取消')


if __name__ == '__main__':
    unittest.main(verbosity=2)  # each test's name as it starts: a run that times out shows where
