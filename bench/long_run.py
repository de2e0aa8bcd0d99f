"""Days without growing, the part that is the same for every platform: the program runs under
libfaketime from START_TIME at `speed` times the real pace with the chimes on and an alarm armed
`alarm_every` hours ahead again after each one rings. The window is shown for the first half of
the run and hidden in the tray for the second. After each sound the user presses "关闭" (showing
the window for it from the tray when hidden) and arms the target again, so that every chime and
alarm starts a sound of its own; every arming reads the target text back from the program and
stops the run when it is not the one meant. Each virtual hour the program's figures are taken;
at the end one table gives the chimes and the alarms heard in their half minute and each figure
after the first virtual hour beside its value at the end.

The platform's side is a `user` object:
  began                   time.monotonic() at which the program's fake clock read START_TIME
  prepare()               loads the ringtone, ticks "整点报时", chooses "闹钟", sets minute 15
  set_alarm_hour(hour)    sets the hour of the target, reading it back
  arm()                   presses "启动", confirms, and returns the target text read back
  silence()               presses "关闭" (silences and disarms)
  hide(), show()          hides the window to the tray, shows it from the tray
  sounds_started()        how many sounds have begun so far
  figures()               [(name, value)] of the program now
  running()               whether the program still runs
"""

import datetime
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'qt'))
from desktop import wait_for  # noqa: E402

START_TIME = datetime.datetime(2026, 1, 5, 0, 35, 0)  # virtual, UTC
FIRST_ALARM_HOUR = 1  # 01:15:00 first
LATE_SECONDS = 10  # real seconds a missed sound is still waited for, to say how late it came


def add_arguments(parser):
    """--hours, --speed and --alarm-every, with the defaults of two days at 60 x, every 3 hours."""
    parser.add_argument('--hours', type=float, default=48)
    parser.add_argument('--speed', type=int, default=60)
    parser.add_argument('--alarm-every', type=int, default=3, help='hours between alarms')


def faketime_value(speed):
    return START_TIME.strftime('@%Y-%m-%d %H:%M:%S') + f' x{speed}'


class LongRun:
    def __init__(self, user, hours, speed, alarm_every):
        self.user, self.hours, self.speed, self.alarm_every = user, hours, speed, alarm_every
        self.heard, self.missed, self.samples, self.armings = [], [], [], []
        self.late = {}  # a missed moment whose sound still began, and how many real seconds late

    def virtual_now(self):
        return START_TIME + datetime.timedelta(seconds=(time.monotonic() - self.user.began) * self.speed)

    def arm(self, alarm_hour):
        armed, meant = self.user.arm(), f'{alarm_hour % 24:02d}时15分00秒'
        if armed != meant:
            raise AssertionError(f'the harness armed {armed!r} at virtual {self.virtual_now():%d %H:%M:%S}, '
                                 f'meant {meant!r}')
        self.armings.append(armed)

    def run(self):
        user = self.user
        user.prepare()
        alarm_hour = FIRST_ALARM_HOUR
        user.set_alarm_hour(alarm_hour)
        self.arm(alarm_hour)

        end = START_TIME + datetime.timedelta(hours=self.hours)
        seen = user.sounds_started()
        hidden = False
        next_hour = START_TIME.replace(minute=0) + datetime.timedelta(hours=1)
        moment = START_TIME.replace(minute=0)
        # Every quarter hour from the first sound on: the chimes on each full and half hour, the
        # alarm at a quarter past its hour.
        while moment + datetime.timedelta(minutes=15) < end:
            moment += datetime.timedelta(minutes=15)
            alarm = moment.minute == 15 and moment.hour == alarm_hour % 24
            if moment < START_TIME or moment.minute in (15, 45) and not alarm:
                continue
            if not hidden and moment - START_TIME >= datetime.timedelta(hours=self.hours / 2):
                user.hide()
                hidden = True
            # Wait for the sound in its minute, real time for 30 virtual seconds after it.
            deadline = user.began + ((moment - START_TIME).total_seconds() + 30) / self.speed
            try:
                wait_for(lambda: user.sounds_started() > seen, max(deadline - time.monotonic(), 0.1), str(moment))
                self.heard.append(moment)
            except AssertionError:
                self.missed.append(moment)
                # A sound that begins later tells a slow start from a target that never matched.
                try:
                    wait_for(lambda: user.sounds_started() > seen, LATE_SECONDS, str(moment))
                    self.late[moment] = time.monotonic() - deadline
                except AssertionError:
                    pass
            if hidden:
                user.show()
            user.silence()
            seen = user.sounds_started()
            if alarm:
                alarm_hour += self.alarm_every
                user.set_alarm_hour(alarm_hour % 24)
            self.arm(alarm_hour)
            if hidden:
                user.hide()
            while self.virtual_now() >= next_hour:
                time.sleep(0.3)  # anything the sound held is let go meanwhile
                self.samples.append((next_hour, user.figures()))
                print(f'{next_hour:%d %H:%M} ' + ', '.join(f'{name} {value:g}' for name, value in self.samples[-1][1]),
                      flush=True)
                next_hour += datetime.timedelta(hours=1)
        assert user.running(), 'the program ended'

    def _describe(self, moment):
        late = self.late.get(moment)
        if late is None:
            return f'{moment:%d %H:%M} not begun {LATE_SECONDS} s later'
        return f'{moment:%d %H:%M} began {late:.1f} s late'

    def report(self):
        print()
        print(f'{self.hours:g} virtual hours at {self.speed} x, shown then hidden')
        for kind, quarter in (('chimes', (0, 30)), ('alarms', (15,))):
            expected = [m for m in self.heard + self.missed if m.minute in quarter]
            lost = [m for m in self.missed if m.minute in quarter]
            print(f'{kind} heard in their half minute: {len(expected) - len(lost)} of {len(expected)}'
                  + (f' (missed: {", ".join(self._describe(m) for m in lost)})' if lost else ''))
        print(f'targets read back after arming: {len(self.armings)}, each the one meant')
        if not self.samples:
            print('no virtual hour ended: no figures')
            return
        (_, first), (_, last) = self.samples[0], self.samples[-1]
        for at, (name, _) in enumerate(first):
            values = [figures[at][1] for _, figures in self.samples]
            print(f'{name}: {first[at][1]:g} after the first virtual hour, {last[at][1]:g} at the end, '
                  f'{max(values):g} at most')
