"""Builds clusterscore's Python module with CMake, the same build as the programs'.

The module (clusterscore._core) is the CMake target `_core` of python/CMakeLists.txt, built in
setuptools' temporary folder with CLUSTERSCORE_PYTHON=ON and placed in the package; the
package's Python files come from python/clusterscore. CMAKE_BUILD_PARALLEL_LEVEL sets the
build's jobs (all cores by default).
"""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(clusterscore VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        module_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DCLUSTERSCORE_PYTHON=ON",
            "-DCLUSTERSCORE_TESTS=OFF",
            "-DPython_EXECUTABLE=" + sys.executable,
            "-DCLUSTERSCORE_PYTHON_MODULE_DIR=" + str(module_dir),
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_core", "--parallel",
                        jobs], check=True)


setup(
    version=project_version(),
    packages=["clusterscore"],
    package_dir={"": "python"},
    ext_modules=[CMakeExtension("clusterscore._core")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Apart from build/, which the README's CMake build uses; a test gives a folder of its own.
    options={"build": {"build_base": os.environ.get("CLUSTERSCORE_PYTHON_BUILD_BASE",
                                                    "build-python")}},
)
