"""clusterscore: score a clustering of reads against a reference, from Python.

``compare`` scores one clustering held in memory as labels, ``report`` the command line's
inputs; both give the values of ``clusterscore-report``. ``clusterscore.metrics`` holds
scikit-learn's clustering metrics under their own names, in linear time and memory.
"""

from . import metrics
from ._core import __version__
from .report import InputError, InputWarning, compare, report

__all__ = ["InputError", "InputWarning", "compare", "metrics", "report", "__version__"]
