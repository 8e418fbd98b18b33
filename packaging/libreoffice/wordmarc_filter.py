"""WordMARC documents in LibreOffice: the type detection and the import filter.

The detection reads the candidate's bytes and asks the wordmarc package
whether they are a document.  The filter converts the document through the
host library to the ODT the export writes and hands that, as one flat ODF
stream, to Writer's own ODF import on the target document: styles, tab stops,
indents, spacing, page breaks and the page's margins arrive exactly as they
would from the .odt file.

The wordmarc package is the system's (python3-wordmarc); WORDMARC_PYTHONPATH
puts another copy, such as a build's, first.
"""

import os
import sys
from collections import namedtuple
from urllib.parse import unquote, urlparse
from xml.dom import minidom

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.document import XExtendedFilterDetection, XFilter, XImporter
from com.sun.star.lang import XInitialization, XServiceInfo
from com.sun.star.task import ErrorCodeRequest, XInteractionApprove, XInteractionRequest


def _wordmarc():
    """The wordmarc package, imported at the first document rather than at
    registration, so that the extension installs before the package does."""
    for folder in reversed([f for f in os.environ.get("WORDMARC_PYTHONPATH", "").split(os.pathsep) if f]):
        if folder not in sys.path:
            sys.path.insert(0, folder)
    import wordmarc

    return wordmarc

TYPE_NAME = "wordmarc_WordMARC_Document"
DETECTION_NAME = "org.wordmarc.comp.TypeDetection"
FILTER_NAME = "org.wordmarc.comp.ImportFilter"
# Writer's import of flat ODF, the filter LibreOffice opens .fodt files with.
FLAT_ODF_FILTER = "OpenDocument Text Flat XML"
# Detection by content reads no more than this; real documents are far smaller.
MAX_DETECTED_BYTES = 64 * 1024 * 1024
# LibreOffice's warning "data could not be read" (ERRCODE_IO_CANTREAD with its
# warning bit): the interaction handler shows it as a warning, not an error.
WARNING_CANT_READ = -(0x80000000 - 0x0B0F)  # 0x80000B0F as a signed 32-bit value

Verdict = namedtuple("Verdict", "kind detail")
"""kind: "document", "damaged" or "foreign"; detail: the library's sentence on
what is wrong ("ends inside a record (...)"), "" for a sound document."""


def verdict(data):
    """What the bytes are: the host library's verdict, through the package's
    identify(), in the words of `wordmarc info`.  The one place the filter
    asks; everything else goes by its answer.  A sound document is taken, one
    that ends inside a record is taken with a warning; a file the module
    refused, or whose records do not look like a document's (a program
    renamed .wm), is left to other filters."""
    try:
        wordmarc = _wordmarc()
    except ImportError:
        return Verdict("foreign", "")  # without the package no file is taken
    try:
        identity = wordmarc.identify(data)
    except wordmarc.Error:
        return Verdict("foreign", "")
    if identity.verdict == "sound":
        return Verdict("document", "")
    if identity.verdict == "ends inside a record":
        return Verdict("damaged", identity.message)
    return Verdict("foreign", identity.message)


def _arguments(descriptor):
    return {p.Name: p.Value for p in descriptor}


def _read_all(stream, limit=None):
    chunks, total = [], 0
    while limit is None or total < limit:
        count, piece = stream.readBytes(None, 65536)
        if count <= 0:
            break
        chunks.append(piece.value)
        total += count
    return b"".join(chunks)


def _title(url):
    name = os.path.basename(unquote(urlparse(url).path)) if url else ""
    return name or None


def flat_odf(odt):
    """The ODT package's parts as one office:document, the flat form of ODF."""
    import io
    import zipfile

    with zipfile.ZipFile(io.BytesIO(odt)) as package:
        parts = {name: minidom.parseString(package.read(name)) for name in ("meta.xml", "styles.xml", "content.xml")}
    content = parts["content.xml"].documentElement
    office = content.getAttribute("xmlns:office")
    flat = minidom.getDOMImplementation().createDocument(office, "office:document", None)
    root = flat.documentElement
    for name, value in content.attributes.items():
        root.setAttribute(name, value)
    for part in ("styles.xml", "meta.xml"):
        for name, value in parts[part].documentElement.attributes.items():
            if name.startswith("xmlns:") and not root.hasAttribute(name):
                root.setAttribute(name, value)
    root.setAttribute("office:mimetype", "application/vnd.oasis.opendocument.text")

    def children(part, tag):
        return [n for n in parts[part].documentElement.childNodes if n.nodeType == n.ELEMENT_NODE and n.tagName == tag]

    automatic = flat.createElement("office:automatic-styles")
    order = [
        ("meta.xml", "office:meta"),
        ("styles.xml", "office:font-face-decls"),
        ("styles.xml", "office:styles"),
        (None, None),
        ("styles.xml", "office:master-styles"),
        ("content.xml", "office:body"),
    ]
    for part, tag in order:
        if part is None:
            # Page layouts (styles.xml) and paragraph and text styles (content.xml)
            # have names of their own kinds: one list holds both.
            for source in ("styles.xml", "content.xml"):
                for element in children(source, "office:automatic-styles"):
                    for node in list(element.childNodes):
                        automatic.appendChild(flat.importNode(node, True))
            root.appendChild(automatic)
            continue
        for element in children(part, tag):
            root.appendChild(flat.importNode(element, True))
    return flat.toxml("UTF-8")


class TypeDetection(unohelper.Base, XExtendedFilterDetection, XServiceInfo):
    """The WordMARC type when the bytes are a document, "" otherwise."""

    def __init__(self, ctx):
        self.ctx = ctx

    def detect(self, descriptor):
        stream = _arguments(descriptor).get("InputStream")
        if stream is None:
            return "", descriptor
        try:
            stream.seek(0)
            data = _read_all(stream, MAX_DETECTED_BYTES + 1)
            stream.seek(0)
        except Exception:
            return "", descriptor
        if len(data) > MAX_DETECTED_BYTES or verdict(data).kind == "foreign":
            return "", descriptor
        return TYPE_NAME, descriptor

    def getImplementationName(self):
        return DETECTION_NAME

    def supportsService(self, name):
        return name in self.getSupportedServiceNames()

    def getSupportedServiceNames(self):
        return ("com.sun.star.document.ExtendedTypeDetection",)


class _Approve(unohelper.Base, XInteractionApprove):
    def select(self):
        pass


class _Warning(unohelper.Base, XInteractionRequest):
    def __init__(self, message):
        self.request = ErrorCodeRequest(message, self, WARNING_CANT_READ)

    def getRequest(self):
        return self.request

    def getContinuations(self):
        return (_Approve(),)


class ImportFilter(unohelper.Base, XFilter, XImporter, XInitialization, XServiceInfo):
    """Fills a Writer document with a WordMARC document."""

    def __init__(self, ctx):
        self.ctx = ctx
        self.target = None

    def initialize(self, arguments):
        pass

    def setTargetDocument(self, document):
        self.target = document

    def cancel(self):
        pass

    def filter(self, descriptor):
        arguments = _arguments(descriptor)
        stream = arguments.get("InputStream")
        url = arguments.get("URL", "")
        if stream is None and url:
            access = self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.ucb.SimpleFileAccess", self.ctx)
            stream = access.openFileRead(url)
        if stream is None or self.target is None:
            return False
        try:
            stream.seek(0)
        except Exception:
            pass  # a stream that cannot seek is read from where it stands
        data = _read_all(stream)
        found = verdict(data)
        if found.kind == "foreign":
            return False
        wordmarc = _wordmarc()
        try:
            with wordmarc.open(data) as document:
                odt = document.odt(title=_title(url))
        except wordmarc.Error:
            return False
        if not self._import_flat_odf(flat_odf(odt), url):
            return False
        if found.kind == "damaged":
            self._warn(arguments.get("InteractionHandler"), f"{_title(url) or 'the document'}: damaged WordMARC document: {found.detail}")
        return True

    def _import_flat_odf(self, xml, url):
        smgr = self.ctx.ServiceManager
        factory = smgr.createInstanceWithContext("com.sun.star.document.FilterFactory", self.ctx)
        odf = factory.createInstance(FLAT_ODF_FILTER)
        stream = smgr.createInstanceWithArgumentsAndContext(
            "com.sun.star.io.SequenceInputStream", (uno.ByteSequence(xml),), self.ctx
        )
        odf.setTargetDocument(self.target)
        return bool(odf.filter((_property("InputStream", stream), _property("URL", url))))

    @staticmethod
    def _warn(handler, message):
        """Damage goes to LibreOffice's interaction handler as a warning; what
        could be read stays open."""
        if handler is not None:
            try:
                handler.handle(_Warning(message))
            except Exception:
                pass  # a handler that fails leaves the document as it is

    def getImplementationName(self):
        return FILTER_NAME

    def supportsService(self, name):
        return name in self.getSupportedServiceNames()

    def getSupportedServiceNames(self):
        return ("com.sun.star.document.ImportFilter",)


def _property(name, value):
    found = PropertyValue()
    found.Name, found.Value = name, value
    return found


g_ImplementationHelper = unohelper.ImplementationHelper()
g_ImplementationHelper.addImplementation(TypeDetection, DETECTION_NAME, ("com.sun.star.document.ExtendedTypeDetection",))
g_ImplementationHelper.addImplementation(ImportFilter, FILTER_NAME, ("com.sun.star.document.ImportFilter",))
