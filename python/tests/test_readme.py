"""python/README.md's example is the example script, and prints what it shows."""

from __future__ import annotations

import re
import subprocess
import sys

from conftest import ROOT

EXAMPLE = ROOT / "python" / "examples" / "first_look.py"


def readme_section() -> str:
    text = (ROOT / "python" / "README.md").read_text("utf-8")
    return text[text.index("## An example"):text.index("## Converting a collection")]


def test_the_readme_shows_the_example_script_as_it_is():
    shown = re.search(r"```python\n(.*?)```", readme_section(), re.S).group(1)
    assert shown == EXAMPLE.read_text("utf-8")


def test_the_example_prints_what_the_readme_shows(tmp_path):
    section = readme_section()
    after = section[section.index("$ python python/examples/first_look.py\n"):].splitlines()[1:]
    shown = []
    for line in after:
        if not line.startswith("    "):
            break
        shown.append(line[4:])
    ran = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True,
                         timeout=60, cwd=tmp_path)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.splitlines() == shown
