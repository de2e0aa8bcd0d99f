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

from desktop import MAIN_PLACE, VirtualDesktop

BUILD = sys.argv.pop(1)
INSTALLED = '/usr/bin/autoshutdown'
APT = ['apt-get', '-o', 'DPkg::Lock::Timeout=600', '-y', '-qq']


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
        program, window = desktop.start_program([INSTALLED], self)
        self.assertEqual(desktop.geometry(window), (*MAIN_PLACE, 400, 254))
        self.assertEqual(desktop.escape_and_farewell(window, program), 0)


if __name__ == '__main__':
    unittest.main()
