#!/usr/bin/python3
"""The Windows program stands alone: it imports only DLLs that every Windows has (no MinGW
runtime, C++ library, thread library or codec DLL beside it) and carries no symbols.

Usage: imports_test.py PROGRAM.exe
"""

import re
import subprocess
import sys

SYSTEM_DLLS = {
    'kernel32.dll', 'user32.dll', 'gdi32.dll', 'shell32.dll', 'comctl32.dll', 'comdlg32.dll', 'ole32.dll',
    'oleaut32.dll', 'oleacc.dll', 'advapi32.dll', 'winmm.dll', 'msvcrt.dll', 'shlwapi.dll', 'uxtheme.dll',
    'msimg32.dll', 'powrprof.dll', 'dwmapi.dll', 'version.dll', 'imm32.dll',
}


def main(program):
    dump = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', program], check=True, capture_output=True,
                          text=True).stdout
    imported = {name.lower() for name in re.findall(r'DLL Name: (\S+)', dump)}
    foreign = sorted(imported - SYSTEM_DLLS)
    symbols = subprocess.run(['x86_64-w64-mingw32-nm', program], capture_output=True, text=True)
    print('imports:', ', '.join(sorted(imported)))
    if not imported:
        print('no import table found')
        return 1
    if foreign:
        print('imports DLLs that are not part of Windows:', ', '.join(foreign))
        return 1
    if symbols.stdout.strip():
        print('the program is not stripped')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
