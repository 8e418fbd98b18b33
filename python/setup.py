"""Build hook: the package carries the host library, the module and the two
host-engine stand-ins, copied from the CMake build tree when it is built,
and the maker of paragraphs and runs in C (wordmarc/_batches.c), built when
Python's headers are at hand: without them the package makes the same runs
in Python, only slower."""

import os
import shutil
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
# The module finds the stand-ins beside itself ($ORIGIN), and the package's
# loader hands the host library the module's path: all four share one folder.
LIBRARIES = ("libwordmarc-host.so", "libwordmarc.so", "libhost_memory.so", "libhost_options.so")


def build_bin() -> Path:
    """The folder the CMake build put the libraries in."""
    chosen = os.environ.get("WORDMARC_BUILD_BIN")
    return Path(chosen) if chosen else HERE.parent / "build" / "bin"


class BuildWithLibraries(build_py):
    def run(self) -> None:
        super().run()
        source = build_bin()
        missing = [name for name in LIBRARIES if not (source / name).is_file()]
        if missing:
            raise SystemExit(
                f"wordmarc: {', '.join(missing)} not found in {source}; build the project first "
                "(cmake --preset default && cmake --build --preset default) or set "
                "WORDMARC_BUILD_BIN to the folder holding them"
            )
        target = Path(self.build_lib) / "wordmarc" / "lib"
        target.mkdir(parents=True, exist_ok=True)
        for name in LIBRARIES:
            shutil.copy2(source / name, target / name)


class BinaryDistribution(Distribution):
    """The wheel holds native libraries: tag it for this platform."""

    def has_ext_modules(self) -> bool:
        return True


BATCHES = Extension("wordmarc._batches", ["wordmarc/_batches.c"], optional=True, extra_compile_args=["-O2"])

setup(cmdclass={"build_py": BuildWithLibraries}, distclass=BinaryDistribution, ext_modules=[BATCHES])
