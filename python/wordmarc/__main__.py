"""python -m wordmarc: the text, html, odt, docx, info and convert commands,
for people without the C program.  Output and exit status are those of ``wordmarc``: 0 success,
2 an error, with a line naming the file on standard error."""

from __future__ import annotations

import argparse
import io
import json
import sys
from typing import Any, List, Optional

from . import __version__, _native
from ._output import escape_name
from .batch import FileResult, Status, convert_many
from .document import Document, DocumentSource, charsets, identify
from .errors import BatchInterrupted
from .errors import Error
from .module import get_module

EXIT_OK = 0
EXIT_SOME_FAILED = 1
EXIT_ERROR = 2
EXIT_INTERRUPTED = 130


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
    odt = commands.add_parser("odt", help="the document as an OpenDocument text (.odt)")
    docx = commands.add_parser("docx", help="the document as an Office Open XML document (.docx)")
    for sub in (text, html, odt, docx):
        sub.add_argument("file", metavar="FILE|-")
        decoding(sub)
        sub.add_argument("--charset", default="latin1", metavar="NAME", help=f"bytes 128 to 255: {names}")
        sub.add_argument("-o", "--output", metavar="FILE", help="write to FILE (whole or not at all)")
    text.add_argument("--expand-tabs", action="store_true", help="spaces up to the tab stops instead of tabs")
    for sub in (html, odt, docx):
        sub.add_argument("--title", help="the title (default: the file's name)")
    for sub in (text, html, odt, docx):
        sub.add_argument("--strict", action="store_true", help="a document that looks damaged is an error")
    info = commands.add_parser("info", help="what each file is, and what the module is")
    info.add_argument("files", metavar="FILE", nargs="+")
    info.add_argument("--json", action="store_true", help="one JSON object per line: the module, then each file")
    info.add_argument("--strict", action="store_true", help="exit 2 unless every file is a sound document")
    decoding(info)
    convert = commands.add_parser("convert", help="many documents and folder trees at once")
    convert.add_argument("inputs", metavar="FILE|DIR", nargs="+")
    convert.add_argument("-t", "--to", required=True, choices=["text", "html", "events", "odt", "docx"])
    convert.add_argument("-o", "--output", metavar="DIR", help="write the results under DIR")
    convert.add_argument("-j", "--jobs", type=int, metavar="N", help="N processes (default: the processors)")
    convert.add_argument("--skip-existing", action="store_true", help="leave an input whose output exists alone")
    convert.add_argument("--report", metavar="FILE", help="a JSON line per input: what became of it and why")
    convert.add_argument("--strict", action="store_true", help="a document that looks damaged fails")
    convert.add_argument("--expand-tabs", action="store_true", help="as for text")
    convert.add_argument("--charset", default="latin1", metavar="NAME", help=f"bytes 128 to 255: {names}")
    decoding(convert)
    return parser


def _source(path: str) -> DocumentSource:
    if path == "-":
        data = sys.stdin.buffer.read(_native.WMH_READ_LIMIT_DEFAULT + 1)
        if len(data) > _native.WMH_READ_LIMIT_DEFAULT:
            raise ValueError(f"standard input: more than the read limit of {_native.WMH_READ_LIMIT_DEFAULT >> 20} MiB")
        source = io.BytesIO(data)
        source.name = "standard input"  # how messages and the title name it
        return source
    return path


def _say(message: str) -> None:
    # Names reach the terminal with their control characters escaped, a line each.
    print("\n".join(f"wordmarc: {escape_name(line)}" for line in message.split("\n")), file=sys.stderr)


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
        if args.strict:
            found = document.identify()
            if not found.sound and found.is_document:
                return _fail(f"{document.name}: {found.message}")
        if to in ("odt", "docx") and not args.output and sys.stdout.isatty():
            return _fail(f"{to} is binary: give -o FILE or redirect standard output")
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


def _json(text: str) -> str:
    return json.dumps(text, ensure_ascii=False)


def _info(args: argparse.Namespace) -> int:
    try:
        module = get_module(args.module)
        if args.buffer_kb is not None:
            module.set_buffer_kb(args.buffer_kb)
    except Error as exc:
        return _fail(exc)
    out = sys.stdout
    if args.json:
        out.write(
            f'{{"module":{_json(module.path)},"version":{_json(module.version)},"identifier":{module.identifier},'
            f'"format":{_json(module.format_name)},"formatId":{module.format_id},"built":{_json(module.build_stamp)}}}\n'
        )
    else:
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
            if args.json:
                out.write(f'{{"file":{_json(path)},"error":{_json(str(exc))}}}\n')
            status = EXIT_ERROR
            continue
        if args.strict and not found.sound:
            status = EXIT_ERROR
        if args.json:
            line = f'{{"file":{_json(path)},"size":{found.size},"openResult":{found.open_result},'
            line += f'"document":{"true" if found.is_document else "false"},"verdict":"{found.verdict}"'
            if found.is_document and not found.sound:
                line += f',"detail":{_json(found.detail)}'
            if found.is_document:
                line += f',"paragraphs":{found.paragraphs},"pageBreaks":{found.page_breaks}'
            out.write(line + "}\n")
            continue
        out.write(f"{escape_name(path)}\n")
        if not found.is_document:
            out.write(f"  not a WordMARC document (open result {found.open_result})\n")
        elif found.sound:
            out.write(f"  WordMARC document (open result {found.open_result})\n")
        elif found.verdict == "ends inside a record":
            out.write(f"  damaged WordMARC document (open result 0): {found.message}\n")
        else:
            out.write(f"  accepted by the module (open result 0), but {found.message}\n")
        out.write(f"  size:        {found.size} bytes\n")
        if found.is_document:
            out.write(f"  paragraphs:  {found.paragraphs}\n")
            out.write(f"  page breaks: {found.page_breaks}\n")
    out.flush()
    return status


def _convert_many(args: argparse.Namespace) -> int:
    def said(result: FileResult) -> None:
        if result.status is Status.SKIPPED:
            _say(f"{result.path}: skipped: {result.reason}")
        elif result.status is not Status.DONE:
            _say(f"{result.path}: {result.reason}")
        elif result.warning:
            _say(f"{result.path}: warning: {result.warning}")

    try:
        summary = convert_many(
            args.inputs,
            args.to,
            args.output,
            workers=args.jobs,
            charset=args.charset,
            expand_tabs=args.expand_tabs,
            strict=args.strict,
            skip_existing=args.skip_existing,
            report=args.report,
            buffer_kb=args.buffer_kb,
            module=args.module,
            on_result=said,
        )
    except BatchInterrupted as stopped:
        print(stopped.summary, file=sys.stderr)
        return EXIT_INTERRUPTED
    except (Error, ValueError, OSError) as exc:
        return _fail(exc)
    print(summary, file=sys.stderr)
    return EXIT_OK if summary.failed + summary.not_documents == 0 else EXIT_SOME_FAILED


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
    if args.command == "convert":
        return _convert_many(args)
    return _convert(args)


if __name__ == "__main__":
    sys.exit(main())
