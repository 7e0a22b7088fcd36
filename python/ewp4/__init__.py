"""Reading Enable Word Processor 4.x documents.

    import ewp4
    with ewp4.open("letter.ewp") as doc:      # a path, bytes or a binary file
        print(doc.info["paragraphs"], "paragraphs")
        for paragraph in doc.paragraphs:      # read lazily, a few at a time
            print(paragraph.number, paragraph.alignment, paragraph.text)
        doc.save("letter.html")               # the format from the extension

A Document gives ``info`` (what ``ewp4 info --json`` shows), ``paragraphs``
and ``paragraph_range(a, b)`` (Paragraph objects with their format and runs
of text with attributes, font and size), ``text()``, ``html()``, ``raw()``,
``convert(format)``, ``conversion(format)`` (bytes and the call's Outcome)
and ``save(target, format=None, *, force=False)``, which returns the
Outcome. ``ewp4.info(path)`` describes any file without raising.

Errors: NotADocument (refused: another kind of file), OSError for a file
that cannot be read or written (PermissionError for a read-only target
without ``force``), UnsafeOutput for a save onto the document itself,
MemoryError naming the file when the module could not get memory, ModuleError when the module cannot be loaded. A damaged document (its
text ends at the end of the file without the end marker, or a read of it
failed) is read as far as the file goes and warns DamagedDocument when a read
meets the damage, which carries what was read; make it an error with
``warnings.simplefilter("error", ewp4.DamagedDocument)``.

The filter module (libewp4.so, ewp4.dll) is loaded on first use from, in
order: the path given to ``ewp4.load_module(path)``, else ``$EWP4_MODULE``,
else beside the package's compiled extension, where ``pip install`` and the
CMake build put it. ``ewp4.module_candidates()`` lists the places.

Reading releases the GIL: documents are read in several threads at once.
``python -m ewp4.cluster`` converts collections on a Dask cluster.
"""

from ._document import Document, Fields, Paragraph, Run, Source, TabStop, Target, info, open
from ._errors import DamagedDocument, Error, ModuleError, NotADocument, UnsafeOutput
from ._loader import load_module, module_candidates
from ._outcome import Outcome
from .formats import FORMATS, Format

__version__ = "1.0.0"

# Shown, and pickled, as ewp4.X.
for _public in (Document, Paragraph, Run, TabStop, Error, NotADocument, DamagedDocument,
                ModuleError, UnsafeOutput, Outcome, Format, open, info, load_module,
                module_candidates):
    _public.__module__ = __name__
del _public

__all__ = [
    "open", "info", "Document", "Paragraph", "Run", "TabStop", "Fields", "Source", "Target",
    "Outcome", "Error", "NotADocument", "DamagedDocument", "ModuleError", "UnsafeOutput",
    "FORMATS", "Format", "load_module", "module_candidates",
]
