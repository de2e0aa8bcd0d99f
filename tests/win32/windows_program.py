"""The Windows program as the tests and the benchmark see it: one running copy driven from
outside through the test driver (driver.cpp), controls found by their ids (1000 + template
index; an edit box's spin button 2000 + index), message boxes by their buttons' ids.
"""

import datetime
import os
import re
import struct
import sys

from wine_session import wait_for

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'support'))
from expectations import EXIT_QUESTION, FAREWELL, FIRST_POPUP, POPUP_WHILE_HIDDEN  # noqa: E402,F401


def template_indices(header):
    """Control name -> template index, read from a template header's enum."""
    text = open(os.path.join(SOURCE, 'src/ui/templates', header), encoding='utf-8').read()
    body = re.search(r'enum Control : int \{(.*?)kControlCount', text, re.S).group(1)
    return {name: i for i, name in enumerate(re.findall(r'(\S+),', body))}


MAIN = template_indices('main_window.h')
DESC = template_indices('description_window.h')
ID = {name: 1000 + index for name, index in MAIN.items()}
DESC_ID = {name: 1000 + index for name, index in DESC.items()}

TITLE = '自动关机'
IDOK, IDYES, IDNO = 1, 6, 7
WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP = 0x202, 0x203, 0x205
VK_ESCAPE = 0x1B
WM_COMMAND = 0x111
CLOCK_TEXT = re.compile(r'^(\d\d)时(\d\d)分(\d\d)秒$')
WIDTH, HEIGHT = 400, 254


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def is_32_bit(program):
    """Whether a program file is a 32-bit (i386) one, from its PE header."""
    with open(program, 'rb') as exe:
        header = exe.read(4096)
    pe = struct.unpack_from('<I', header, 0x3C)[0]
    if header[pe:pe + 4] != b'PE\0\0':
        raise ValueError(f'{program} is not a Windows program')
    return struct.unpack_from('<H', header, pe + 4)[0] == 0x14C  # IMAGE_FILE_MACHINE_I386


class Program:
    """One running copy of the program, seen through the driver."""

    def __init__(self, driver, program):
        """Starts `program` (a Linux path) and waits for its window."""
        self.driver = driver
        self.pid, self.launch_ms = driver('launch', TITLE, windows_path(program)).split()
        self.ended = None
        self.window = next(w.split(',')[0] for w in driver('windows', TITLE).split() if w.split(',')[1] == self.pid)

    def fate(self):
        """Whether the program still runs or how it ended, with Wine's last messages for the
        driver and its programs: what a wait that timed out adds to its failure."""
        try:
            code = self.exit_code(0)
        except AssertionError as error:
            return f'its state cannot be read: {error}'
        state = ('the program still runs' if code is None else
                 f'the program ended with exit code {code} (0x{code & 0xFFFFFFFF:08X})')
        return f"{state}; Wine's last messages for the driver and its programs:\n{self.driver.log_tail()}"

    def wait_for(self, predicate, timeout, what):
        """wait_for, telling on a timeout whether the program still runs."""
        try:
            return wait_for(predicate, timeout, what)
        except AssertionError as error:
            self.driver.show_hang()
            raise AssertionError(f'{error}; {self.fate()}') from None

    def text(self, name, window=None, ids=ID):
        return self.driver('text', window or self.window, ids[name])

    def state(self, name):
        visible, enabled, checked = self.driver('state', self.window, ID[name]).split()
        return {'visible': visible == '1', 'enabled': enabled == '1', 'checked': checked == '1'}

    def click(self, name, window=None, ids=ID):
        self.driver('click', window or self.window, ids[name])

    def spin(self, box, up, times=1):
        for _ in range(times):
            self.driver('spin', self.window, ID[box] + 1000, 'up' if up else 'down')

    def shown(self):
        return self.driver('windows', TITLE).split().count(f'{self.window},{self.pid},1,0') == 1

    def boxes(self):
        """The open message boxes: (title, text, [button ids])."""
        found = []
        for entry in filter(None, self.driver('boxes', self.pid).split('\t')):
            _, title, text, buttons = entry.split('|')
            found.append((title, text, [int(b) for b in buttons.split(',') if b]))
        return found

    def wait_box(self, timeout=10):
        return self.wait_for(lambda: self.boxes(), timeout, 'a message box')[0]

    def answer(self, button, timeout=10):
        """Waits for a box with that button, answers it and returns (title, text)."""
        title, text, _ = self.wait_for(lambda: next((b for b in self.boxes() if button in b[2]), None), timeout,
                                  f'a message box with button {button}')
        self.driver('answer', self.pid, button)
        self.wait_for(lambda: all(b[:2] != (title, text) for b in self.boxes()), timeout, 'the box to close')
        return title, text

    def tray(self, *messages):
        self.driver('tray', self.window, *messages)

    def popup(self, choose=None):
        """Right click on the tray icon: the popup's entries; then chooses entry `choose` or closes it."""
        self.tray(WM_RBUTTONUP)
        entries = self.wait_for(lambda: self._menu(), 20, 'the popup menu').split('\t')[:-1]
        if choose is None:
            self.driver('choose', self.pid, 'none')
        else:
            self.driver('choose', self.pid, [e for e in entries if e != '-'].index(choose))
        self.wait_for(lambda: self._menu() is None, 10, 'the popup menu to close')
        return entries

    def _menu(self):
        try:
            return self.driver('menu', self.pid)
        except AssertionError:
            return None

    def exit_code(self, timeout):
        """The exit code, or None while it runs. Once seen it is kept: Wine forgets an ended
        process that nobody holds a handle to."""
        if self.ended is None:
            code = self.driver('wait', self.pid, int(timeout * 1000))
            self.ended = None if code == 'running' else int(code)
        return self.ended

    def clock(self):
        """The clock text of 编辑框3 as a time (it is written at the clock timer's first tick)."""
        match = self.wait_for(lambda: CLOCK_TEXT.match(self.text('编辑框3')), 2, 'the clock text in 编辑框3')
        return datetime.time(*(int(v) for v in match.groups()))

    def set_target(self, when):
        """Sets hour, minute and second with the spin buttons, the shorter way round."""
        for box, value, modulo in (('编辑框4', when.hour, 24), ('编辑框5', when.minute, 60),
                                   ('编辑框6', when.second, 60)):
            if value <= modulo - value:
                self.spin(box, True, value)
            else:
                self.spin(box, False, modulo - value)

    def load_ringtone(self, path):
        """"载入" and the file dialog, the name typed into its file name box."""
        self.click('按钮2')
        dialog = self.wait_for(lambda: next((w.split(',')[0] for w in self.driver('toplevel', self.pid).split('\t')
                                        if ',#32770,1|' in w), None), 15, 'the file dialog')
        controls = self.driver('controls', dialog).split()
        name_box = next(c.split(',')[0] for c in controls if c.split(',')[0] in ('1152', '1148'))  # edt1, cmb13
        self.driver('settext', dialog, name_box, windows_path(path))
        # The dialog's own command: under Wine a BM_CLICK on its "open" button is not taken.
        self.driver('post', dialog, WM_COMMAND, IDOK, 0)
        self.wait_for(lambda: self.text('编辑框1'), 15, 'the ringtone path in 编辑框1')

    def arm_seconds_ahead(self, radio, seconds):
        """Checks `radio`, sets the target `seconds` ahead of the program's clock and arms it."""
        self.click(radio)
        now = datetime.datetime.combine(datetime.date.today(), self.clock())
        target = (now + datetime.timedelta(seconds=seconds)).time()
        self.set_target(target)
        self.click('按钮1')
        return target, self.answer(IDOK)
