"""The report's engine from Python: one run's row from labels held in memory, or the table of
``clusterscore-report`` from files.

Messages are what the command line prints on standard error: warnings become
:class:`InputWarning` warnings, notes and the per-input summaries go to the ``clusterscore``
logger (INFO), and nothing is written to the interpreter's streams.
"""

import io
import logging
import os
import warnings

from . import _core
from ._engine_labels import engine_labels

__all__ = ["InputError", "InputWarning", "compare", "report"]

InputError = _core.InputError
InputError.__doc__ = """An input that cannot be read or understood, or inputs that cannot be
compared; a ValueError, whose text is the command line's message."""

logger = logging.getLogger("clusterscore")

# The columns of the report's table, and their types, as `clusterscore-report` writes them:
# the engine's own list.
COLUMNS = {name: {"str": str, "int": int, "float": float}[kind]
           for name, kind, _ in _core.report_columns()}
PER_CLUSTER_COLUMNS = {
    "run": str, "side": str, "cluster": str, "size": int, "best": str, "overlap": int,
    "partners": int, "lacking": int,
}


class InputWarning(UserWarning):
    """A warning about an input, as the command line words it."""


def _say(messages):
    for message in messages:
        if message.startswith("warning: "):
            warnings.warn(message[len("warning: "):], InputWarning, stacklevel=3)
        else:
            logger.info(message)


def _threads(threads):
    if threads is None:
        return _core.available_cores()
    if int(threads) < 1:
        raise ValueError("threads must be at least 1, got %r" % (threads,))
    return int(threads)


def compare(reference, run, *, threads=None):
    """Score one clustering of reads against a reference, both as labels held in memory.

    Parameters
    ----------
    reference, run : array-like of shape (n_reads,)
        The labels of the same reads, position by position: 1-D numpy arrays of any integer
        type, strings (``U``, ``S`` or objects), lists, or pandas Series (Categoricals by their
        codes). int64 arrays are read where they lie. A missing label (None, NaN, pandas' NA)
        marks a read that the side lacks: in the run it counts in ``lacks`` and is a cluster of
        its own; in the reference it counts in ``extra`` and is left out of the metrics.
    threads : int, optional
        Threads to use; all available cores by default.

    Returns
    -------
    dict
        The keys of a ``clusterscore-report --format json`` row but ``run``: ``reads``,
        ``clusters``, ``lacks``, ``extra``, ``sensitivity``, ``precision``, ``f_measure``,
        ``ari``, ``homogeneity``, ``completeness``, ``v_measure``, ``nmi``, ``ami``, ``fmi``,
        ``split`` and ``merged``, with the report's values for the same clustering written as
        cluster files.

    Raises
    ------
    InputError
        Where a side holds no reads, or the two share none.
    ValueError
        Where the arrays differ in length or are not 1-D.

    Examples
    --------
    >>> import clusterscore
    >>> row = clusterscore.compare([0, 0, 1, 1], [5, 5, 5, 7])
    >>> round(row["ari"], 3), row["lacks"]
    (0.0, 0)
    """
    true = engine_labels(reference, 0)
    pred = engine_labels(run, 1)
    if len(true.labels) != len(pred.labels):
        raise ValueError(
            "reference and run label %d and %d reads: they must label the same reads, "
            "position by position" % (len(true.labels), len(pred.labels)))
    row = _core.compare(true.labels, true.missing, true.present, pred.labels, pred.missing,
                        pred.present, _threads(threads))
    _say(row.pop("messages"))
    return row


def _argument(item):
    if isinstance(item, os.PathLike):
        return os.fspath(item)
    if isinstance(item, str):
        return item
    raise TypeError("an input is a string [NAME=][FORMAT:]FILE or a path, not %r" % (item,))


def report(reference, *runs, threads=None, per_cluster=False):
    """The table of ``clusterscore-report REFERENCE RUN...``: every run scored against one
    reference, reads matched by name.

    Parameters
    ----------
    reference, *runs : str or os.PathLike
        The command line's inputs, ``[NAME=][FORMAT:]FILE``: FORMAT is ``cdhit``, ``uc``,
        ``mmseqs``, ``truth``, ``truth-rev`` or ``clusters`` (cluster files, the default); a
        path is a cluster file's.
    threads : int, optional
        Threads to use; all available cores by default.
    per_cluster : bool, default=False
        Also return the per-cluster table (``--per-cluster``).

    Returns
    -------
    pandas.DataFrame or list of dict
        One row a run, with the command line's columns and types; a list of dicts where pandas
        is not installed. With ``per_cluster``, a pair: the table and the per-cluster table.

    Raises
    ------
    InputError
        For an input that cannot be read or understood, with the command line's message.
    """
    inputs = [_argument(reference)] + [_argument(run) for run in runs]
    result = _core.report(inputs, _threads(threads), bool(per_cluster))
    _say(result["messages"])
    table = _frame(result["runs"], COLUMNS)
    if not per_cluster:
        return table
    return table, _per_cluster_frame(result["per_cluster"])


def _frame(rows, columns):
    try:
        import pandas as pd
    except ImportError:
        return rows
    frame = pd.DataFrame(rows, columns=list(columns))
    return frame.astype({name: ("int64" if kind is int else "float64" if kind is float
                                else "object") for name, kind in columns.items()})


def _per_cluster_frame(text):
    lines = text.splitlines()[1:]
    rows = []
    for line in lines:
        fields = line.split("\t")
        rows.append({name: (int(value) if kind is int else value)
                     for (name, kind), value in zip(PER_CLUSTER_COLUMNS.items(), fields)})
    return _frame(rows, PER_CLUSTER_COLUMNS)
