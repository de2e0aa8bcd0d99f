#!/usr/bin/python3
"""The Debian package: made by CPack from a build, checked the way Debian checks packages,
installed with apt-get and started from its installed place on a private X desktop.

Usage: package_test.py BUILD_DIR [unittest arguments]
Installing needs root; the package is purged again afterwards unless it was installed before.
"""

import glob
import os
import subprocess
import sys
import tempfile
import unittest

from desktop import SCREEN, VirtualDesktop, wait_for

BUILD = sys.argv.pop(1)
INSTALLED = '/usr/bin/autoshutdown'
APT = ['apt-get', '-o', 'DPkg::Lock::Timeout=600', '-y', '-qq']
MAIN, FAREWELL = '自动关机', '感谢：'
LEFT, TOP = (SCREEN[0] - 400) // 2, (SCREEN[1] - 254) // 2


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout


def installed():
    result = subprocess.run(['dpkg-query', '-W', '-f=${Status}', 'autoshutdown'], capture_output=True, text=True)
    return 'install ok installed' in result.stdout


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix='autoshutdown-deb-')
        subprocess.run(['cpack', '-G', 'DEB', '-B', cls.out], cwd=BUILD, check=True, stdout=subprocess.DEVNULL)
        cls.deb = glob.glob(os.path.join(cls.out, 'autoshutdown_*.deb'))[0]
        cls.tree = os.path.join(cls.out, 'tree')
        run('dpkg-deb', '-x', cls.deb, cls.tree)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(['rm', '-rf', cls.out], check=True)

    def test_contents_and_debians_checks(self):
        files = run('dpkg-deb', '-c', self.deb)
        for path in ('./usr/bin/autoshutdown', './usr/share/applications/autoshutdown.desktop',
                     './usr/share/icons/hicolor/32x32/apps/autoshutdown.png',
                     './usr/share/metainfo/example.tesvaro.autoshutdown.metainfo.xml',
                     './usr/share/doc/autoshutdown/copyright', './usr/share/man/man1/autoshutdown.1.gz'):
            self.assertIn(path, files)
        # The libraries come from dpkg-shlibdeps: Qt, PulseAudio, mpg123 and libjpeg, versioned.
        depends = run('dpkg-deb', '-f', self.deb, 'Depends')
        for library in ('libqt6widgets6 (>=', 'libqt6dbus6 (>=', 'libpulse0 (>=', 'libmpg123-0 (>=',
                        'libjpeg62-turbo (>='):
            self.assertIn(library, depends)
        run('desktop-file-validate', os.path.join(self.tree, 'usr/share/applications/autoshutdown.desktop'))
        run('appstreamcli', 'validate', '--no-net',
            os.path.join(self.tree, 'usr/share/metainfo/example.tesvaro.autoshutdown.metainfo.xml'))
        lint = subprocess.run(['lintian', '--allow-root', '--fail-on', 'error', self.deb], capture_output=True,
                              text=True)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

    @unittest.skipUnless(os.geteuid() == 0, 'installing needs root')
    def test_apt_installs_it_and_the_installed_program_runs(self):
        if not installed():
            self.addCleanup(lambda: run(*APT, 'purge', 'autoshutdown', env=dict(os.environ,
                                                                              DEBIAN_FRONTEND='noninteractive')))
        run(*APT, 'install', '--no-install-recommends', self.deb,
            env=dict(os.environ, DEBIAN_FRONTEND='noninteractive'), stdin=subprocess.DEVNULL)
        self.assertTrue(installed())
        desktop = VirtualDesktop(with_tray=True)
        self.addCleanup(desktop.close)
        program = subprocess.Popen([INSTALLED], env=desktop.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
        window = desktop.wait_window(MAIN)
        self.assertEqual(desktop.geometry(window), (LEFT, TOP, 400, 254))
        wait_for(lambda: desktop.screenshot().pixel(LEFT + 24, TOP + 1)[0] > 100, 10, 'the window painted')
        desktop.focus(window)
        desktop.key('Escape')
        box = desktop.wait_window(FAREWELL)
        desktop.focus(box)
        desktop.key('Return')
        self.assertEqual(program.wait(10), 0)


if __name__ == '__main__':
    unittest.main()
