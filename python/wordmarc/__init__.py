"""Read WordMARC word-processor documents.

    import wordmarc

    with wordmarc.open("memo.wm") as doc:
        print(doc.text())                 # what `wordmarc text` prints
        for paragraph in doc.paragraphs():
            print(paragraph.indent, paragraph.text)

        doc.pdf()                         # the printed pages, as `wordmarc pdf` writes them

    wordmarc.identify("memo.wm")         # document or not, with its counts
    wordmarc.convert_many(paths, "html", "out/")   # a process pool, or client=

The package reads documents through its own copy of the WordMARC filter
module and the host library; errors are :class:`Error` and its subclasses.
"""

from .batch import FileResult, Status, Summary, convert_many
from .document import (
    Document,
    DocumentSource,
    Event,
    Identity,
    Paragraph,
    Run,
    Style,
    TabStop,
    charsets,
    identify,
    open,
    render_available,
)
from .errors import BatchInterrupted, Error, FileError, FilePermissionError, FolderError, MissingFileError, ModuleLoadError, NotADocumentError
from .module import Module

__version__ = "1.0.0"

__all__ = [
    "BatchInterrupted",
    "FilePermissionError",
    "FolderError",
    "MissingFileError",
    "DocumentSource",
    "Document",
    "Error",
    "Event",
    "FileError",
    "FileResult",
    "Identity",
    "Module",
    "ModuleLoadError",
    "NotADocumentError",
    "Paragraph",
    "Run",
    "Status",
    "Style",
    "Summary",
    "TabStop",
    "charsets",
    "convert_many",
    "identify",
    "open",
    "render_available",
]
