"""A private Linux desktop for end-to-end runs of the Qt program.

SilentBus stands for a hung D-Bus daemon. VirtualDesktop starts an X server (Xvfb on a free
display number) with a notification area (trayer), optionally a window manager (openbox) or a
Wayland compositor (weston), and optionally a PulseAudio server with a null sink on a private
socket. It drives
the mouse and keyboard with xdotool and reads the screen with ImageMagick's `import`.
"""

import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1024, 768)
MAIN, FAREWELL = '自动关机', '感谢：'  # the main window's title, the farewell's
MAIN_PLACE = ((SCREEN[0] - 400) // 2, (SCREEN[1] - 254) // 2)  # where the main window opens
TRAY_ICON = (12, 12)  # trayer at the top left, 24 pixels high: the first icon's middle


def wait_for(predicate, timeout, what, step=0.05):
    """Polls `predicate` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out after {timeout} s waiting for {what}')
        time.sleep(step)


def stop(process):
    """Ends a process that still runs: asked first, killed after 5 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class SilentBus:
    """A socket that accepts connections and never says a word, as a hung bus daemon."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.address = 'unix:path=' + os.path.join(self.folder.name, 'bus')
        self.server = socket.socket(socket.AF_UNIX)
        self.server.bind(os.path.join(self.folder.name, 'bus'))
        self.server.listen(64)
        self.clients = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                self.clients.append(self.server.accept()[0])

    def close(self):
        self.server.close()
        for client in self.clients:
            client.close()
        self.folder.cleanup()


# The program's stall watch reports each hold of its user-interface thread over 100 ms. The
# runs print them as figures; they do not fail a test, since the harness holds the program
# too (`import` takes the X server while it reads the screen, for seconds on a loaded machine).
def launch(test, argv, env, cwd=None):
    """Starts the program with its output in a file; at the test's end, its reports of a held
    user-interface thread are printed. Returns the program and the file's name."""
    log = tempfile.NamedTemporaryFile(prefix='autoshutdown-output-', suffix='.txt')
    program = subprocess.Popen(argv, env=env, cwd=cwd, stdout=log, stderr=subprocess.STDOUT)

    def check():
        if program.poll() is None:
            program.kill()
            program.wait()
        with open(log.name, encoding='utf-8', errors='replace') as written:
            held = [int(line.split()[-2]) for line in written if 'user-interface thread was held' in line]
        log.close()
        if held:
            print(f'\n{test.id()}: user-interface thread held for {held} ms', file=sys.stderr)
    test.addCleanup(check)
    return program, log.name


class Screenshot:
    """The whole screen as RGB pixels."""

    def __init__(self, ppm):
        header, rest = ppm.split(b'\n', 1)
        assert header == b'P6', header
        size, rest = rest.split(b'\n', 1)
        self.width, self.height = (int(v) for v in size.split())
        maxval, self.data = rest.split(b'\n', 1)
        assert maxval == b'255', maxval

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])


class VirtualDesktop:
    def __init__(self, with_tray=True, with_sound=False, window_manager=False, shared=False):
        """`shared`: the servers' sockets are reachable by every user of the machine, as the
        display's and the sound server's are to a program started as another user."""
        self.home = tempfile.mkdtemp(prefix='autoshutdown-desktop-')
        if shared:
            os.chmod(self.home, 0o711)
        self.processes = []
        self.env = dict(os.environ)
        try:
            self.display = self._start_x()
            self.env['DISPLAY'] = self.display
            self.env['XDG_RUNTIME_DIR'] = self.home
            self.env['HOME'] = self.home
            self.env.pop('WAYLAND_DISPLAY', None)
            self.env['QT_QPA_PLATFORM'] = 'xcb'
            if window_manager:
                # openbox with its stock configuration: placement, frames, Alt+F4, iconifying.
                self._spawn(['openbox', '--sm-disable'])
                wait_for(lambda: '_NET_SUPPORTING_WM_CHECK(WINDOW)' in self.run('xprop', '-root'), 10,
                         'the window manager')
            self.tray = None
            if with_tray:
                self.start_tray()
            if with_sound:
                self._start_pulse()
        except BaseException:
            self.close()
            raise

    def start_wayland(self):
        """Starts weston on the X server and returns the environment of a Wayland client of it.
        Its X11 backend, since the headless one has no seat to drive: xdotool's pointer and
        keys reach weston as a user's would."""
        socket = 'wayland-autoshutdown'
        config = os.path.join(self.home, 'weston.ini')
        with open(config, 'w') as out:
            out.write('[shell]\npanel-position=none\nbackground-color=0xff204060\n')
        self._spawn(['weston', '--backend=x11-backend.so', '--use-pixman', f'--width={SCREEN[0]}',
                     f'--height={SCREEN[1]}', f'--socket={socket}', '--idle-time=0', f'--config={config}'])
        wait_for(lambda: os.path.exists(os.path.join(self.home, socket)), 10, 'weston')
        wait_for(lambda: self.screenshot().pixel(SCREEN[0] // 2, 10) == (0x20, 0x40, 0x60), 20,
                 'weston drawing')
        # weston's X11 backend moves its pointer by the X pointer's steps, clamped at the screen's
        # edges: a sweep from one corner to the other brings both to the same place.
        self.run('xdotool', 'mousemove', '--sync', '0', '0', 'sleep', '0.1', 'mousemove', '--sync',
                 str(SCREEN[0] - 1), str(SCREEN[1] - 1), 'sleep', '0.1')
        env = dict(self.env, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM='wayland')
        del env['DISPLAY']
        return env

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **kwargs)
        self.processes.append(process)
        return process

    def _start_x(self):
        read_end, write_end = os.pipe()
        try:
            self._spawn(['Xvfb', '-displayfd', str(write_end), '-screen', '0', f'{SCREEN[0]}x{SCREEN[1]}x24',
                         '-nolisten', 'tcp', '-noreset', '-br'], pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            number = b''
            while not number.endswith(b'\n'):
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError('Xvfb did not start')
                number += chunk
            return ':' + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)

    def _start_pulse(self):
        socket = self.sound_socket = os.path.join(self.home, 'pulse.socket')
        # PulseAudio keeps its runtime folder to its owner alone: a folder of its own, so
        # that the socket's stays as shared as the desktop is.
        state = os.path.join(self.home, 'pulse')
        os.mkdir(state)
        self.env['PULSE_RUNTIME_PATH'] = state
        self.env['PULSE_STATE_PATH'] = state
        self.env['PULSE_SERVER'] = 'unix:' + socket
        self._spawn(['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
                     '--use-pid-file=no', '--log-target=stderr', '--log-level=error',
                     '-L', 'module-null-sink sink_name=nul',
                     '-L', f'module-native-protocol-unix auth-anonymous=1 socket={socket}'])
        wait_for(lambda: os.path.exists(socket), 10, 'the PulseAudio socket')

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        self.processes = []
        shutil.rmtree(self.home, ignore_errors=True)

    # --- X

    def run(self, *argv):
        return subprocess.run(argv, env=self.env, check=True, capture_output=True, text=True).stdout

    def start_tray(self):
        self.tray = self._spawn(['trayer', '--edge', 'top', '--align', 'left', '--widthtype', 'request',
                                 '--height', '24', '--SetDockType', 'true'])
        wait_for(lambda: self.has_tray(), 10, 'the notification area')

    def stop_tray(self):
        self.tray.terminate()
        self.tray.wait(5)
        self.processes.remove(self.tray)
        wait_for(lambda: not self.has_tray(), 5, 'the notification area gone')

    def has_tray(self):
        return 'panel' in self.run('xwininfo', '-root', '-tree')

    def windows(self, name):
        """Ids of the mapped windows whose title is exactly `name`."""
        result = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', f'^{name}$'], env=self.env,
                                capture_output=True, text=True)
        return [int(w) for w in result.stdout.split()]

    def tray_width(self):
        """The width of trayer's panel: it grows by one icon's width per icon docked."""
        for line in self.run('xwininfo', '-root', '-tree').splitlines():
            if '"panel"' in line:
                return int(line.split(')')[1].split()[0].split('x')[0])
        return None

    def windows_sized(self, width, height):
        """Ids of the mapped windows of the program's class with this size."""
        result = subprocess.run(['xdotool', 'search', '--onlyvisible', '--class', 'autoshutdown'], env=self.env,
                                capture_output=True, text=True)
        return [int(w) for w in result.stdout.split() if self.geometry(int(w))[2:] == (width, height)]

    def wait_window(self, name, timeout=10):
        return wait_for(lambda: self.windows(name), timeout, f'a window "{name}"')[0]

    def wait_no_window(self, name, timeout=10):
        wait_for(lambda: not self.windows(name), timeout, f'no window "{name}"')

    def start_program(self, argv, testcase, env=None, cwd=None):
        """Starts the program (killed at the test's end if still running) and waits for its main
        window, painted: the grey left edge of the title label's gradient. Returns both. A
        program that ends before its window shows fails the test with what it wrote."""
        program, log = launch(testcase, argv, env or self.env, cwd)
        shown = wait_for(lambda: self.windows(MAIN) or program.poll() is not None, 20, 'the main window')
        if program.poll() is not None:
            with open(log, encoding='utf-8', errors='replace') as output:
                raise AssertionError(f'the program ended with {program.returncode}: {output.read()}')
        window = shown[0]
        wait_for(lambda: self.screenshot().pixel(MAIN_PLACE[0] + 24, MAIN_PLACE[1] + 1)[0] > 100, 10,
                 'the window painted')
        return program, window

    def escape_and_farewell(self, window, program):
        """Esc on the window, Return on the farewell; returns the program's exit code."""
        self.focus(window)
        self.key('Escape')
        box = self.wait_window(FAREWELL)
        self.focus(box)
        self.key('Return')
        return program.wait(10)

    def frame_extents(self, window):
        """The window manager's frame around a window: (left, right, top, bottom)."""
        out = self.run('xprop', '-id', str(window), '_NET_FRAME_EXTENTS')
        return tuple(int(v) for v in out.split('=')[1].split(',')) if '=' in out else None

    def task_bar_windows(self):
        """The windows a task bar shows: the window manager's client list."""
        out = self.run('xprop', '-root', '_NET_CLIENT_LIST')
        return [int(w, 16) for w in out.split('#')[1].split(',')] if '#' in out else []

    def active_window(self):
        return int(self.run('xdotool', 'getactivewindow').strip())

    def geometry(self, window):
        """(left, top, width, height) of a window."""
        out = self.run('xdotool', 'getwindowgeometry', '--shell', str(window))
        values = dict(line.split('=') for line in out.split())
        return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])

    def click(self, x, y, button=1, repeat=1):
        self.run('xdotool', 'mousemove', '--sync', str(x), str(y), 'click', '--repeat', str(repeat),
                 '--delay', '80', str(button))

    def focus(self, window):
        self.run('xdotool', 'windowfocus', '--sync', str(window))

    def key(self, *keys):
        self.run('xdotool', 'key', '--delay', '60', *keys)

    def type_text(self, text):
        self.run('xdotool', 'type', '--delay', '20', text)

    def screenshot(self, path=None):
        ppm = subprocess.run(['import', '-window', 'root', '-depth', '8', 'ppm:-'], env=self.env, check=True,
                             capture_output=True).stdout
        if path:
            subprocess.run(['convert', 'ppm:-', path], input=ppm, check=True)
        return Screenshot(ppm)
