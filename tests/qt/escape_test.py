#!/usr/bin/python3
"""Nothing escapes from the real Linux program.

The program runs as an unprivileged user (a test run as root drops to `nobody`) in a home
and working folder it cannot write, every XDG folder inside that home, under `strace -f`:
whatever the user does, the trace shows no call that writes to disk. The hyperlink reaches a
fake `xdg-open` as one argument, exactly, with no shell on the way. The four immediate buttons
and an armed match ask logind and the session manager only for the non-interactive requests
that never force, as a bus monitor sees them.

Usage: escape_test.py PROGRAM RINGTONE.mp3 [unittest arguments]
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import dbus
import dbusmock

from desktop import (ALARM, CLOSE, FAREWELL, HIDE, LEFT, MAIN, NOTICE, START, TOP, TRAY_ICON, VirtualDesktop,
                     wait_for)

PROGRAM = os.path.abspath(sys.argv.pop(1))
RINGTONE = os.path.abspath(sys.argv.pop(1))

AS_ROOT = os.geteuid() == 0
USER = 65534 if AS_ROOT else os.getuid()
DROP = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] if AS_ROOT else []

ADDRESS = 'https://shop.tesvaro.example/goods/timer.html'


def at(x, y):
    return LEFT + x, TOP + y


# Template places, relative to the window: group box origin + control place + half its size.
LINK = at(192 + 72, 8)                       # 超级链接框1
DESCRIBE = at(4 + 333 + 26, 21 + 16 + 16)    # 按钮7 "说明"
HIBERNATE = at(244 + 52 + 8, 77 + 32 + 8)    # 单选框5 "冬眠"
IMMEDIATE = {name: at(244 + x + w // 2, 152 + y + 12) for name, x, y, w in  # 分组框7 "操作："
             (('关机', 44, 8, 36), ('重启', 100, 8, 42), ('注销', 44, 32, 36), ('休眠', 100, 32, 42))}
# 编辑框4, 5, 6 (hour, minute, second) in 分组框1: left edge and maximum; the spin button lies
# right of the 48-pixel box.
TIME_FIELDS = ((8, 23), (96, 59), (184, 59))
CLOCK_BOX = [at(4 + 65 + x, 77 + 41 + y) for x in range(10, 150, 3) for y in range(6, 18, 2)]
DESCRIPTION_SIZE = (376, 221)
DESCRIPTION_EDGE = ((1024 - 376) // 2 + 20, (768 - 221) // 2 + 1)  # its title label's grey edge, centred

# --- the trace

# File-system calls that can create, write, rename, remove, or change a file or its metadata.
WRITING_CALLS = {
    'open', 'openat', 'openat2', 'creat', 'mkdir', 'mkdirat', 'mknod', 'mknodat', 'rename', 'renameat',
    'renameat2', 'unlink', 'unlinkat', 'rmdir', 'link', 'linkat', 'symlink', 'symlinkat', 'chmod', 'fchmod',
    'fchmodat', 'chown', 'fchown', 'lchown', 'fchownat', 'truncate', 'ftruncate', 'fallocate', 'utime',
    'utimes', 'utimensat', 'futimesat', 'setxattr', 'lsetxattr', 'fsetxattr', 'removexattr', 'lremovexattr',
    'fremovexattr', 'bind'}
NEW_PROCESS_CALLS = {'clone', 'clone3', 'fork', 'vfork'}
TRACED = WRITING_CALLS | NEW_PROCESS_CALLS | {'execve'}
OPEN_FOR_WRITING = re.compile(r'\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b')
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r'(?:\d+|AT_FDCWD)<([^>]*)>')
SHELLS = {'sh', 'bash', 'dash', 'zsh', 'ksh', 'mksh', 'csh', 'tcsh', 'fish', 'busybox'}


def unescape(text):
    """A string as strace prints it, back to the text of its bytes."""
    def byte(match):
        code = match[1]
        if code[:1].isdigit():
            return bytes([int(code, 8)])
        if code[:1] == b'x':
            return bytes([int(code[1:], 16)])
        return {b'n': b'\n', b't': b'\t', b'r': b'\r', b'v': b'\v', b'f': b'\f'}.get(code, code)
    return re.sub(rb'\\([0-7]{1,3}|x[0-9a-fA-F]{2}|.)', byte, text.encode()).decode('utf-8', 'surrogateescape')


class Trace:
    """An `strace -f -y` log as (pid, call name, call text), calls that another thread split
    joined again. A process that runs a program other than `own_programs` (the browser that
    the hyperlink starts) is foreign from its exec on, with its children: not the program."""

    def __init__(self, path, own_programs):
        self.calls = []
        self.executed = []  # (path, argv as strace shows it) of each successful exec
        foreign = set()
        pending = {}
        with open(path, encoding='utf-8', errors='surrogateescape') as log:
            for line in log:
                pid, _, rest = line.rstrip('\n').partition(' ')
                if not pid.isdigit():
                    continue
                pid, rest = int(pid), rest.lstrip()
                if rest.endswith('<unfinished ...>'):
                    pending[pid] = rest[:-len('<unfinished ...>')]
                    continue
                resumed = re.match(r'<\.\.\. (\w+) resumed>(.*)', rest)
                if resumed:
                    rest = pending.pop(pid, resumed[1] + '(') + resumed[2]
                name = rest.split('(', 1)[0]
                if name not in TRACED or pid in foreign and name not in NEW_PROCESS_CALLS:
                    continue
                if name == 'execve' and re.search(r'= 0$', rest):
                    program = unescape(QUOTED.search(rest)[1])
                    self.executed.append((program, rest.split('], ', 1)[0].split(', [', 1)[1]))
                    if os.path.basename(program) not in own_programs:
                        foreign.add(pid)
                        continue
                child = re.search(r'= (\d+)$', rest)
                if name in NEW_PROCESS_CALLS and pid in foreign and child:
                    foreign.add(int(child[1]))
                elif pid not in foreign:
                    self.calls.append((pid, name, rest))

    def disk_writes(self, runtime):
        """The calls that write to disk, or would where the folder is writable: a refused call
        counts. Not disk: the kernel's file systems (devices, shared memory, processes, sysfs),
        memory files, and the session's runtime folder (`runtime`), a memory file system that
        ends with the session, where the sound and bus servers keep their sockets."""
        not_disk = ('/dev/', '/proc/', '/sys/', '/memfd:', runtime.rstrip('/') + '/')
        return [text for _, name, text in self.calls if name in WRITING_CALLS
                and any(not path.startswith(not_disk) for path in written_paths(name, text))]


def written_paths(name, text):
    """The paths that a writing call writes, absolute through its folder descriptor."""
    arguments = text.split('(', 1)[1]
    if name in {'open', 'openat', 'openat2'} and not OPEN_FOR_WRITING.search(arguments):
        return []
    if name in {'mkdir', 'mkdirat'} and text.rsplit('=', 1)[-1].split()[:2] == ['-1', 'EEXIST']:
        return []  # the folder is there already: nothing made
    if name == 'bind':
        path = re.search(r'sun_path=("(?:[^"\\]|\\.)*")', arguments)
        return [unescape(path[1][1:-1])] if path else []  # an abstract socket has no path
    folder = FD_PATH.match(arguments)
    paths = [unescape(p) for p in QUOTED.findall(arguments)]
    if not paths:  # a call on a descriptor: the path strace gives for it
        return [unescape(folder[1])] if folder and folder[1].startswith('/') else []
    return [os.path.join(folder[1] if folder else '/', p) for p in paths]


# --- the user, the home and the buses

def make_home(root, env):
    """A home owned by the user with every XDG folder inside, none of them writable, and the
    runtime folder of a session (the user's own, mode 0700) holding the sound server's socket
    where libpulse looks for it. The user's own fontconfig caches are made first, for every
    font folder: the machine's may go stale at any moment (a run as root under faketime
    rewrites them with shifted times), and then any fontconfig client would make them again."""
    home = os.path.join(root, 'home')
    folders = {'HOME': home, 'XDG_CONFIG_HOME': os.path.join(home, '.config'),
               'XDG_CACHE_HOME': os.path.join(home, '.cache'), 'XDG_DATA_HOME': os.path.join(home, '.local/share'),
               'XDG_STATE_HOME': os.path.join(home, '.local/state'), 'XDG_RUNTIME_DIR': os.path.join(root, 'runtime')}
    for folder in folders.values():
        os.makedirs(folder)
    os.mkdir(os.path.join(folders['XDG_RUNTIME_DIR'], 'pulse'))
    for path, _, _ in os.walk(root):
        os.chown(path, USER, USER)
    os.chmod(root, 0o755)
    os.chmod(folders['XDG_RUNTIME_DIR'], 0o700)
    subprocess.run(DROP + ['fc-cache', '--force'], env=dict(env, **folders), check=True, cwd=home)
    for path, _, files in os.walk(home):
        os.chmod(path, 0o555)
        for name in files:
            os.chmod(os.path.join(path, name), 0o444)
    return folders


OPEN_BUS = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
'''


class OpenBuses:
    """A private system and session bus that every user of the machine may connect to, as
    the machine's own buses are (dbusmock's admit only the user who started them)."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix='autoshutdown-buses-')
        os.chmod(self.folder, 0o755)
        self.pids = []
        for kind in ('system', 'session'):
            config = os.path.join(self.folder, kind + '.conf')
            with open(config, 'w') as out:
                out.write(OPEN_BUS.format(kind=kind, folder=self.folder))
            pid, address = dbusmock.DBusTestCase.start_dbus(conf=config)
            self.pids.append(pid)
            setattr(self, kind, address)

    def close(self):
        for pid in self.pids:
            dbusmock.DBusTestCase.stop_dbus(pid)
        shutil.rmtree(self.folder, ignore_errors=True)


class BusMonitor:
    """Every method call on a bus, as dbus-monitor shows it: (destination, member, arguments)."""

    def __init__(self, address, path):
        self.path = path
        with open(path, 'w') as out:
            self.process = subprocess.Popen(['dbus-monitor', '--address', address, "type='method_call'"],
                                            stdout=out, stderr=subprocess.DEVNULL)
        # Listening once it sees a call.
        bus = dbus.bus.BusConnection(address)
        wait_for(lambda: bus.list_names() and any(m == 'ListNames' for _, m, _ in self.calls()), 10,
                 'the bus monitor')
        bus.close()

    def calls(self):
        found = []
        with open(self.path, encoding='utf-8', errors='replace') as log:
            for line in log:
                if line.startswith('method call '):
                    fields = dict(re.findall(r'(\w+)=([^\s;]+)', line))
                    found.append((fields.get('destination', ''), fields.get('member', ''), []))
                elif line.startswith(' ') and found:
                    found[-1][2].append(line.strip())
        return found

    def close(self):
        self.process.terminate()
        self.process.wait()


FAKE_XDG_OPEN = '''#!/usr/bin/python3
import json, sys
with open({record!r}, 'w') as out:
    json.dump(sys.argv[1:], out)
'''


class EscapeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.buses = OpenBuses()
        os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = cls.buses.system
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = cls.buses.session
        cls.logind_process, _ = dbusmock.DBusTestCase.spawn_server_template('logind', {}, stdout=subprocess.DEVNULL)
        cls.desktop = VirtualDesktop(with_tray=True, with_sound=True, shared=True)
        cls.root = tempfile.mkdtemp(prefix='autoshutdown-escape-')
        cls.folders = make_home(cls.root, cls.desktop.env)
        os.symlink(cls.desktop.sound_socket, os.path.join(cls.folders['XDG_RUNTIME_DIR'], 'pulse', 'native'))
        # Where the user can read it: the build tree may lie in a folder only its owner enters.
        cls.ringtone = shutil.copy(RINGTONE, os.path.join(cls.root, 'ringtone.mp3'))
        os.chmod(cls.ringtone, 0o644)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        cls.logind_process.terminate()
        cls.logind_process.wait()
        cls.buses.close()
        for path, _, _ in os.walk(cls.root):
            os.chmod(path, 0o700)  # a user who is not root removes nothing from a read-only folder
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        # The test's own files: the trace, the monitors' logs, the fake browser and its record.
        self.scratch = tempfile.mkdtemp(prefix='autoshutdown-escape-run-')
        os.chmod(self.scratch, 0o755)
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.trace_path = os.path.join(self.scratch, 'trace')

    def environment(self, session_bus=True, path=None):
        """A session's environment: the display, the buses, the home and its folders; the sound
        server found where a session has it."""
        env = {k: v for k, v in self.desktop.env.items() if not k.startswith(('PULSE_', 'XDG_', 'DBUS_'))}
        env.update(self.folders, TZ='UTC', DBUS_SYSTEM_BUS_ADDRESS=self.buses.system)
        if session_bus:
            env['DBUS_SESSION_BUS_ADDRESS'] = self.buses.session
        if path:
            env['PATH'] = path + os.pathsep + env['PATH']
        return env

    def start(self, env, trace=True):
        """Starts the program as the user in the read-only home (traced unless told) and waits
        for its window, painted."""
        argv = DROP + [PROGRAM]
        if trace:
            argv = ['strace', '-f', '-qq', '-y', '-s', '4096', '--seccomp-bpf', '-o', self.trace_path,
                    '-e', 'signal=none', '-e', 'trace=' + ','.join(sorted(TRACED))] + argv
        self.program, window = self.desktop.start_program(argv, self, env=env, cwd=self.folders['HOME'])
        return window

    def trace(self):
        return Trace(self.trace_path, {'setpriv', os.path.basename(PROGRAM)})

    def answer(self, title, *keys):
        box = self.desktop.wait_window(title)
        self.desktop.focus(box)
        self.desktop.key(*keys)

    def exit_by_question_and_farewell(self):
        self.desktop.click(*CLOSE)
        self.answer(NOTICE, 'Return')
        self.answer(FAREWELL, 'Return')
        self.assertEqual(self.program.wait(20), 0)

    def arm(self, radio, seconds_ahead):
        """Sets the target `seconds_ahead` of the real clock with the spin buttons, picks the
        action `radio` and arms it. Returns the target."""
        target = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=seconds_ahead)).replace(
            microsecond=0)
        for (left, maximum), value in zip(TIME_FIELDS, (target.hour, target.minute, target.second)):
            up = value <= (maximum + 1) // 2  # the down arrow goes from 0 round to the maximum
            if value:
                self.desktop.click(*at(4 + left + 48 + 9, 21 + 16 + (8 if up else 24)),
                                   repeat=value if up else maximum + 1 - value)
        self.desktop.click(*radio)
        self.desktop.click(*START)
        self.answer(NOTICE, 'Return')
        self.assertLess(datetime.datetime.now(datetime.timezone.utc), target, 'armed before the target')
        return target

    def clock_pixels(self):
        shot = self.desktop.screenshot()
        return [shot.pixel(*p) for p in CLOCK_BOX]

    def sound_streams(self):
        return self.desktop.run('pactl', 'list', 'short', 'sink-inputs').strip()

    def assert_no_disk_writes(self):
        writes = self.trace().disk_writes(self.folders['XDG_RUNTIME_DIR'])
        self.assertEqual(writes, [], 'written to disk:\n' + '\n'.join(writes))

    def test_writes_nothing_to_disk(self):
        self.start(self.environment())
        # The ringtone from the file dialog, and the alarm armed with it.
        self.desktop.choose_ringtone(self.ringtone)
        self.arm(ALARM, 30)
        # Meanwhile: the clock runs, the window hides to the tray and comes back, the
        # description window opens and closes.
        before = self.clock_pixels()
        wait_for(lambda: self.clock_pixels() != before, 5, 'the clock running')
        self.desktop.click(*HIDE)
        self.desktop.wait_no_window(MAIN)
        self.desktop.click(*TRAY_ICON, repeat=2)
        self.desktop.wait_window(MAIN)
        self.desktop.click(*DESCRIBE)
        wait_for(lambda: all(abs(c - 130) <= 3 for c in self.desktop.screenshot().pixel(*DESCRIPTION_EDGE)), 10,
                 'the description window painted')
        self.desktop.key('Escape')
        wait_for(lambda: not self.desktop.windows_sized(*DESCRIPTION_SIZE), 5, 'the description window gone')
        wait_for(self.sound_streams, 40, 'the alarm on the sound server')
        self.exit_by_question_and_farewell()
        self.assert_no_disk_writes()

    def test_hyperlink_opens_its_address_as_one_argument_without_a_shell(self):
        tools = os.path.join(self.scratch, 'bin')
        os.mkdir(tools)
        browser_home = os.path.join(self.scratch, 'browser')
        os.mkdir(browser_home)
        os.chown(browser_home, USER, USER)
        record = os.path.join(browser_home, 'argv.json')
        fake = os.path.join(tools, 'xdg-open')
        with open(fake, 'w') as out:
            out.write(FAKE_XDG_OPEN.format(record=record))
        os.chmod(fake, 0o755)
        window = self.start(self.environment(path=tools))
        self.desktop.click(*LINK)
        wait_for(lambda: os.path.exists(record) and os.path.getsize(record), 10, 'xdg-open started')
        with open(record) as opened:
            self.assertEqual(json.load(opened), [ADDRESS])
        self.assertEqual(self.desktop.escape_and_farewell(window, self.program), 0)
        trace = self.trace()
        # The program runs nothing but the browser's opener, directly, with the address alone.
        programs = [path for path, _ in trace.executed]
        self.assertEqual(programs, ([shutil.which('setpriv')] if AS_ROOT else []) + [PROGRAM, fake])
        self.assertFalse([p for p in programs if os.path.basename(p) in SHELLS])
        self.assertEqual([unescape(a) for a in QUOTED.findall(trace.executed[-1][1])][1:], [ADDRESS])
        self.assert_no_disk_writes()

    def test_without_a_session_bus_starts_none(self):
        """No session bus: libdbus would start one for Qt (dbus-launch), a daemon that outlives
        the program and writes its address into the home folder."""
        window = self.start(self.environment(session_bus=False))
        self.assertEqual(self.desktop.escape_and_farewell(window, self.program), 0)
        self.assertEqual([path for path, _ in self.trace().executed],
                         ([shutil.which('setpriv')] if AS_ROOT else []) + [PROGRAM])
        self.assert_no_disk_writes()

    def test_power_requests_are_never_forced(self):
        """The four immediate buttons and an armed hibernation, as the user: logind is asked
        only whether it may power off and for the plain requests, non-interactive; the session
        manager for a log-off without its dialog, which applications may still refuse."""
        manager = dbusmock.DBusTestCase.spawn_server(
            'org.gnome.SessionManager', '/org/gnome/SessionManager', 'org.gnome.SessionManager',
            stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: (manager.terminate(), manager.wait()))
        session = dbus.bus.BusConnection(self.buses.session)
        session.get_object('org.gnome.SessionManager', '/org/gnome/SessionManager').AddMethod(
            '', 'Logout', 'u', '', '', dbus_interface=dbusmock.MOCK_IFACE)
        session.close()
        monitors = [BusMonitor(address, os.path.join(self.scratch, name))
                    for name, address in (('system', self.buses.system), ('session', self.buses.session))]
        for monitor in monitors:
            self.addCleanup(monitor.close)
        self.start(self.environment(), trace=False)
        target = self.arm(HIBERNATE, 20)
        for button in ('关机', '重启', '注销', '休眠'):
            self.desktop.click(*IMMEDIATE[button])
        wait_for(lambda: any(m == 'Hibernate' for _, m, _ in monitors[0].calls()), 40, 'the match at the target')
        self.assertGreaterEqual(datetime.datetime.now(datetime.timezone.utc), target)
        self.exit_by_question_and_farewell()
        calls = monitors[0].calls() + monitors[1].calls()
        forced = [(m, args) for _, m, args in calls if re.match('(Terminate|Kill)', m)]
        self.assertEqual(forced, [], 'sessions, users or seats ended by force')
        logind = {(m, tuple(args)) for destination, m, args in calls if destination == 'org.freedesktop.login1'}
        self.assertEqual(logind, {('CanPowerOff', ()), ('PowerOff', ('boolean false',)), ('Reboot', ('boolean false',)),
                                  ('Suspend', ('boolean false',)), ('Hibernate', ('boolean false',))})
        log_off = [(m, args) for destination, m, args in calls if destination == 'org.gnome.SessionManager']
        self.assertEqual(log_off, [('Logout', ['uint32 1'])], 'one log-off, without the dialog (2 would force)')


if __name__ == '__main__':
    unittest.main()
