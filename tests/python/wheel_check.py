#!/usr/bin/python3
"""Builds the package's wheel as a user would, offline, installs it into a fresh virtual
environment and scores the example files there.

    wheel_check.py SOURCE_ROOT WORK_FOLDER

The environment sees Debian's packages (--system-site-packages) for numpy, and nothing of the
build tree: the wheel must carry the whole package. Exits 1 with the failing step's output.
"""

import json
import os
import shutil
import subprocess
import sys
import venv
from pathlib import Path


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.stderr.write(f"failed: {' '.join(map(str, command))}\n{result.stdout}{result.stderr}")
        sys.exit(1)
    return result.stdout


def main():
    root, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    environment = dict(os.environ, CLUSTERSCORE_PYTHON_BUILD_BASE=str(work / "build"),
                       PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w",
         str(work / "wheels"), str(root)], env=environment, cwd=work)
    wheels = list((work / "wheels").glob("clusterscore-*.whl"))
    if len(wheels) != 1:
        sys.exit(f"expected one wheel, found {wheels}")
    venv.create(work / "venv", system_site_packages=True, with_pip=True)
    python = work / "venv" / "bin" / "python"
    run([python, "-m", "pip", "install", "--no-deps", str(wheels[0])], env=environment, cwd=work)
    script = f"""
import json, clusterscore
table = clusterscore.report({str(root / 'examples' / 'reference.txt')!r},
                            {str(root / 'examples' / 'clusters.txt')!r})
rows = table.to_dict("records") if hasattr(table, "to_dict") else table
print(json.dumps({{"module": clusterscore.__file__, "rows": rows}}))
"""
    out = json.loads(run([python, "-c", script], cwd=work))
    if not out["module"].startswith(str(work / "venv")):
        sys.exit(f"the package came from {out['module']}, not the environment")
    row = out["rows"][0]
    if (row["reads"], row["clusters"], "%g" % row["sensitivity"]) != (17, 4, "0.823529"):
        sys.exit(f"unexpected row {row}")
    print(f"the wheel {wheels[0].name} scores the examples: {row}")


if __name__ == "__main__":
    main()
