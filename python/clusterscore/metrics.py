"""scikit-learn's clustering metrics, with its names, arguments and results, in linear time.

Each function takes two 1-D arrays of labels of the same items, ``labels_true`` (the
reference) and ``labels_pred`` (the clustering under evaluation), as
``sklearn.metrics.cluster`` does: integer arrays are read where they lie; strings, objects and
floats are factorised first. The contingency table is built in C++ in one pass, without the
GIL, and every sum over it is exact or compensated, so the values agree with scikit-learn's
to its own rounding while AMI finishes on millions of items and thousands of clusters.
"""

import math

import numpy as np

from . import _core
from ._labels import check_clusterings

__all__ = [
    "adjusted_mutual_info_score",
    "adjusted_rand_score",
    "completeness_score",
    "contingency_table",
    "fowlkes_mallows_score",
    "homogeneity_completeness_v_measure",
    "homogeneity_score",
    "mutual_info_score",
    "normalized_mutual_info_score",
    "pair_confusion_matrix",
    "rand_score",
    "v_measure_score",
]

_EPS = np.finfo(np.float64).eps
_AVERAGES = ("min", "geometric", "arithmetic", "max")


def contingency_table(labels_true, labels_pred, *, threads=None):
    """The contingency table of two labellings, for the functions below.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
        Labels of the same items.
    threads : int, optional
        Threads for the metrics of large tables; all available cores by default.

    Returns
    -------
    Table
        An opaque table: its ``items``, ``rows`` and ``columns`` (clusters of each side),
        ``pairs()``, ``entropies()``, ``mutual_information()``,
        ``expected_mutual_information()`` and ``scores()``.
    """
    true, pred = check_clusterings(labels_true, labels_pred)
    return _core.table(true, pred, _threads(threads))


def _threads(threads):
    if threads is None:
        return _core.available_cores()
    if threads < 1:
        raise ValueError("threads must be at least 1, got %r" % (threads,))
    return int(threads)


def _generalized_average(u, v, average_method):
    if average_method == "min":
        return min(u, v)
    if average_method == "geometric":
        return np.sqrt(u * v)
    if average_method == "arithmetic":
        return np.mean([u, v])
    if average_method == "max":
        return max(u, v)
    raise ValueError("'average_method' must be 'min', 'geometric', 'arithmetic', or 'max'")


def _check_average(average_method):
    if average_method not in _AVERAGES:
        raise ValueError("'average_method' must be 'min', 'geometric', 'arithmetic', or 'max'")


def _table_of_matrix(contingency):
    """A Table from a given contingency matrix: dense, or scipy sparse."""
    if hasattr(contingency, "tocoo"):
        coo = contingency.tocoo()
        rows, columns, counts = coo.row, coo.col, coo.data
        shape = coo.shape
    else:
        matrix = np.asarray(contingency)
        if matrix.ndim != 2:
            raise ValueError("Expected 2D array, got %dD array instead" % matrix.ndim)
        rows, columns = np.nonzero(matrix)
        counts = matrix[rows, columns]
        shape = matrix.shape
    if np.asarray(counts).dtype.kind not in "iu":
        counts = np.asarray(counts)
        if not np.all(counts == np.round(counts)):
            raise ValueError("a contingency matrix must hold counts")
    return _core.table_from_cells(rows, columns, np.asarray(counts, dtype=np.int64), shape[0],
                                  shape[1])


def pair_confusion_matrix(labels_true, labels_pred):
    """Pair confusion matrix arising from two clusterings.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)

    Returns
    -------
    C : ndarray of shape (2, 2), dtype=np.int64
        Ordered pairs of items: ``C[0, 0]`` apart on both sides, ``C[1, 1]`` together on both,
        ``C[0, 1]`` together in ``labels_pred`` only, ``C[1, 0]`` in ``labels_true`` only.
    """
    return _pair_matrix(contingency_table(labels_true, labels_pred))


def _pair_matrix(table):
    together, true, pred, all_pairs = table.pairs()
    c = np.empty((2, 2), dtype=np.int64)
    c[1, 1] = 2 * together
    c[0, 1] = 2 * (pred - together)
    c[1, 0] = 2 * (true - together)
    c[0, 0] = 2 * (all_pairs - true - pred + together)
    return c


def rand_score(labels_true, labels_pred):
    """Rand index: the share of pairs of items on which both clusterings agree.

    Returns
    -------
    RI : float
        1.0 where the clusterings agree on every pair, or there is no pair.
    """
    c = pair_confusion_matrix(labels_true, labels_pred)
    numerator = c.diagonal().sum()
    denominator = c.sum()
    if numerator == denominator or denominator == 0:
        return 1.0
    return numerator / denominator


def adjusted_rand_score(labels_true, labels_pred):
    """Rand index adjusted for chance.

    Returns
    -------
    ARI : float
        1.0 for identical clusterings, close to 0.0 for random ones; at least -0.5.
    """
    return _adjusted_rand(_pair_matrix(contingency_table(labels_true, labels_pred)))


def _adjusted_rand(c):
    (tn, fp), (fn, tp) = c
    tn, fp, fn, tp = int(tn), int(fp), int(fn), int(tp)
    if fn == 0 and fp == 0:
        return 1.0
    return 2.0 * (tp * tn - fn * fp) / ((tp + fn) * (fn + tn) + (tp + fp) * (fp + tn))


def mutual_info_score(labels_true, labels_pred, *, contingency=None):
    """Mutual information between two clusterings, in nats.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
        Ignored where ``contingency`` is given.
    contingency : {array-like, sparse matrix} of shape (n_classes_true, n_classes_pred), optional
        The contingency matrix, in place of the labels.

    Returns
    -------
    mi : float
        Non-negative; 0.0 where a side has a single cluster.
    """
    if contingency is None:
        table = contingency_table(labels_true, labels_pred)
    else:
        table = _table_of_matrix(contingency)
    return float(table.mutual_information())


def _degenerate(table):
    """The value where a side's entropy leaves nothing to normalise, or None."""
    rows, columns = table.rows, table.columns
    if rows == columns == 1 or rows == columns == 0:
        return 1.0
    return None


def normalized_mutual_info_score(labels_true, labels_pred, *, average_method="arithmetic"):
    """Normalized mutual information: the mutual information over a mean of the entropies.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
    average_method : {"min", "geometric", "arithmetic", "max"}, default="arithmetic"
        How the two entropies are averaged.

    Returns
    -------
    nmi : float
        Between 0.0 and 1.0; 1.0 for identical clusterings.
    """
    _check_average(average_method)
    table = contingency_table(labels_true, labels_pred)
    degenerate = _degenerate(table)
    if degenerate is not None:
        return degenerate
    mi = table.mutual_information()
    if mi == 0:
        return 0.0
    h_true, h_pred = table.entropies()
    return float(mi / _generalized_average(h_true, h_pred, average_method))


def adjusted_mutual_info_score(labels_true, labels_pred, *, average_method="arithmetic"):
    """Mutual information adjusted for chance.

    The expected mutual information is summed over the distinct cluster sizes of each side,
    which keeps it fast with thousands of clusters.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
    average_method : {"min", "geometric", "arithmetic", "max"}, default="arithmetic"
        How the two entropies are averaged in the normaliser.

    Returns
    -------
    ami : float
        1.0 for identical clusterings, close to 0.0 for random ones.
    """
    _check_average(average_method)
    table = contingency_table(labels_true, labels_pred)
    degenerate = _degenerate(table)
    if degenerate is not None:
        return degenerate
    rows, columns, items = table.rows, table.columns, table.items
    mi = table.mutual_information()
    # A side of one cluster, or of singletons only, has MI = EMI exactly.
    if rows <= 1 or columns <= 1 or rows == items or columns == items:
        return 1.0 if rows == columns == items else 0.0
    emi = table.expected_mutual_information()
    h_true, h_pred = table.entropies()
    denominator = _generalized_average(h_true, h_pred, average_method) - emi
    if denominator < 0:
        denominator = min(denominator, -_EPS)
    else:
        denominator = max(denominator, _EPS)
    return float((mi - emi) / denominator)


def homogeneity_completeness_v_measure(labels_true, labels_pred, *, beta=1.0):
    """Homogeneity, completeness and V-measure at once.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
    beta : float, default=1.0
        Weight of homogeneity against completeness in the V-measure.

    Returns
    -------
    homogeneity, completeness, v_measure : float
    """
    table = contingency_table(labels_true, labels_pred)
    if table.items == 0:
        return 1.0, 1.0, 1.0
    h_true, h_pred = table.entropies()
    mi = table.mutual_information()
    homogeneity = mi / h_true if h_true else 1.0
    completeness = mi / h_pred if h_pred else 1.0
    if homogeneity + completeness == 0.0:
        v_measure = 0.0
    else:
        v_measure = ((1 + beta) * homogeneity * completeness
                     / (beta * homogeneity + completeness))
    return float(homogeneity), float(completeness), float(v_measure)


def homogeneity_score(labels_true, labels_pred):
    """Homogeneity: each cluster holds members of a single class.

    Returns
    -------
    homogeneity : float
        Between 0.0 and 1.0.
    """
    return homogeneity_completeness_v_measure(labels_true, labels_pred)[0]


def completeness_score(labels_true, labels_pred):
    """Completeness: all members of a class are in one cluster.

    Returns
    -------
    completeness : float
        Between 0.0 and 1.0.
    """
    return homogeneity_completeness_v_measure(labels_true, labels_pred)[1]


def v_measure_score(labels_true, labels_pred, *, beta=1.0):
    """V-measure: the weighted harmonic mean of homogeneity and completeness.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
    beta : float, default=1.0

    Returns
    -------
    v_measure : float
        Between 0.0 and 1.0.
    """
    return homogeneity_completeness_v_measure(labels_true, labels_pred, beta=beta)[2]


def fowlkes_mallows_score(labels_true, labels_pred, *, sparse=False):
    """Fowlkes-Mallows index: the geometric mean of the pairwise precision and recall.

    Parameters
    ----------
    labels_true, labels_pred : array-like of shape (n_samples,)
    sparse : bool, default=False
        Ignored; kept for scikit-learn's signature.

    Returns
    -------
    score : float
        Between 0.0 and 1.0; 0.0 where no pair is together on both sides.
    """
    together, true, pred, _ = contingency_table(labels_true, labels_pred).pairs()
    tk, pk, qk = np.int64(2 * together), np.int64(2 * pred), np.int64(2 * true)
    return float(np.sqrt(tk / pk) * np.sqrt(tk / qk)) if tk != 0.0 else 0.0
