#!/usr/bin/python3
"""Writes wordmarc(1) from the program's own --help texts, so that the manual
page and --help cannot disagree, and appends the sections that belong to no
single command (output files, damaged files, exit status, ...) from a roff
fragment, docs/wordmarc.1.extra.

usage: make_manpage.py PROGRAM OUTPUT VERSION EXTRA
"""
import re
import subprocess
import sys


def help_text(program, *args, option="--help"):
    done = subprocess.run([program, *args, option], capture_output=True, text=True,
                          check=True)
    return done.stdout


def roff_escape(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def commands_of(main_help):
    """The subcommand names listed in the program's own usage text."""
    names = []
    for line in main_help.splitlines():
        m = re.match(r"^  ([a-z]+) ", line)
        if m and m.group(1) != "wordmarc" and m.group(1) not in names:
            names.append(m.group(1))
    return names


def verbatim(text):
    out = [".nf"]
    out += [roff_escape(line) for line in text.rstrip("\n").splitlines()]
    out.append(".fi")
    return out


def main():
    program, output, version, extra = sys.argv[1:5]
    main_help = help_text(program)
    body = [
        f'.TH WORDMARC 1 "" "wordmarc {version}" "User Commands"',
        ".SH NAME",
        "wordmarc \\- convert, inspect and write WordMARC documents",
        ".SH SYNOPSIS",
        ".B wordmarc",
        ".I COMMAND",
        "[\\fIoptions\\fR] ...",
        ".SH DESCRIPTION",
        "\\fBwordmarc\\fR is a host of the WordMARC filter module: it loads the module,",
        "drives it over each document and writes what the module reports as text,",
        "HTML, office documents or a raw trace of its output-routine calls.",
        ".PP",
    ]
    body += verbatim(main_help)
    body.append(".SH COMMANDS")
    for name in commands_of(main_help):
        body += [".SS " + name]
        body += verbatim(help_text(program, name))
    body.append(".SH CHARACTER SETS")
    body += verbatim(help_text(program, "text", option="--help-charsets"))
    with open(extra, encoding="utf-8") as f:
        body += f.read().rstrip("\n").splitlines()
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(body) + "\n")


if __name__ == "__main__":
    main()
