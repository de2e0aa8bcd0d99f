#!/usr/bin/python3
"""The Windows program at the display scales Windows users run: 100, 125, 150 and 200 % (96,
120, 144 and 192 DPI), each in a Wine session of its own with LogPixels set in the prefix.

At each scale: the window and its controls lie where the templates' 96-DPI rectangles put them
scaled, the window centred; the texts grow with the scale and none is cut (pixel probes of
"设定时间：", "整点报时" and the clock line, against their size at 96 DPI); the tray icon is the
small icon size of the scale; the popup menu opens the scaled 3 pixels below and right of the
cursor; and WM_DPICHANGED, as the system sends it when the window moves to a monitor of another
scale, lays the window out at the new scale in the suggested rectangle. A screenshot of each
scale is saved as wine-dpi-DPI.png, and one after WM_DPICHANGED as wine-dpi-DPI-to-DPI.png.

Usage: dpi_test.py PROGRAM.exe DRIVER.exe STATE_DIR SCREENSHOT_DIR [unittest args]
"""

import os
import sys
import time
import unittest

from windows_program import HEIGHT, ID, WIDTH, WM_RBUTTONUP, Program, windows_path
from wine_session import SCREEN, WineSession

PROGRAM, DRIVER, STATE_DIR, SCREENSHOTS = (os.path.abspath(sys.argv.pop(1)) for _ in range(4))

SCALES = (96, 120, 144, 192)
SPIN_WIDTH = 18
WM_DPICHANGED = 0x02E0
CHECK_BOX = 13  # the skin's box of a check box
SKIN_FRAME = (198, 197, 215)

# Template rectangles (left, top, width, height) of the controls probed, with the group box
# each lies in.
PLACES = {
    '分组框1': (None, (4, 21, 392, 56)),
    '编辑框4': ('分组框1', (8, 16, 48, 32)),
    '按钮7': ('分组框1', (333, 16, 52, 32)),
    '分组框2': (None, (4, 77, 236, 72)),
    '标签5': ('分组框2', (5, 15, 56, 24)),
    '分组框3': (None, (244, 77, 172, 72)),
    '选择框1': ('分组框3', (6, 51, 80, 16)),
    '分组框5': (None, (4, 209, 236, 40)),
    '标签7': ('分组框5', (10, 16, 212, 16)),
    '标签4': (None, (368, 304, 24, 16)),  # below the window's edge, the last control laid out
}
# Texts probed: which pixels are the text, and the columns of the control (template pixels)
# where only the text lies: past a check box's box, and short of 选择框2, which lies over the
# right end of 选择框1. A cut text fills its area to the right.
TEXTS = {
    '标签5': (lambda p: p[0] > 160 and p[1] < 90 and p[2] < 90, 0, 56),    # "设定时间：", red
    '选择框1': (lambda p: min(p) > 160, 16, 73),                            # "整点报时", white
    '标签7': (lambda p: p[1] > 160 and p[0] < 90 and p[2] < 90, 0, 212),   # the clock line, green
}
# The clock line changes its width with the time (its numbers have no leading zeros), and at
# some times it is wider than its label already at 100 % (222 pixels in the 12-pixel GUI font of
# a Chinese Windows, 212 in the template): it is checked centred, its glyphs grown.
CENTRED = {'标签7'}


def scaled(pixels, dpi):
    """MulDiv(pixels, dpi, 96): rounded to the nearest."""
    return (pixels * dpi + 48) // 96


def template(pixels, dpi):
    return (pixels * 96 + dpi // 2) // dpi


def expected_rect(name, window_left, window_top, dpi):
    """A control's screen rectangle: each edge of its template rectangle scaled, in its parent."""
    parent, (left, top, width, height) = PLACES[name]
    origin_left, origin_top = window_left, window_top
    if parent:
        origin_left += scaled(PLACES[parent][1][0], dpi)
        origin_top += scaled(PLACES[parent][1][1], dpi)
    return (origin_left + scaled(left, dpi), origin_top + scaled(top, dpi), origin_left + scaled(left + width, dpi),
            origin_top + scaled(top + height, dpi))


def ink(shot, rect, is_text):
    """The bounding box (left, top, right, bottom) of the text's pixels inside `rect`."""
    left, top, right, bottom = rect
    xs, ys = [], []
    for y in range(top, bottom):
        for x in range(left, right):
            if is_text(shot.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def box_width(shot, rect, dpi):
    """How wide the skin draws the box of the check box at `rect`: its frame's extent, left of
    the text (选择框2's box lies over the check box's right end)."""
    left, top, _, bottom = rect
    xs = [x for x in range(left, left + scaled(CHECK_BOX + 3, dpi)) for y in range(top, bottom)
          if shot.pixel(x, y) == SKIN_FRAME]
    return max(xs) - min(xs) + 1 if xs else 0


class ScaleTest(unittest.TestCase):
    def test_each_scale(self):
        reference = {}  # the texts' sizes at 96 DPI
        for dpi in SCALES:
            with self.subTest(dpi=dpi), WineSession(STATE_DIR, tray=True, dpi=dpi) as session:
                driver = session.driver(windows_path(DRIVER))
                program = Program(driver, PROGRAM)
                try:
                    self.check_scale(session, driver, program, dpi, reference)
                finally:
                    driver('kill', program.pid)

    def check_scale(self, session, driver, program, dpi, reference):
        def rect(name_or_id, window=program.window):
            control = ID.get(name_or_id, name_or_id)
            return tuple(int(v) for v in driver('rect', window, control).split())

        # The window: the template's size scaled, centred on the screen as the layer counts it.
        left, top, right, bottom = rect(0)
        self.assertEqual((right - left, bottom - top), (scaled(WIDTH, dpi), scaled(HEIGHT, dpi)))
        screen_width, screen_height = template(SCREEN[0], dpi), template(SCREEN[1], dpi)
        self.assertEqual((left, top), (scaled((screen_width - WIDTH) // 2, dpi),
                                       scaled((screen_height - HEIGHT) // 2, dpi)))
        for name in PLACES:
            self.assertEqual(rect(name), expected_rect(name, left, top, dpi), name)
        box = expected_rect('编辑框4', left, top, dpi)
        spin_left = left + scaled(4, dpi) + scaled(8 + 48, dpi)
        self.assertEqual(rect(2000 + ID['编辑框4'] - 1000),
                         (spin_left, box[1], left + scaled(4, dpi) + scaled(8 + 48 + SPIN_WIDTH, dpi), box[3]))

        # The texts, whole and grown with the scale.
        program.wait_for(lambda: program.text('编辑框3'), 3, 'the clock text')
        time.sleep(0.5)  # the first paint
        os.makedirs(SCREENSHOTS, exist_ok=True)
        shot = session.screenshot(os.path.join(SCREENSHOTS, f'wine-dpi-{dpi}.png'))
        self.assertEqual(box_width(shot, rect('选择框1'), dpi), scaled(CHECK_BOX, dpi))
        for name, (is_text, start, end) in TEXTS.items():
            control = rect(name)
            area = (control[0] + scaled(start, dpi), control[1], control[0] + scaled(end, dpi), control[3])
            found = ink(shot, area, is_text)
            self.assertIsNotNone(found, f'no text in {name}')
            width, height = found[2] - found[0], found[3] - found[1]
            reference.setdefault(name, (width, height))
            width_96, height_96 = reference[name]
            sizes = [(height, height_96, 'height')]
            if name in CENTRED:
                self.assertLessEqual(abs((found[0] - area[0]) - (area[2] - found[2])), 2, f'{name}: {found} in {area}')
            else:
                self.assertLess(found[2], area[2], f'{name} cut at the right: {found} in {area}')
                sizes.append((width, width_96, 'width'))
            for measured, at_96, what in sizes:
                self.assertAlmostEqual(measured, at_96 * dpi / 96, delta=2 + at_96 * dpi / 96 * 0.12,
                                       msg=f'{name} text {what} {measured} px at {dpi} DPI, {at_96} px at 96')

        # The tray icon: the small icon size at this scale.
        self.assertEqual(driver('trayicon', program.pid), f'{scaled(16, dpi)} {scaled(16, dpi)}')

        # The popup opens 3 pixels (in the templates' count) right of and below the cursor.
        driver('cursor', 300, 200)
        program.tray(WM_RBUTTONUP)
        menu = program.wait_for(lambda: [w.split(',')[0] for w in driver('toplevel', program.pid).split('\t')
                                         if ',#32768,1|' in w], 10, 'the popup menu')[0]
        menu_left, menu_top, _, _ = (int(v) for v in driver('rect', menu, 0).split())
        self.assertEqual((menu_left, menu_top), (scaled(template(300, dpi) + 3, dpi), scaled(template(200, dpi) + 3, dpi)))
        driver('choose', program.pid, 'none')

        # Moved to a monitor of another scale: laid out again in the suggested rectangle.
        other = 96 if dpi == 192 else 192
        suggested = (left - 10, top - 20, left - 10 + scaled(WIDTH, other), top - 20 + scaled(HEIGHT, other))
        driver('dpichanged', program.window, other, *suggested)
        self.assertEqual(rect(0), suggested)
        for name in ('编辑框4', '标签7'):
            self.assertEqual(rect(name), expected_rect(name, suggested[0], suggested[1], other), name)
        time.sleep(0.5)  # the paint
        changed = session.screenshot(os.path.join(SCREENSHOTS, f'wine-dpi-{dpi}-to-{other}.png'))
        self.assertEqual(box_width(changed, rect('选择框1'), other), scaled(CHECK_BOX, other))
        # Sent without a rectangle (no system does): back at this scale where it is.
        driver('post', program.window, WM_DPICHANGED, dpi << 16 | dpi, 0)
        back = (suggested[0], suggested[1], suggested[0] + scaled(WIDTH, dpi), suggested[1] + scaled(HEIGHT, dpi))
        # Posted: the controls are in place once the last of them is.
        program.wait_for(lambda: rect('标签4') == expected_rect('标签4', back[0], back[1], dpi), 5,
                         'the layout at its scale')
        self.assertEqual(rect(0), back)
        self.assertEqual(rect('编辑框4'), expected_rect('编辑框4', back[0], back[1], dpi))


if __name__ == '__main__':
    unittest.main()
