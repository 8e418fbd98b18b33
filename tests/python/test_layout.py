"""The package's ctypes declarations match the header the library was built with."""

from __future__ import annotations

import ctypes
import subprocess

from conftest import BUILD

from wordmarc import _native


def test_structs_and_constants_match_the_header() -> None:
    probe = subprocess.run([str(BUILD / "bin" / "python_layout_probe")], capture_output=True, text=True, check=True)
    checked = 0
    for line in probe.stdout.splitlines():
        if line.startswith("= "):
            _, name, value = line.split()
            assert getattr(_native, name) == int(value), name
        else:
            what, number = line.split()
            struct_name, _, field = what.partition(".")
            declared = _native.STRUCTS[struct_name]
            if field:
                assert getattr(declared, field).offset == int(number), what
            else:
                assert ctypes.sizeof(declared) == int(number), what
        checked += 1
    assert checked > 100
