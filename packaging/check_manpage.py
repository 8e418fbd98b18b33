#!/usr/bin/python3
"""Checks the generated wordmarc(1): it renders without a warning from groff,
it has a section for every command the program lists, every line of every
--help text reads in the rendered page as the program prints it (nothing
eaten by roff), and the sections of docs/wordmarc.1.extra are there.

usage: check_manpage.py MANPAGE PROGRAM
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_manpage import commands_of, help_text  # noqa: E402

SECTIONS = ["COMMANDS", "CHARACTER SETS", "OUTPUT FILES", "DAMAGED AND FOREIGN FILES",
            "EXIT STATUS", "DIAGNOSTICS", "SIGNALS", "ENVIRONMENT", "SEE ALSO"]


def words(text):
    return " ".join(text.split())


def main():
    manpage, program = sys.argv[1:3]
    rendered = subprocess.run(
        ["groff", "-man", "-ww", "-Tutf8", "-P-cbou", "-rLL=200n"],
        stdin=open(manpage, encoding="utf-8"), capture_output=True, text=True)
    failures = []
    if rendered.returncode != 0 or rendered.stderr.strip():
        failures.append("groff: " + rendered.stderr.strip())
    page = rendered.stdout.replace("\u2010", "-").replace("\u2212", "-")
    flat = words(page)
    source = open(manpage, encoding="utf-8").read()
    main_help = help_text(program)
    commands = commands_of(main_help)
    if len(commands) < 8:
        failures.append(f"only {len(commands)} commands found in --help: {commands}")
    texts = [main_help] + [help_text(program, name) for name in commands]
    texts.append(help_text(program, "text", option="--help-charsets"))
    for name in commands:
        if not re.search(rf"^\.SS {name}$", source, re.M):
            failures.append(f"no section for the command {name}")
    for text in texts:
        for line in text.splitlines():
            if line.strip() and words(line) not in flat:
                failures.append(f"not in the rendered page: {line!r}")
    for section in SECTIONS:
        if not re.search(rf"^{section}$", page, re.M):
            failures.append(f"no section {section}")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(commands)} commands, {sum(len(t.splitlines()) for t in texts)} help lines, "
          f"{len(failures)} problems")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
