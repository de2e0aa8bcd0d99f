#!/usr/bin/python3
"""Figures of the Windows program under Wine on this machine, printed beside the Linux
program's from the same run: the stripped exe's size, launch to window shown against a bare
Win32 window under the same Wine, resident memory, and CPU with all three 10 ms timers
against a bare Win32 program with one 10 ms timer. A benchmark: it prints, it does not judge.

CPU under Wine is the program's own (its Linux threads, from /proc) plus the wineserver's
in the same interval: every Win32 timer tick is a round trip through the wineserver.

Usage: bench_win32.py PROGRAM.exe BARE_WINDOW.exe DRIVER.exe STATE_DIR [--linux PROGRAM
       [--linux-floor TIMER_FLOOR]] [--runs N] [--cpu-seconds S]
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'win32'))
sys.path.insert(0, os.path.join(ROOT, 'bench', 'qt'))
from windows_program import TITLE, Program, windows_path  # noqa: E402
from wine_session import WineSession, wait_for  # noqa: E402

BARE_TITLE = 'bare'


def linux_pids(name, prefix):
    """The Linux processes of the Wine prefix `prefix` whose command line names `name` (Wine
    shows the .exe there): other users' Wine sessions on the machine are left out."""
    pids = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as cmdline, open(f'/proc/{pid}/environ', 'rb') as environ:
                if name.encode() in cmdline.read() and b'WINEPREFIX=' + prefix.encode() + b'\0' in environ.read():
                    pids.append(int(pid))
        except OSError:
            pass
    return pids


def cpu_seconds(pid):
    """Scheduler-measured CPU time of all the process's threads."""
    total = 0
    for thread in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{thread}/schedstat') as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def rss_mb(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024
    return 0.0


def cpu_share(pids, seconds):
    """% of one core used by `pids` together over `seconds`."""
    before, began = sum(cpu_seconds(p) for p in pids), time.monotonic()
    time.sleep(seconds)
    return (sum(cpu_seconds(p) for p in pids) - before) / (time.monotonic() - began) * 100


class WindowsFigures:
    def __init__(self, args):
        self.args = args
        self.session = WineSession(args.state_dir, sound=True, tray=True)
        self.driver = self.session.driver(windows_path(args.driver))

    def pids(self, name):
        return linux_pids(name, self.session.prefix)

    def close(self):
        self.session.close()

    def launches(self, exe, title, runs):
        times = []
        for _ in range(runs):
            pid, ms = self.driver('launch', title, windows_path(exe)).split()
            times.append(float(ms))
            time.sleep(0.3)
            self.driver('kill', pid)
            self.driver('wait', pid, 5000)
        return times

    def cpu(self, exe_name, seconds):
        """(program %, wineserver %) of one core over `seconds`."""
        program, wineserver = self.pids(exe_name), self.pids('wineserver')
        before, began = sum(cpu_seconds(p) for p in wineserver), time.monotonic()
        share = cpu_share(program, seconds)
        server = (sum(cpu_seconds(p) for p in wineserver) - before) / (time.monotonic() - began) * 100
        return share, server

    def all_timers(self, ringtone):
        """The program with its clock, a ringtone loaded and a chime box ticked (chime timer),
        and a far target armed (match timer), as a user would set it up."""
        program = Program(self.driver, self.args.program)
        program.load_ringtone(ringtone)
        program.click('选择框1')
        wait_for(lambda: program.state('选择框1')['checked'], 5, 'the chime box ticked')
        program.click('按钮1')
        program.answer(1)
        wait_for(lambda: program.text('按钮1') == '取消', 5, 'the target armed')
        return program


def print_linux(args, sounds):
    """The Linux program's figures, measured the way bench/qt measures them."""
    import bench_qt  # the Linux program's own benchmark, for its desktop and measurements
    import dbusmock
    bench_qt.PROGRAM = args.linux
    dbusmock.DBusTestCase.start_session_bus()
    desktop = bench_qt.VirtualDesktop(with_tray=True, with_sound=True)
    try:
        stripped = os.path.join(sounds, 'autoshutdown-linux')
        subprocess.run(['strip', '-o', stripped, args.linux], check=True)
        print(f'Linux   size (stripped): {os.path.getsize(stripped) / 1e6:.2f} MB (Qt 6 shared libraries beside it)')
        times = bench_qt.launch_times(desktop, args.runs)
        print(f'Linux   launch -> window mapped: median {statistics.median(times):.0f} ms over {len(times)} runs')
        program = bench_qt.start(desktop)
        desktop.wait_window(TITLE)
        time.sleep(10)
        print(f'Linux   resident memory after 10 s: {bench_qt.rss_mb(program.pid):.1f} MB')
        bench_qt.end(program)
        if args.linux_floor:
            floor = subprocess.Popen([args.linux_floor], env=desktop.env)
            time.sleep(1)
            print(f'Linux   CPU, bare Qt program with one 10 ms timer: '
                  f'{cpu_share([floor.pid], args.cpu_seconds):.2f} % of one core')
            bench_qt.end(floor)
        program = bench_qt.all_timers_running(desktop, os.path.join(sounds, 'ringtone.mp3'))
        time.sleep(1)
        print(f'Linux   CPU, all three timers: {cpu_share([program.pid], args.cpu_seconds):.2f} % of one core '
              f'over {args.cpu_seconds:.0f} s')
        bench_qt.end(program)
    finally:
        desktop.close()
        dbusmock.DBusTestCase.tearDownClass()


def main():
    # Ended from outside, it still stops every process it started (the finally blocks).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('bare')
    parser.add_argument('driver')
    parser.add_argument('state_dir')
    parser.add_argument('--linux')
    parser.add_argument('--linux-floor')
    parser.add_argument('--runs', type=int, default=10)
    parser.add_argument('--cpu-seconds', type=float, default=60)
    args = parser.parse_args()
    for name in ('program', 'bare', 'driver', 'state_dir', 'linux', 'linux_floor'):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    with tempfile.TemporaryDirectory() as sounds:
        subprocess.run([os.path.join(ROOT, 'tests', 'audio', 'make_fixtures.sh'), sounds], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f'Windows size (stripped exe): {os.path.getsize(args.program) / 1e6:.2f} MB (goal < 1.5 MB), '
              f'bare window {os.path.getsize(args.bare) / 1e3:.0f} kB')
        windows = WindowsFigures(args)
        try:
            windows.launches(args.bare, BARE_TITLE, 2)  # Wine's own files into the page cache
            bare = statistics.median(windows.launches(args.bare, BARE_TITLE, args.runs))
            program = statistics.median(windows.launches(args.program, TITLE, args.runs))
            print(f'Windows launch -> window shown: median {program:.0f} ms, bare Win32 window {bare:.0f} ms: '
                  f'{program / bare:.2f} x (goal <= 1.5 x), over {args.runs} runs each')

            first = Program(windows.driver, args.program)
            time.sleep(10)
            working_set = int(windows.driver('stats', first.pid).split()[0]) / 1024
            rss = sum(rss_mb(p) for p in windows.pids(os.path.basename(args.program)))
            print(f'Windows resident memory after 10 s: working set {working_set:.1f} MB, '
                  f'Linux RSS of the Wine process {rss:.1f} MB')
            windows.driver('kill', first.pid)
            windows.driver('wait', first.pid, 5000)

            pid, _ = windows.driver('launch', BARE_TITLE, windows_path(args.bare)).split()
            time.sleep(1)
            bare_cpu, bare_server = windows.cpu(os.path.basename(args.bare), args.cpu_seconds)
            windows.driver('kill', pid)
            print(f'Windows CPU, bare Win32 program with one 10 ms timer: {bare_cpu:.2f} % of one core '
                  f'+ wineserver {bare_server:.2f} %')
            program = windows.all_timers(os.path.join(sounds, 'ringtone.mp3'))
            time.sleep(1)
            cpu, server = windows.cpu(os.path.basename(args.program), args.cpu_seconds)
            print(f'Windows CPU, all three timers: {cpu:.2f} % of one core + wineserver {server:.2f} % '
                  f'over {args.cpu_seconds:.0f} s: {(cpu + server) / (bare_cpu + bare_server):.1f} x the bare program')
        finally:
            windows.close()
        if args.linux and os.path.exists(args.linux):
            print_linux(args, sounds)
        elif args.linux:
            print(f'Linux   program not built at {args.linux} (scripts/test builds it)')


if __name__ == '__main__':
    main()
