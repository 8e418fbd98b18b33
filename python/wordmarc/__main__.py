"""python -m wordmarc: the text, html and info commands, for people without
the C program.  Output and exit status are those of ``wordmarc``: 0 success,
2 an error, with a line naming the file on standard error."""

from __future__ import annotations

import argparse
import sys
from typing import Any, List, Optional

from . import __version__, _native
from ._output import escape_name
from ._source import MemorySource
from .document import Document, charsets, identify
from .errors import Error
from .module import get_module

EXIT_OK = 0
EXIT_ERROR = 2


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> Any:
        self.print_usage(sys.stderr)
        print(f"wordmarc: {message}", file=sys.stderr)
        sys.exit(EXIT_ERROR)


def _buffer_kb(text: str) -> int:
    value = int(text)
    if not 1 <= value <= 1048576:
        raise argparse.ArgumentTypeError("must be 1 to 1048576")
    return value


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="python -m wordmarc", description="Read WordMARC documents.")
    parser.add_argument("--version", action="store_true", help="the package's and the module's versions")
    commands = parser.add_subparsers(dest="command", parser_class=_Parser)

    def decoding(sub: argparse.ArgumentParser) -> None:
        sub.add_argument("--module", metavar="PATH", help="load this build of the module instead of the package's")
        sub.add_argument("--buffer-kb", metavar="N", type=_buffer_kb, help="the module's input buffer in kilobytes")

    names = ", ".join(charsets())
    text = commands.add_parser("text", help="the document as UTF-8 plain text")
    html = commands.add_parser("html", help="the document as a standalone HTML5 page")
    for sub in (text, html):
        sub.add_argument("file", metavar="FILE|-")
        decoding(sub)
        sub.add_argument("--charset", default="latin1", metavar="NAME", help=f"bytes 128 to 255: {names}")
        sub.add_argument("-o", "--output", metavar="FILE", help="write to FILE (whole or not at all)")
    text.add_argument("--expand-tabs", action="store_true", help="spaces up to the tab stops instead of tabs")
    html.add_argument("--title", help="the page title (default: the file's name)")
    info = commands.add_parser("info", help="what each file is, and what the module is")
    info.add_argument("files", metavar="FILE", nargs="+")
    decoding(info)
    return parser


def _source(path: str) -> Any:
    if path == "-":
        data = sys.stdin.buffer.read(_native.WMH_READ_LIMIT_DEFAULT + 1)
        if len(data) > _native.WMH_READ_LIMIT_DEFAULT:
            raise ValueError(f"standard input: more than the read limit of {_native.WMH_READ_LIMIT_DEFAULT >> 20} MiB")
        return MemorySource(data, "standard input", "standard input")
    return path


def _fail(message: object) -> int:
    # Names in messages reach the terminal with their control characters escaped.
    print(f"wordmarc: {escape_name(str(message))}", file=sys.stderr)
    return EXIT_ERROR


def _convert(args: argparse.Namespace) -> int:
    to = args.command
    try:
        document = Document(
            _source(args.file),
            charset=args.charset,
            expand_tabs=getattr(args, "expand_tabs", False),
            buffer_kb=args.buffer_kb,
            module=args.module,
        )
        title = getattr(args, "title", None)
        if args.output and args.output != "-":
            document.write(args.output, to, title=title)
        else:
            document.write(sys.stdout.buffer, to, title=title)
            sys.stdout.buffer.flush()
    except (Error, ValueError, OSError) as exc:
        return _fail(exc)
    except MemoryError:
        return _fail("out of memory")
    return EXIT_OK


def _info(args: argparse.Namespace) -> int:
    try:
        module = get_module(args.module)
        if args.buffer_kb is not None:
            module.set_buffer_kb(args.buffer_kb)
    except Error as exc:
        return _fail(exc)
    out = sys.stdout
    out.write(f"module {module.path}\n")
    out.write(f"  version:    {module.version}\n")
    out.write(f"  identifier: {module.identifier}\n")
    out.write(f"  format:     {module.format_name} ({module.format_id})\n")
    out.write(f"  built:      {module.build_stamp}\n")
    status = EXIT_OK
    for path in args.files:
        try:
            found = identify(_source(path), module=module)
        except Error as exc:
            out.flush()
            _fail(exc)
            status = EXIT_ERROR
            continue
        out.write(f"{escape_name(path)}\n")
        if found.is_document:
            out.write(f"  WordMARC document (open result {found.open_result})\n")
        else:
            out.write(f"  not a WordMARC document (open result {found.open_result})\n")
        out.write(f"  size:        {found.size} bytes\n")
        if found.is_document:
            out.write(f"  paragraphs:  {found.paragraphs}\n")
            out.write(f"  page breaks: {found.page_breaks}\n")
    out.flush()
    return status


def main(argv: Optional[List[str]] = None) -> int:
    """Runs one command; returns the exit status."""
    parser = _parser()
    args = parser.parse_args(argv)
    if args.version:
        try:
            module = get_module(None)
        except Error as exc:
            return _fail(exc)
        print(f"wordmarc (Python package) {__version__}")
        print(f"module {module.version} ({module.path})")
        return EXIT_OK
    if args.command is None:
        parser.print_usage(sys.stderr)
        return EXIT_ERROR
    if args.command == "info":
        return _info(args)
    return _convert(args)


if __name__ == "__main__":
    sys.exit(main())
