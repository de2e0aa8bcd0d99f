#!/usr/bin/python3
"""A private Wine desktop for the Windows program's tests, started and stopped by the tests.

The prefix is made once per build folder (wineboot -i, then our registry settings) and reused.
Each WineSession runs on a private desktop of its own, the one the Linux program's tests use
(tests/qt/desktop.py: Xvfb on a free display, optionally trayer as the notification area and a
PulseAudio daemon with a null sink on a private socket), and ends every process it started,
wineserver included.

- Chinese: the zh_CN.UTF-8 locale is generated into the state folder (LOCPATH), and a UTF-16
  .reg maps SimSun/宋体 and the dialog fonts to AR PL UMing CN (宋体's metrics), with
  WenQuanYi Zen Hei linked in as the fallback.
- "Managed"="N" for Wine's X11 driver: on a bare X server without a window manager every
  managed window that closes costs about 2 s.
- libfaketime: Wine needs NO_FAKE_STAT=1 under it (its file times must stay real).
- A crash ends the program at once (winedbg's crash dialog is off): its exit code says how,
  and the driver's log (Wine's exception messages for the driver and every program it starts)
  says where.
- The display's DPI (LogPixels, 96 unless a session asks for another) is written into the
  prefix's user registry by every session before Wine starts, so that a session that was
  killed cannot leave its scale to the next.

As a command: wine_session.py STATE_DIR [--sound] -- PROGRAM.exe [ARGS]  runs a program in a
session and returns its exit code.
"""

import glob
import hashlib
import os
import re
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'qt'))
from desktop import SCREEN, VirtualDesktop, stop, wait_for  # noqa: E402

WINE = shutil.which('wine64') or '/usr/lib/wine/wine64'
WINESERVER = shutil.which('wineserver') or '/usr/lib/wine/wineserver64'
FAKETIME_LIBRARY = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1'
LOCALE = 'zh_CN.UTF-8'
CHINESE_FACE = 'AR PL UMing CN'
FALLBACK_LINK = 'wqy-zenhei.ttc,WenQuanYi Zen Hei'
# The names programs ask for when they want 宋体 or the dialog font.
FACES_TO_CHINESE = ['SimSun', '宋体', 'NSimSun', '新宋体', 'MS Shell Dlg', 'MS Shell Dlg 2', 'Tahoma',
                    'MS Sans Serif', 'Microsoft Sans Serif', 'Segoe UI']


def wine_architectures():
    """The architectures the installed Wine runs, from its Unix-side folders (x86_64-unix,
    i386-unix...). Installing 32-bit Wine beside 64-bit Wine (WoW64) makes a prefix made before
    unable to start 64-bit programs, so a prefix is only good for the set it was made with."""
    # Debian: /usr/lib/wine/wine64 beside /usr/lib/<triplet>/wine/; WineHQ: /opt/wine-*/bin/wine64
    # beside /opt/wine-*/lib*/wine/.
    loader_folder = os.path.dirname(os.path.realpath(WINE))
    roots = {os.path.dirname(loader_folder), os.path.dirname(os.path.dirname(loader_folder))}
    patterns = [os.path.join(root, 'lib*', *middle, 'wine', '*-unix') for root in roots for middle in ((), ('*',))]
    return sorted({os.path.basename(path) for pattern in patterns for path in glob.glob(pattern)})


def _registry_file():
    def multi_string(*values):
        data = ''.join(v + '\0' for v in values) + '\0'
        return 'hex(7):' + ','.join(f'{b:02x}' for b in data.encode('utf-16-le'))
    lines = ['Windows Registry Editor Version 5.00', '',
             r'[HKEY_CURRENT_USER\Software\Wine\X11 Driver]', '"Managed"="N"', '',
             r'[HKEY_CURRENT_USER\Software\Wine\WineDbg]', '"ShowCrashDialog"=dword:00000000', '',
             r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]']
    lines += [f'"{face}"="{CHINESE_FACE}"' for face in FACES_TO_CHINESE]
    lines += ['', r'[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]',
              f'"{CHINESE_FACE}"={multi_string(FALLBACK_LINK)}', '']
    return '\r\n'.join(lines)


class WineSession:
    def __init__(self, state_dir, sound=False, tray=False, faketime=None, dpi=96):
        """`faketime`: a libfaketime FAKETIME value for every Wine process of the session;
        `dpi`: the display's scale as Windows programs are told it (96 is 100 %)."""
        self.state_dir = os.path.abspath(state_dir)
        self.prefix = os.path.join(self.state_dir, 'prefix')
        self.processes = []
        self.wine_started = False
        self.desktop = VirtualDesktop(with_tray=tray, with_sound=sound)
        self.env = dict(self.desktop.env)
        for name in ('LANGUAGE', 'QT_QPA_PLATFORM'):
            self.env.pop(name, None)
        # HOME lasts as long as the prefix: wineboot links the profile's folders (Desktop,
        # Documents...) into it, and the file dialog cannot browse under a dangling Desktop.
        os.makedirs(os.path.join(self.state_dir, 'home'), exist_ok=True)
        self.env.update({
            'HOME': os.path.join(self.state_dir, 'home'), 'WINEPREFIX': self.prefix,
            'WINEDLLOVERRIDES': 'mscoree,mshtml=', 'WINEDEBUG': '-all',
            'LOCPATH': os.path.join(self.state_dir, 'locale'), 'LANG': LOCALE, 'LC_ALL': LOCALE,
        })
        try:
            # A run that was killed (a test timed out) can leave the prefix's server behind, bound
            # to a display that is gone: end it before this session talks to it.
            subprocess.run([WINESERVER, '-k'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30)
            subprocess.run([WINESERVER, '-w'], env=self.env, timeout=30)
            self._ensure_locale()
            self._ensure_prefix()
            self._set_dpi(dpi)
            if faketime:
                self.env.update({'LD_PRELOAD': FAKETIME_LIBRARY, 'FAKETIME': faketime, 'NO_FAKE_STAT': '1',
                                 'FAKETIME_DONT_RESET': '1'})
        except BaseException:
            self.close()
            raise

    # --- the pieces

    def _spawn(self, argv, **kwargs):
        kwargs.setdefault('stdout', subprocess.DEVNULL)
        kwargs.setdefault('stderr', subprocess.DEVNULL)
        kwargs.setdefault('env', self.env)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def _ensure_locale(self):
        locale_dir = os.path.join(self.env['LOCPATH'], LOCALE)
        if not os.path.exists(os.path.join(locale_dir, 'LC_CTYPE')):
            os.makedirs(self.env['LOCPATH'], exist_ok=True)
            # localedef reads its character maps through gzip, which needs a standard input.
            subprocess.run(['localedef', '-i', 'zh_CN', '-f', 'UTF-8', locale_dir], check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _x_tree(self, window='-root'):
        """The window tree, or None when a window went while xwininfo walked it (BadWindow) or the
        server did not answer it in 10 s."""
        where = ['-root'] if window == '-root' else ['-id', window]
        try:
            done = subprocess.run(['xwininfo', '-tree', *where], env=self.env, capture_output=True, text=True,
                                  timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return done.stdout if done.returncode == 0 else None

    def tray_icons(self):
        """How many icons the notification area shows: Wine docks each as a window of its
        explorer.exe into trayer's panel. An icon going away destroys windows, so a walk of
        the tree that meets one is read again."""
        for _ in range(20):
            tree = self._x_tree()
            found = tree and re.search(r'^\s*(0x[0-9a-f]+) "panel"', tree, re.M)
            panel = found and self._x_tree(found.group(1))
            if panel is not None and found:
                return panel.count('("explorer.exe" "explorer.exe")')
            time.sleep(0.1)
        raise RuntimeError('the notification area could not be read')

    def _ensure_prefix(self):
        # The stamp names the prefix's recipe and the Wine it was made for, so a changed recipe
        # or a Wine that gained or lost an architecture makes a new prefix.
        recipe = hashlib.sha1('\n'.join([_registry_file(), self.env['HOME'], *wine_architectures()]).encode()
                              ).hexdigest()[:12]
        ready = os.path.join(self.prefix, '.autoshutdown-ready-' + recipe)
        if os.path.exists(ready):
            return
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.wine_started = True
        subprocess.run([WINE, 'wineboot', '-i'], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        registry = os.path.join(self.state_dir, 'autoshutdown.reg')
        with open(registry, 'w', encoding='utf-16') as out:  # a BOM, as regedit expects
            out.write(_registry_file())
        subprocess.run([WINE, 'regedit', '/S', registry], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        subprocess.run([WINESERVER, '-w'], env=self.env, timeout=120)
        open(ready, 'w').close()

    def _set_dpi(self, dpi):
        """Writes LogPixels into the user registry file while no wineserver holds it."""
        path = os.path.join(self.prefix, 'user.reg')
        with open(path, encoding='utf-8') as registry:
            text = registry.read()
        section = re.search(r'^\[Control Panel\\\\Desktop\] \d+\n(#time=\w+\n)?', text, re.M)
        if not section:
            raise RuntimeError('the prefix has no Control Panel\\Desktop key')
        start = section.end()
        end = text.find('\n\n', start)
        end = len(text) if end < 0 else end
        entries = [line for line in text[start:end].split('\n') if line and not line.startswith('"LogPixels"=')]
        with open(path, 'w', encoding='utf-8') as registry:
            registry.write(text[:start] + '\n'.join([f'"LogPixels"=dword:{dpi:08x}', *entries]) + text[end:])

    # --- Wine programs

    def spawn(self, exe, *args, **kwargs):
        """Starts a Windows program; the session ends it at close if it still runs."""
        self.wine_started = True
        return self._spawn([WINE, exe, *args], **kwargs)

    def run(self, exe, *args, timeout=600):
        self.wine_started = True
        return subprocess.run([WINE, exe, *args], env=self.env, timeout=timeout).returncode

    def driver(self, exe):
        """The driver, writing Wine's exception messages for itself and the programs it starts
        (which inherit its standard error) to `log_path`."""
        self.log_path = os.path.join(self.state_dir, 'driver.log')
        with open(self.log_path, 'w') as log:
            process = self.spawn(exe, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                 env={**self.env, 'WINEDEBUG': '-all,+seh'})
        return Driver(process, on_hang=self.print_threads, log_path=self.log_path)

    def print_threads(self):
        """Prints, to show a hang, the state of every thread of every Wine process of the session
        (R running, S or D waiting, T or t stopped) and where it waits, Unix side, through gdb,
        which leaves each process as it found it. Not winedbg: its attach waits on the very
        process that hangs, and Wine ends a debugger's processes when the debugger is ended."""
        deadline = time.monotonic() + 90
        for pid, command in self._wine_processes():
            left = deadline - time.monotonic()
            if left < 5:
                print('--- no time left for the other processes', file=sys.stderr)
                break
            try:
                done = subprocess.run(['gdb', '-p', str(pid), '-batch', '-ex', 'thread apply all bt 25'],
                                      capture_output=True, text=True, timeout=min(30, left))
                stacks = done.stdout or done.stderr[-500:]
            except subprocess.TimeoutExpired:
                stacks = 'gdb did not finish in time'
            print(f'--- {pid}: {command}\nthreads: {self._thread_states(pid)}\n{stacks}', file=sys.stderr)

    @staticmethod
    def _thread_states(pid):
        """'TID:STATE' for each thread of a Unix process, with the tracer of a traced one."""
        states = []
        try:
            tasks = os.listdir(f'/proc/{pid}/task')
        except OSError:
            return 'gone'
        for tid in sorted(tasks, key=int):
            try:
                with open(f'/proc/{pid}/task/{tid}/status') as status:
                    fields = dict(line.split(':\t', 1) for line in status.read().splitlines() if ':\t' in line)
            except OSError:
                continue
            tracer = fields.get('TracerPid', '0').strip()
            traced = f'(traced by {tracer})' if tracer != '0' else ''
            states.append(f"{tid}:{fields.get('State', '?').split()[0]}{traced}")
        return ' '.join(states)

    def _wine_processes(self):
        """(pid, command line) of the Unix processes running in this session's prefix."""
        mark = f'WINEPREFIX={self.prefix}'.encode()
        found = []
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open(f'/proc/{entry}/environ', 'rb') as environ:
                    if mark not in environ.read().split(b'\0'):
                        continue
                with open(f'/proc/{entry}/cmdline', 'rb') as cmdline:
                    command = cmdline.read().rstrip(b'\0').replace(b'\0', b' ')
                found.append((int(entry), command.decode(errors='replace')))
            except OSError:  # gone meanwhile
                pass
        return found

    # --- the screen and the sound

    def screenshot(self, path):
        """Saves the whole screen to `path` and returns its pixels."""
        return self.desktop.screenshot(path)

    def record(self, seconds):
        """Raw 16-bit stereo 44.1 kHz samples from the null sink's monitor for `seconds`."""
        process = subprocess.Popen(['parec', '-d', 'nul.monitor', '--format=s16le', '--rate=44100',
                                    '--channels=2', '--raw'], env=self.desktop.env, stdout=subprocess.PIPE)
        time.sleep(seconds)
        process.terminate()
        data, _ = process.communicate(timeout=10)
        return data

    def close(self):
        if self.wine_started:
            subprocess.run([WINESERVER, '-k'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30)
            subprocess.run([WINESERVER, '-w'], env=self.env, timeout=30)
        for process in reversed(self.processes):
            for pipe in (process.stdin, process.stdout):
                if pipe:
                    pipe.close()
            stop(process)
        self.processes = []
        self.desktop.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def loud(samples, threshold=1000):
    """Whether 16-bit little-endian samples hold sound above `threshold` (of 32767)."""
    import array
    values = array.array('h', samples[:len(samples) // 2 * 2])
    return any(abs(v) > threshold for v in values)


class Driver:
    """The test driver (tests/win32/driver.cpp) running in the session: one command, one answer.
    Every command it runs ends within seconds, so an answer that does not come means the driver
    or Wine hangs: the command fails with its name, and the driver, out of step, is ended. A call
    into the program that did not return (the driver answers that) is kept, so that a wait that
    then fails can show the threads (show_hang): a loaded machine may only have been slow, and
    the test goes on and retries."""

    ANSWER_SECONDS = 30

    def __init__(self, process, on_hang, log_path=None):
        self.process = process
        self.on_hang = on_hang
        self.log_path = log_path
        self.hang_shown = False
        self.unreturned = []
        self.pending = b''

    def log_tail(self, lines=40):
        """The end of Wine's messages for the driver and its programs (exceptions, crashes)."""
        try:
            with open(self.log_path, errors='replace') as log:
                tail = log.read().splitlines()[-lines:]
        except (OSError, TypeError):
            return '(no log)'
        return '\n'.join(tail) or '(nothing logged)'

    def show_hang(self):
        """Shows the threads, once, if a call into the program did not return."""
        if self.unreturned and not self.hang_shown:
            self.hang_shown = True
            print(f'calls into the program that did not return: {", ".join(self.unreturned)}', file=sys.stderr)
            self.on_hang()

    def _answer(self):
        deadline = time.monotonic() + self.ANSWER_SECONDS
        while b'\n' not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                return ''
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b'\n')
        return line.decode().rstrip('\r')

    def __call__(self, *words):
        line = ' '.join(str(w) for w in words)
        if self.process.poll() is not None:
            raise AssertionError(f'driver: {line}: the driver has ended')
        self.process.stdin.write(line.encode() + b'\n')
        self.process.stdin.flush()
        answer = self._answer()
        if answer is None:
            self.on_hang()
            print(f"Wine's messages for the driver and its programs:\n{self.log_tail()}", file=sys.stderr)
            self.process.kill()
            self.process.wait(10)
            raise AssertionError(f'driver: {line}: no answer in {self.ANSWER_SECONDS} s')
        status, _, text = answer.partition(' ')
        if 'did not return' in answer:
            self.unreturned.append(line)
        if status != 'ok':
            raise AssertionError(f'driver: {line}: {answer or "no answer"}')
        return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r'}.get(m.group(1), m.group(1)), text)


def main(argv):
    state_dir = argv[1]
    rest = argv[2:]
    sound = '--sound' in rest[:rest.index('--')]
    program = rest[rest.index('--') + 1:]
    with WineSession(state_dir, sound=sound) as session:
        return session.run(*program)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
