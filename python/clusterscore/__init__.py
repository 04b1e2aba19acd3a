"""clusterscore: score a clustering of reads against a reference, from Python.

``clusterscore.metrics`` holds scikit-learn's clustering metrics under their own names, in
linear time and memory.
"""

from . import metrics
from ._core import __version__

__all__ = ["metrics", "__version__"]
