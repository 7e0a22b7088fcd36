"""A first look at a document, then at a few files of a collection."""

import os
import tempfile
import warnings
from pathlib import Path

import ewp4

samples = Path(__file__).resolve().parents[2] / "samples"

doc = ewp4.open(samples / "letter.ewp")
info = doc.info
print(info["status"], info["paragraphs"], "paragraphs", info["pages"], "page")
print("fonts (number, size):", [(f["font"], f["size"]) for f in info["font_table"]["fonts"]])
for paragraph in doc.paragraph_range(1, 4):
    bold = any("bold" in run.attributes for run in paragraph.runs)
    print(paragraph.number, paragraph.alignment, "bold" if bold else "-", repr(paragraph.text))
with tempfile.TemporaryDirectory() as out:
    doc.save(os.path.join(out, "letter.html"))  # the format from the extension
    print("saved letter.html:", os.path.getsize(os.path.join(out, "letter.html")) > 0)

# A damaged document is read as far as the file goes; here it is an error.
warnings.simplefilter("error", ewp4.DamagedDocument)
with tempfile.TemporaryDirectory() as scratch:
    cut = Path(scratch, "cut.ewp")
    cut.write_bytes((samples / "letter.ewp").read_bytes()[:300])
    for path in [samples / "table.ewp", cut, samples / "make_samples.cpp", Path("no.ewp")]:
        try:
            lines = ewp4.open(path).text(fields="placeholder").splitlines()
            print(path.name, "->", len(lines), "lines:", lines[0])
        except ewp4.DamagedDocument as e:
            print(path.name, "-> damaged at byte", e.offset, "; read:", e.partial.splitlines()[0])
        except ewp4.NotADocument as e:
            print(path.name, "-> refused:", e.reason)
        except OSError as e:
            print(path.name, "->", e.strerror)
