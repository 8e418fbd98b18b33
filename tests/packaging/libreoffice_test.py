"""The LibreOffice extension in a real LibreOffice: installed with unopkg into
a private profile, it converts the memo and generated documents to PDF, ODT
and DOCX with the words `wordmarc text` prints, recognises a document without
its extension, refuses foreign files named .wm, exports PDF/A-2, and opens a
damaged document with what could be read and a warning through the
interaction handler.

usage: libreoffice_test.py BUILD_DIR SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from external_programs import missing, run  # noqa: E402

build, source = (os.path.abspath(a) for a in sys.argv[1:3])
wordmarc = os.path.join(build, "bin", "wordmarc")
oxt = os.path.join(build, "libreoffice", "wordmarc.oxt")
LIBRARIES = ("libwordmarc-host.so", "libwordmarc.so", "libhost_memory.so", "libhost_options.so")
TIMEOUT = 180  # a hang of LibreOffice fails the test instead of stalling it

GENERATED = {
    # Tab stops, a decimal table, an indent, bold and a page break.
    "letter": """{format tabs 30 44; align . .; spacing 1}
Dear Mr Hale,

Your order of {num 12} boxes of paper, 80 g/m{sup 2}, is on its way:
Paper{dtab}12{dtab}55.20
Carriage{dtab}{dtab}6.00
{indent 4}{on}Please pay within 30 days.{off}
{page}
Our reference: H{sub 2}O/86
""",
    # Double spacing, margins, many paragraphs over several pages.
    "minutes": "{format margins 10 60; spacing 2}\n"
    + "".join(f"Item {n}: the committee agreed on point {n} after some discussion.\n" for n in range(1, 40))
    + "{page}\nEnd of the minutes.\n",
    # No format record at the start: only the module's scan finds it.
    "late_format": "{noformat}\nA first paragraph before the format record.\n{format tabs 8}\nThen{tab}a tab.\n",
}


def words(text):
    return text.split()


def pdf_matches(text, expected):
    """A PDF's text against the words of `wordmarc text`.  A raised or lowered
    character is a smaller face widened to its column, and pdftotext takes
    the gap behind it for a space ("H2 O"): the characters must be the same,
    in the same order, wherever the spaces fall."""
    return "".join(text.split()) == "".join(expected)


def odt_text(path):
    xml = zipfile.ZipFile(path).read("content.xml").decode("utf-8")
    body = xml[xml.index("<office:body>") :]
    body = re.sub(r"<text:(tab|s|line-break)\b[^>]*/>|</text:(p|h)>", " ", body)
    return re.sub(r"<[^>]+>", "", body)


def docx_text(path):
    xml = zipfile.ZipFile(path).read("word/document.xml").decode("utf-8")
    xml = re.sub(r"<w:(tab|br)\b[^>]*/>", "<w:t> </w:t>", xml).replace("</w:p>", "<w:t> </w:t></w:p>")
    return "".join(re.findall(r"<w:t(?:\s[^>]*)?>([^<]*)</w:t>", xml))


def unescape(text):
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'").replace("&amp;", "&")


def soffice(profile, *args, env):
    done = subprocess.run(
        ["soffice", *profile, "--headless", "--norestore", *args],
        capture_output=True,
        timeout=TIMEOUT,
        env=env,
        check=False,
    )
    return done.returncode, done.stdout.decode() + done.stderr.decode()


def main():
    for program, package in (("soffice", "libreoffice-writer-nogui"), ("unopkg", "libreoffice-writer-nogui"),
                             ("pdftotext", "poppler-utils"), ("pdfinfo", "poppler-utils")):
        if shutil.which(program) is None:
            return missing(program, package)
    if subprocess.run(["/usr/bin/python3", "-c", "import uno"], capture_output=True).returncode != 0:
        return missing("python3-uno", "python3-uno")
    if not os.path.exists("/usr/lib/libreoffice/program/pythonloader.py"):
        return missing("LibreOffice's Python loader", "libreoffice-script-provider-python")

    work = tempfile.mkdtemp(prefix="wordmarc-office-")
    try:
        return check(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(work):
    # The extension imports the package from WORDMARC_PYTHONPATH: a copy of
    # this tree's with this build's libraries, as python3-wordmarc installs it.
    python = os.path.join(work, "python")
    shutil.copytree(os.path.join(source, "python", "wordmarc"), os.path.join(python, "wordmarc"),
                    ignore=shutil.ignore_patterns("__pycache__"))
    os.makedirs(os.path.join(python, "wordmarc", "lib"))
    for name in LIBRARIES:
        shutil.copy2(os.path.join(build, "bin", name), os.path.join(python, "wordmarc", "lib", name))
    env = dict(os.environ, WORDMARC_PYTHONPATH=python, HOME=work)

    # A private profile; unopkg refuses a per-user install to root, so the
    # "shared" repository is redirected into the profile as well.
    profile_url = "file://" + os.path.join(work, "profile")
    profile = ["-env:UserInstallation=" + profile_url, "-env:UNO_SHARED_PACKAGES_CACHE=" + profile_url + "/shared"]
    scope = ["--shared"] if os.geteuid() == 0 else []
    done = subprocess.run(["unopkg", "add", *scope, *profile, oxt], capture_output=True, timeout=TIMEOUT, env=env)
    assert done.returncode == 0, f"unopkg add failed: {done.stdout.decode()}{done.stderr.decode()}"

    docs = os.path.join(work, "docs")
    os.makedirs(docs)
    documents = [os.path.join(docs, "memo.wm")]
    shutil.copy(os.path.join(build, "samples", "memo.wm"), documents[0])
    for name, text in GENERATED.items():
        with open(os.path.join(docs, name + ".wms"), "w", encoding="utf-8") as f:
            f.write(text)
        run([wordmarc, "make", os.path.join(docs, name + ".wms"), "-o", os.path.join(docs, name + ".wm")])
        documents.append(os.path.join(docs, name + ".wm"))
    no_extension = os.path.join(docs, "memo_copy")
    shutil.copy(documents[0], no_extension)
    documents.append(no_extension)
    picture = os.path.join(docs, "picture.wm")  # binary, not a document
    with open(picture, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8)
    notes = os.path.join(docs, "notes.wm")  # plain text, not a document
    with open(notes, "w") as f:
        f.write("Shopping list: paper, ribbons, toner.\n")
    # A program renamed .wm: the module opens it, the verdict says it does not
    # look like a document.
    program_file = os.path.join(docs, "program.wm")
    shutil.copy(os.path.join(build, "bin", "libwordmarc.so"), program_file)

    expected = {d: words(run([wordmarc, "text", d])) for d in documents}
    stem = {d: os.path.splitext(os.path.basename(d))[0] for d in documents}
    failures = []

    for target, read in (("pdf", lambda p: run(["pdftotext", "-layout", p, "-"])), ("odt", odt_text), ("docx", docx_text)):
        out = os.path.join(work, target)
        status, log = soffice(profile, "--convert-to", target, "--outdir", out, *documents, env=env)
        for d in documents:
            path = os.path.join(out, stem[d] + "." + target)
            if not os.path.exists(path):
                failures.append(f"{target}: {os.path.basename(d)} was not converted:\n{log}")
                continue
            if target == "pdf":
                text = read(path)
                same, got = pdf_matches(text, expected[d]), words(text)
            else:
                got = words(unescape(read(path)))
                same = got == expected[d]
            if not same:
                failures.append(f"{target}: {os.path.basename(d)}: words differ\n  got      {got[:40]}\n  expected {expected[d][:40]}")
        print(f"{target}: {len(documents)} documents converted and compared")

    # PDF/A-2: its identification is in the XMP metadata.
    out = os.path.join(work, "pdfa")
    pdfa = 'pdf:writer_pdf_Export:{"SelectPdfVersion":{"type":"long","value":"2"}}'
    soffice(profile, "--convert-to", pdfa, "--outdir", out, documents[0], env=env)
    meta = run(["pdfinfo", "-meta", os.path.join(out, "memo.pdf")])
    if not re.search(r'pdfaid:part(>|=")2', meta):
        failures.append("the PDF/A-2 export lacks pdfaid:part 2 in its XMP metadata:\n" + meta[:2000])
    if not pdf_matches(run(["pdftotext", "-layout", os.path.join(out, "memo.pdf"), "-"]), expected[documents[0]]):
        failures.append("the PDF/A-2 export's words differ")
    print("pdf/a-2: identification checked")

    # Detection and a damaged document, through LibreOffice's own interfaces.
    damaged = os.path.join(docs, "damaged.wm")
    with open(documents[0], "rb") as f:
        data = f.read()
    with open(damaged, "wb") as f:
        f.write(data[:400])  # the memo, cut inside a record
    session = subprocess.run(
        ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "libreoffice_session.py"),
         profile[0], profile[1], no_extension, picture, notes, program_file, damaged],
        capture_output=True, timeout=TIMEOUT, env=env, check=False)
    report = session.stdout.decode()
    if session.returncode != 0:
        failures.append(f"the session failed: {report}{session.stderr.decode()}")
    else:
        found = dict(line.split("\t", 1) for line in report.splitlines() if "\t" in line)
        if found.get("type " + no_extension) != "wordmarc_WordMARC_Document":
            failures.append(f"memo_copy, without an extension, detected as {found.get('type ' + no_extension)!r}")
        for foreign in (picture, notes, program_file):
            if found.get("type " + foreign) == "wordmarc_WordMARC_Document":
                failures.append(f"{os.path.basename(foreign)} was taken for a WordMARC document")
        warning = found.get("warning", "")
        if "damaged.wm: damaged WordMARC document: ends inside a record" not in warning:
            failures.append(f"the damaged document gave no warning through the interaction handler: {report}{session.stderr.decode()}")
        damaged_words = words(subprocess.run([wordmarc, "text", damaged], capture_output=True).stdout.decode())
        if words(found.get("text", "").replace("\\n", "\n")) != damaged_words:
            failures.append(f"the damaged document's text differs: {found.get('text')!r}")
        print("detection by content, foreign files and the damaged document checked")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
