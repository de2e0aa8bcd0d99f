#!/usr/bin/python3
"""Figures of the real Linux program on a private X desktop (Xvfb + trayer): time from launch
to its window being mapped and resident memory after 10 s, beside a bare frameless Qt window of
the same size measured in the same run; CPU use and wake-ups a second with the clock running,
shown and hidden, then with the chimes started and a target armed hours ahead, shown and
hidden. Prints one table of the figures beside their goals; it is not a test.

The CPU figures are printed beside the floor: a bare Qt program with one 10 ms timer
(timer_floor.cpp), which shows what 100 wake-ups a second cost on this machine.

Usage: bench_qt.py PROGRAM [--floor TIMER_FLOOR] [--bare BARE_WINDOW] [--peer OTHER_PROGRAM]... [--runs N] [--cpu-seconds S]
       bench_qt.py PROGRAM --shown-clock [--cpu-seconds S]   (the shown clock's two rows only)
"""

import argparse
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'qt'))
from desktop import SCREEN, VirtualDesktop  # noqa: E402

WIDTH, HEIGHT = 400, 254
LEFT, TOP = (SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2
PAGE_KB = os.sysconf('SC_PAGE_SIZE') // 1024


class MapWatcher:
    """Time-stamps the X server's announcements of new top-level windows (xev on the root)."""

    def __init__(self, desktop):
        self.process = subprocess.Popen(['xev', '-root', '-event', 'substructure'], env=desktop.env,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.5)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line))

    def wait_mapped(self, wanted_size=None, timeout=10):
        """Seconds on the monotonic clock at which a window of `wanted_size` (any window at
        least 100 pixels wide without one) was mapped."""
        deadline = time.monotonic() + timeout
        wanted = None
        event = ''
        while time.monotonic() < deadline:
            try:
                now, line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            event = line if line.strip() and not line.startswith(' ') else event + line
            if 'CreateNotify' in event and 'height' in event and self._fits(event, wanted_size):
                wanted = event.split('window ')[-1].split(',')[0]
            elif 'MapNotify' in event and wanted and f'window {wanted},' in event:
                return now
        raise AssertionError('the window was not mapped')

    @staticmethod
    def _fits(event, wanted_size):
        width = int(event.split('width ')[1].split(',')[0])
        height = int(event.split('height ')[1].split(',')[0].split()[0])
        return (width, height) == wanted_size if wanted_size else width >= 100

    def close(self):
        self.process.terminate()
        self.process.wait()


def cpu_seconds(pid):
    """CPU time of all the process's threads, as the scheduler measured it (exact, unlike
    the tick-sampled times of /proc/PID/stat, which a 10 ms timer can dodge or hit)."""
    total = 0
    for thread in os.listdir(f'/proc/{pid}/task'):
        with open(f'/proc/{pid}/task/{thread}/schedstat') as stat:
            total += int(stat.read().split()[0])
    return total / 1e9


def context_switches(pid):
    """Voluntary context switches by thread: each is a thread going to sleep, to be woken
    again (involuntary ones are preemptions, which the machine's load decides)."""
    switches = {}
    for thread in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{thread}/status') as status:
                for line in status:
                    if line.startswith('voluntary_ctxt_switches'):
                        switches[thread] = int(line.split()[1])
        except OSError:
            pass  # the thread ended meanwhile
    return switches


def wakeups_between(before, after):
    """Wake-ups of all threads from one reading to the next, threads that came or went included."""
    return sum(count - before.get(thread, 0) for thread, count in after.items())


def rss_mb(pid):
    with open(f'/proc/{pid}/statm') as statm:
        return int(statm.read().split()[1]) * PAGE_KB / 1024


class GoalTable:
    """The figures beside the bare window's and their goals, printed as one table."""

    HEADINGS = ('figure', 'autoshutdown', 'bare window', 'goal', 'met')

    def __init__(self):
        self.rows = []

    def row(self, figure, value, bare, goal, met):
        """`met` None: a figure without a goal."""
        self.rows.append((figure, value, bare, goal, '-' if met is None else 'yes' if met else 'NO'))

    def print(self):
        rows = [self.HEADINGS] + self.rows
        widths = [max(len(str(r[i])) for r in rows) for i in range(len(self.HEADINGS))]
        print()
        for r in rows:
            print(' | '.join(str(cell).ljust(width) for cell, width in zip(r, widths)), flush=True)


def end(program):
    program.terminate()  # the end of a session: quiet, no farewell
    program.wait(10)


def start(desktop):
    return subprocess.Popen([PROGRAM], env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def launch_times(desktop, runs, programs):
    """Milliseconds from starting each of `programs` (argv lists) to its window mapped, the
    programs taking turns so that the machine's load falls on each alike. A program whose
    window is not 400 x 254 (a peer) is timed to its first window at least 100 pixels wide."""
    watcher = MapWatcher(desktop)
    times = {name: [] for name, _, _ in programs}
    try:
        for _ in range(runs):
            for name, argv, size in programs:
                began = time.monotonic()
                program = subprocess.Popen(argv, env=desktop.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                times[name].append((watcher.wait_mapped(size) - began) * 1000)
                time.sleep(0.5)
                end(program)
    finally:
        watcher.close()
    return times


def resident_after_10_s(desktop, argv):
    process = subprocess.Popen(argv, env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(10)
    size = rss_mb(process.pid)
    end(process)
    return size


def instructions_a_second(desktop, seconds=10):
    """Instructions the program runs a second with its window shown and the clock running,
    counted by callgrind: unlike CPU time, the count does not depend on the machine's load."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, 'callgrind.out')
        process = subprocess.Popen(['valgrind', '--tool=callgrind', '--instr-atstart=no',
                                    f'--callgrind-out-file={out}', PROGRAM], env=desktop.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.wait_window('自动关机', timeout=120)
        time.sleep(5)
        subprocess.run(['callgrind_control', '-i', 'on', str(process.pid)], check=True, capture_output=True)
        time.sleep(seconds)
        subprocess.run(['callgrind_control', '-i', 'off', str(process.pid)], check=True, capture_output=True)
        end(process)
        with open(out) as profile:
            totals = [line for line in profile if line.startswith('totals:')]
        return int(totals[0].split()[1]) / seconds


def cpu_and_wakeups(process, seconds, keep=False):
    """Share of one core in %, and wake-ups a second, over `seconds`; the process then ends
    unless `keep`."""
    time.sleep(1)
    before, began = cpu_seconds(process.pid), time.monotonic()
    switches = context_switches(process.pid)
    time.sleep(seconds)
    elapsed = time.monotonic() - began
    share = (cpu_seconds(process.pid) - before) / elapsed * 100
    wakeups = wakeups_between(switches, context_switches(process.pid)) / elapsed
    if not keep:
        end(process)
    return share, wakeups


def shown_clock(desktop, row, seconds):
    """The shown clock alone: its share of one core over `seconds`, and its instructions a second."""
    process = start(desktop)
    desktop.wait_window('自动关机')
    share, _ = cpu_and_wakeups(process, seconds)
    row('shown, clock running: CPU', f'{share:.3f} %', '-', '<= 0.03 % of one core', share <= 0.03)
    row('shown, clock running: instructions a second', f'{instructions_a_second(desktop) / 1000:.0f} k', '-', '-',
        None)


def all_timers_running(desktop, ringtone):
    """Starts the program with its clock timer, loads a ringtone and ticks a chime box (chime
    timer), then arms a far target (match timer), as a user would."""
    program = start(desktop)
    window = desktop.wait_window('自动关机')
    desktop.click(LEFT + 4 + 124 + 22, TOP + 152 + 32 + 12)       # "载入"
    dialog = desktop.wait_window('Open')
    desktop.focus(dialog)
    desktop.type_text(ringtone)
    desktop.key('Return')
    desktop.wait_no_window('Open')
    desktop.click(LEFT + 244 + 6 + 8, TOP + 77 + 51 + 8)          # "整点报时"
    desktop.click(LEFT + 4 + 275 + 26, TOP + 21 + 16 + 16)        # "启动" with 00:00:00 armed
    box = desktop.wait_window('提示：')
    desktop.focus(box)
    desktop.key('Return')
    desktop.focus(window)
    return program


def hidden(desktop, program):
    desktop.click(LEFT + 341 + 10, TOP + 10)                      # "_"
    time.sleep(0.5)
    return program


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('--floor')
    parser.add_argument('--bare', help='the bare frameless 400 x 254 Qt window (bare_window.cpp)')
    parser.add_argument('--peer', action='append', default=[],
                        help='another shutdown timer to measure alike, e.g. /usr/bin/qshutdown')
    parser.add_argument('--runs', type=int, default=15)
    parser.add_argument('--cpu-seconds', type=float, default=60)
    parser.add_argument('--shown-clock', action='store_true',
                        help="only the shown clock's CPU share and instructions a second")
    args = parser.parse_args()
    PROGRAM = args.program

    import dbusmock  # here: the Windows bench shares this file's measurements, not its session bus

    # A desktop session has its bus; without one Qt would start a bus of its own every launch.
    dbusmock.DBusTestCase.start_session_bus()
    desktop = VirtualDesktop(with_tray=True, with_sound=True)
    table = GoalTable()
    row = table.row

    try:
        if args.shown_clock:
            shown_clock(desktop, row, args.cpu_seconds)
            table.print()
            return
        programs = [('program', [PROGRAM], (WIDTH, HEIGHT))]
        if args.bare:
            programs.append(('bare', [args.bare], (WIDTH, HEIGHT)))
        times = launch_times(desktop, args.runs, programs)
        launch = statistics.median(times['program'])
        bare_launch = statistics.median(times['bare']) if args.bare else None
        row(f'launch -> window mapped, median of {args.runs}', f'{launch:.0f} ms',
            f'{bare_launch:.0f} ms' if bare_launch else '-', '<= 1.3 x the bare window',
            bare_launch is not None and launch <= 1.3 * bare_launch)

        memory = resident_after_10_s(desktop, [PROGRAM])
        bare_memory = resident_after_10_s(desktop, [args.bare]) if args.bare else None
        row('resident memory 10 s after start', f'{memory:.1f} MB',
            f'{bare_memory:.1f} MB' if bare_memory else '-', '<= the bare window + 5 MB',
            bare_memory is not None and memory <= bare_memory + 5)

        def measure(process, keep=False):
            return cpu_and_wakeups(process, args.cpu_seconds, keep)

        if args.floor:
            floor, floor_wakeups = measure(subprocess.Popen([args.floor], env=desktop.env))
            print(f'CPU, floor (bare Qt program, one 10 ms timer): {floor:.2f} % of one core, '
                  f'{floor_wakeups:.1f} wake-ups a second')
        with tempfile.TemporaryDirectory() as sounds:
            subprocess.run([os.path.join(ROOT, 'tests', 'audio', 'make_fixtures.sh'), sounds], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            clock_only = start(desktop)
            desktop.wait_window('自动关机')
            share, wakeups = measure(clock_only, keep=True)
            row('shown, clock running: CPU', f'{share:.3f} %', '-', '<= 0.03 % of one core', share <= 0.03)
            row('shown, clock running: wake-ups', f'{wakeups:.2f} /s', '-', '<= 2 /s', wakeups <= 2)
            share, wakeups = measure(hidden(desktop, clock_only))
            ticks = instructions_a_second(desktop)
            row('shown, clock running: instructions a second', f'{ticks / 1000:.0f} k', '-', '-', None)
            row('hidden, nothing armed: wake-ups', f'{wakeups:.3f} /s', '0', '<= 0.05 /s', wakeups <= 0.05)
            row('hidden, nothing armed: CPU', f'{share:.4f} %', '-', '< 0.05 % of one core', share < 0.05)
            process = all_timers_running(desktop, os.path.join(sounds, 'mpeg1_l3_stereo.mp3'))
            share, wakeups = measure(process, keep=True)
            row('chimes started, target armed hours ahead, shown', f'{share:.3f} %, {wakeups:.2f} /s', '-',
                '< 0.05 %, <= 2 /s', share < 0.05 and wakeups <= 2)
            share, wakeups = measure(hidden(desktop, process))
            row('the same, hidden', f'{share:.4f} %, {wakeups:.3f} /s', '-', '< 0.05 %, <= 2 /s',
                share < 0.05 and wakeups <= 2)
        for peer in args.peer:
            name = os.path.basename(peer)
            times = launch_times(desktop, args.runs, [(name, [peer], None)])
            print(f'peer {name}: launch -> window mapped: median {statistics.median(times[name]):.0f} ms')
            process = subprocess.Popen([peer], env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(10)
            print(f'peer {name}: resident memory after 10 s: {rss_mb(process.pid):.1f} MB')
            share, wakeups = measure(process)
            print(f'peer {name}: idle: CPU {share:.3f} % of one core, {wakeups:.2f} wake-ups a second')
        table.print()
    finally:
        desktop.close()
        dbusmock.DBusTestCase.tearDownClass()


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
PROGRAM = None

if __name__ == '__main__':
    main()
