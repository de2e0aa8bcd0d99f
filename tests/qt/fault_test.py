#!/usr/bin/python3
"""The real Linux program while its surroundings fail, each fault with a target armed.

The notification area goes away and comes back; the login manager is missing, refuses or never
answers; the ringtone is deleted, made unreadable, replaced by a directory or a FIFO; the sound
server is killed while the alarm rings, and then there is none. Through each fault the program
must keep running and keep its clock ticking, show nothing that it would not show anyway, keep
its target armed, and never hold its user-interface thread for more than 100 ms.

The desktop is e2e_test.py's: Xvfb with trayer, dbusmock's logind on a private system bus, a
PulseAudio null sink. The program's clock is libfaketime's, set from outside while it runs, so
that one run meets its target once per fault. While a fault runs the screen is read only
through single GetImage requests, which hold no other client of the X server: every hold that
the program's stall watch reports then is the program's own, unless the machine as a whole
stood still at that moment, which a second, idle beat tells (desktop.MachineWatch).

Usage: fault_test.py PROGRAM RINGTONE.mp3 SCREENSHOT_DIR [unittest arguments]
"""

import calendar
import contextlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbusmock

from desktop import (ALARM, CLOSE, FAREWELL, HIDE, LEFT, MAIN, MINUTE_UP, NOTICE, START, TOP, TRAY_ICON,
                     MachineWatch, VirtualDesktop, calls, faketime_library, holds, inside, wait_for)

PROGRAM = sys.argv.pop(1)
RINGTONE = sys.argv.pop(1)
SCREENSHOTS = sys.argv.pop(1)

OPERATIONS = (244, 152)                             # 分组框7 "操作："
SHUT_DOWN_NOW = inside(OPERATIONS, 44 + 18, 8 + 12)   # 按钮8 "关机"
STANDBY_NOW = inside(OPERATIONS, 100 + 21, 32 + 12)   # 按钮11 "休眠"
CLOCK_BOX = (LEFT + 4 + 65, TOP + 77 + 41, 163, 24)  # 编辑框3, the clock text

DAY = '2026-12-11'
BEFORE_TARGET = '00:00:59'  # the target is 00:01:00: the minute's spin button pressed once
PAST_TARGET = '00:01:01.5'  # the matching second over, with room for a late clock tick
HIDDEN_BEFORE_TARGET = '00:00:52'  # room to hide the window and stop the tray before the target

MANAGER = 'org.freedesktop.login1.Manager'
NEVER_ANSWERS = 'import time; time.sleep(3600)'  # the mock does nothing else from then on
REFUSES = 'raise dbus.exceptions.DBusException("refused", name="org.freedesktop.DBus.Error.AccessDenied")'


class SettableClock:
    """The program's wall clock, set from outside while it runs: libfaketime reads an offset
    from the real time in a file at every reading of the clock."""

    def __init__(self, folder):
        self.path = os.path.join(folder, 'faketime')
        self.set('00:00:30')

    def env(self):
        return {'LD_PRELOAD': faketime_library(), 'FAKETIME_TIMESTAMP_FILE': self.path, 'FAKETIME_NO_CACHE': '1',
                'FAKETIME_DONT_FAKE_MONOTONIC': '1', 'TZ': 'UTC'}

    @staticmethod
    def seconds(time_of_day):
        whole, _, fraction = time_of_day.partition('.')
        day = calendar.timegm(time.strptime(f'{DAY} {whole}', '%Y-%m-%d %H:%M:%S'))
        return day + float('0.' + fraction if fraction else 0)

    def set(self, time_of_day):
        """Sets the clock to `time_of_day`, from where it runs on."""
        offset = round(self.seconds(time_of_day) - time.time())
        with open(self.path + '.new', 'w') as out:
            out.write(f'{offset:+d}\n')
        os.replace(self.path + '.new', self.path)  # never half a file for a reading
        self.offset = offset

    def wait_until(self, time_of_day):
        time.sleep(max(0.0, self.seconds(time_of_day) - (time.time() + self.offset)))


class FaultRun(dbusmock.DBusTestCase):
    """One run of the program through several faults, one after another."""

    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()
        cls.start_session_bus()  # holds no StatusNotifier watcher: the icon goes to trayer

    def start(self, desktop, wrapper=()):
        self.desktop = desktop
        self.addCleanup(desktop.close)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.clock = SettableClock(folder.name)
        self.machine = MachineWatch()
        self.addCleanup(self.machine.close)
        self.program, _ = desktop.start_program([*wrapper, PROGRAM], self, dict(desktop.env, **self.clock.env()))
        self.output = self.program.output

    def shown(self):
        """The program's windows on the screen now."""
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(self.program.pid)],
                               env=self.desktop.env, capture_output=True, text=True).stdout
        return sorted(int(w) for w in found.split())

    def arm(self):
        """"启动" on 00:01:00 with the action checked now."""
        self.desktop.click(*MINUTE_UP)
        self.desktop.click(*START)
        self.desktop.answer(NOTICE, 'Return')
        self.desktop.wait_no_window(NOTICE)

    def assert_armed(self, why):
        """"取消" asks the Yes/No question, which Escape does not close; No keeps the target."""
        self.desktop.click(*START)
        box = self.desktop.answer(NOTICE, 'Escape')
        time.sleep(0.5)
        self.assertEqual(self.desktop.windows(NOTICE), [box], f'{why}: the target is no longer armed')
        self.desktop.key('Tab', 'space')
        self.desktop.wait_no_window(NOTICE)

    def assert_clock_runs(self, why):
        before = self.desktop.grab(*CLOCK_BOX).data
        wait_for(lambda: self.desktop.grab(*CLOCK_BOX).data != before, 3, f'the clock ticking ({why})')

    def has_loaded(self, library):
        with open(f'/proc/{self.program.pid}/maps') as maps:
            return library in maps.read()

    def assert_unchanged(self, shown, why):
        self.assertIsNone(self.program.poll(), f'{why}: the program ended')
        self.assertEqual(self.shown(), shown, f'{why}: windows came or went')

    def exit_with_farewell(self):
        self.desktop.click(*CLOSE)
        self.desktop.answer(NOTICE, 'Return')
        self.desktop.answer(FAREWELL, 'Return')
        self.assertEqual(self.program.wait(10), 0)

    @contextlib.contextmanager
    def fault(self, name):
        """A stretch in which the program's user-interface thread may not be held for more than
        100 ms beyond what the machine itself stood still."""
        start = os.path.getsize(self.output)
        with self.desktop.no_screenshots():
            yield
            time.sleep(0.3)  # a hold is reported as it ends
        held = holds(self.output, start)
        if held:
            print(f'\n{name}: the user-interface thread held for {[h.ms for h in held]} ms, the machine stood still '
                  f'for {[p.ms for p in self.machine.pauses()]} ms over the whole run', file=sys.stderr)
        self.assertEqual(self.machine.unexplained(held), [],
                         f'{name}: the user-interface thread was held over 100 ms (held, of which the machine)')


class PowerFaultTest(FaultRun):
    """An armed shutdown through a notification area that goes and comes back and a login
    manager that is missing, refuses or never answers."""

    logind = None  # the login manager's process while one runs

    def start_logind(self, log=subprocess.DEVNULL, **methods):
        """dbusmock's logind in place of the one before; `methods` replace Manager methods by
        name with code."""
        self.stop_logind()
        self.logind, manager = self.spawn_server_template('logind', {}, stdout=log)
        self.addCleanup(self.stop_logind)
        for name, code in methods.items():
            manager.AddMethod(MANAGER, name, 'b', '', code, dbus_interface=dbusmock.MOCK_IFACE)
        return manager

    def stop_logind(self):
        if self.logind:
            self.logind.terminate()
            self.logind.wait()
            self.logind = None

    def press_immediate_buttons(self):
        self.desktop.click(*SHUT_DOWN_NOW)
        self.desktop.click(*STANDBY_NOW)

    def test_an_armed_shutdown_survives_tray_and_login_manager_faults(self):
        logind = self.start_logind()
        self.start(VirtualDesktop(with_tray=True))
        self.arm()
        shown = self.shown()

        # Hidden, the program sleeps until the target's second; a clock set from outside through
        # libfaketime is not announced as a real one is, so the clock is set before it hides.
        self.clock.set(HIDDEN_BEFORE_TARGET)
        self.desktop.click(*HIDE)
        self.desktop.wait_no_window(MAIN)
        with self.fault('the notification area gone and back'):
            self.desktop.stop_tray()
            self.assertEqual(self.shown(), [], 'nothing on the screen while the tray is gone')
            wait_for(lambda: ('PowerOff', [False]) in calls(logind), 15, 'the match reaching logind')
            self.desktop.start_tray()
            wait_for(lambda: self.desktop.click(*TRAY_ICON, repeat=2) or self.desktop.windows(MAIN), 10,
                     'the window shown from the icon in the new tray')
            self.assert_clock_runs('the tray back')
        self.desktop.screenshot(os.path.join(SCREENSHOTS, 'fault_tray_back.png'))
        self.assert_armed('the tray back')
        shown = self.shown()  # the icon's window is a new one

        self.stop_logind()
        with self.fault('no login manager'):
            self.clock.set(BEFORE_TARGET)
            self.clock.wait_until(PAST_TARGET)
            self.press_immediate_buttons()
            self.assert_unchanged(shown, 'no login manager')
            self.assert_clock_runs('no login manager')
        self.assert_armed('no login manager')

        logind = self.start_logind(PowerOff=REFUSES, Suspend=REFUSES)
        with self.fault('the login manager refusing'):
            self.clock.set(BEFORE_TARGET)
            wait_for(lambda: ('PowerOff', [False]) in calls(logind), 5, 'the match reaching logind')
            self.clock.wait_until(PAST_TARGET)
            self.press_immediate_buttons()
            wait_for(lambda: ('Suspend', [False]) in calls(logind), 5, '"休眠" reaching logind')
            self.assert_unchanged(shown, 'the login manager refusing')
            self.assert_clock_runs('the login manager refusing')
        self.assert_armed('the login manager refusing')

        # A mock that never answers cannot be asked for its calls: it writes them to a file.
        with tempfile.NamedTemporaryFile(prefix='autoshutdown-logind-') as log:
            self.start_logind(log, PowerOff=NEVER_ANSWERS, Suspend=NEVER_ANSWERS)
            with self.fault('the login manager never answering'):
                self.clock.set(BEFORE_TARGET)
                wait_for(lambda: b'PowerOff False' in pathlib.Path(log.name).read_bytes(), 5, 'the match reaching logind')
                self.clock.wait_until(PAST_TARGET)
                self.press_immediate_buttons()
                time.sleep(1)
                self.assert_unchanged(shown, 'the login manager never answering')
                self.assert_clock_runs('the login manager never answering')
            self.desktop.screenshot(os.path.join(SCREENSHOTS, 'fault_logind_silent.png'))
            self.assert_armed('the login manager never answering')
            self.exit_with_farewell()


def unreadable(path):
    shutil.copy(RINGTONE, path)
    os.chmod(path, 0)


def clear(path):
    if os.path.isdir(path):
        os.rmdir(path)
    elif os.path.lexists(path):
        os.remove(path)


class RingtoneFaultTest(FaultRun):
    """An armed alarm whose ringtone goes bad after it was chosen, then a sound server that is
    killed while the alarm rings."""

    def sound_while_it_matches(self):
        """Sets the clock before the target and counts the streams heard until past it."""
        self.clock.set(BEFORE_TARGET)
        deadline = time.monotonic() + SettableClock.seconds(PAST_TARGET) - SettableClock.seconds(BEFORE_TARGET)
        streams = 0
        while time.monotonic() < deadline:
            streams = max(streams, self.desktop.sound_streams())
            time.sleep(0.2)
        return streams

    def test_an_armed_alarm_survives_a_spoilt_ringtone_and_the_sound_server_going(self):
        # Root reads a file whatever its permissions say: the program runs as root without the
        # capabilities that let it, so that a file made unreadable is unreadable to it.
        wrapper = ['setpriv', '--bounding-set=-dac_override,-dac_read_search'] if os.geteuid() == 0 else []
        self.start(VirtualDesktop(with_tray=True, with_sound=True), wrapper)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        ringtone = os.path.join(folder.name, '铃声.mp3')
        shutil.copy(RINGTONE, ringtone)
        self.desktop.choose_ringtone(ringtone)
        self.desktop.click(*ALARM)
        self.arm()
        shown = self.shown()
        # The sound libraries cost launch time and memory: they come with the first sound.
        self.assertFalse(self.has_loaded('/libpulse.so'), 'libpulse loaded before the first sound')

        spoilt = [('deleted', lambda path: None), ('unreadable', unreadable), ('a directory', os.mkdir),
                  ('a FIFO', os.mkfifo)]
        for name, spoil in spoilt:
            clear(ringtone)
            spoil(ringtone)
            with self.fault(f'the ringtone {name}'):
                self.assertEqual(self.sound_while_it_matches(), 0, f'the ringtone {name}: something sounded')
                self.assert_unchanged(shown, f'the ringtone {name}')
                self.assert_clock_runs(f'the ringtone {name}')
            self.assert_armed(f'the ringtone {name}')

        clear(ringtone)
        shutil.copy(RINGTONE, ringtone)
        with self.fault('the sound server killed mid-ringtone'):
            self.assertGreater(self.sound_while_it_matches(), 0, 'the alarm rings')
            self.assertTrue(self.has_loaded('/libpulse.so'), 'the alarm rang without libpulse mapped')
            self.assertGreater(self.desktop.sound_streams(), 0, 'the ringtone plays on after its second')
            self.desktop.kill_sound_server()
            time.sleep(0.5)
            self.assert_unchanged(shown, 'the sound server killed')
            self.assert_clock_runs('the sound server killed')
        self.assert_armed('the sound server killed')

        with self.fault('no sound server'):
            self.clock.set(BEFORE_TARGET)
            self.clock.wait_until(PAST_TARGET)
            self.assert_unchanged(shown, 'no sound server')
            self.assert_clock_runs('no sound server')
            # "关闭闹钟", the popup's last entry now, disarms without a word.
            self.desktop.click(*TRAY_ICON, button=3)
            wait_for(lambda: len(self.shown()) > len(shown), 5, 'the popup menu')
            self.desktop.key('Up', 'Return')
            time.sleep(0.5)
            self.assert_unchanged(shown, '"关闭闹钟"')
        self.desktop.click(*START)
        self.desktop.answer(NOTICE, 'Escape')
        self.desktop.wait_no_window(NOTICE, timeout=2)  # the notice of arming, not the question
        self.exit_with_farewell()


if __name__ == '__main__':
    unittest.main()
