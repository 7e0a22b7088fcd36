# The compiled part is built by the project's CMake build (the module, the
# host library and the extension), then copied into the package with the
# module beside it, where the package looks for it. EWP4_CMAKE_ARGS adds
# options to the CMake build (the test command: -DEWP4_WERROR=ON).
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class BuildWithCMake(build_ext):
    def build_extension(self, ext: Extension) -> None:
        # A fixed place, where the tests find the module built for them.
        build = ROOT / "build" / "python-package"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DEWP4_BUILD_PYTHON=ON",
                        "-DEWP4_BUILD_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}",
                        *os.environ.get("EWP4_CMAKE_ARGS", "").split()],
                       check=True)
        jobs = os.environ.get("EWP4_JOBS", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(["cmake", "--build", str(build), "--target", "ewp4_python_package", "-j", jobs],
                       check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = build / "python" / "ewp4"
        shutil.copy2(built / target.name, target)
        module = "ewp4.dll" if os.name == "nt" else "libewp4.so"
        shutil.copy2(built / module, target.parent / module)


setup(ext_modules=[Extension("ewp4._native", sources=[])],
      cmdclass={"build_ext": BuildWithCMake})
