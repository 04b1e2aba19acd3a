"""Label arrays as the engine reads them: 1-D arrays of integers, read where they lie.

Integer arrays (numpy's int8 to uint64, C-contiguous) pass as they are; booleans as their
bytes; pandas Categoricals as their codes; anything else (strings, objects, floats, lists) is
factorised into integer codes first, by pandas where it is installed, by numpy otherwise.
"""

import numbers

import numpy as np

try:  # pandas is optional: it factorises strings faster, and its types are accepted
    import pandas as _pd
except ImportError:  # pragma: no cover - depends on the machine
    _pd = None


def _name_of(side):
    return "labels_true" if side == 0 else "labels_pred"


def as_array(labels, side):
    """A numpy view of `labels` (1-D), or a ValueError as scikit-learn words it."""
    if _pd is not None and isinstance(labels, (_pd.Series, _pd.Index)):
        if isinstance(labels.dtype, _pd.CategoricalDtype):
            return labels.array
        return labels.to_numpy()
    if _pd is not None and isinstance(labels, _pd.Categorical):
        return labels
    array = labels if isinstance(labels, np.ndarray) else np.asarray(labels)
    if array.ndim != 1:
        if array.ndim == 0:
            raise ValueError(
                "Expected array-like (array or non-string sequence), got %r" % (labels,))
        raise ValueError("%s must be 1D: shape is %r" % (_name_of(side), array.shape))
    return array


def integer_codes(array):
    """Integer labels equal where `array`'s labels are equal: the array itself where it can."""
    if _pd is not None and isinstance(array, _pd.Categorical):
        return np.ascontiguousarray(array.codes)
    if array.dtype.kind in "iu":
        return np.ascontiguousarray(array)
    if array.dtype.kind == "b":
        return np.ascontiguousarray(array).view(np.uint8)
    if array.dtype.kind == "f" and not np.isfinite(array).all():
        raise ValueError("Input contains NaN, infinity or a value too large for %r." % array.dtype)
    if _pd is not None:
        codes, _ = _pd.factorize(array, use_na_sentinel=False)
        return codes
    return np.unique(array, return_inverse=True)[1]


def check_clusterings(labels_true, labels_pred):
    """Both sides as integer arrays of one length, as scikit-learn checks them."""
    true = as_array(labels_true, 0)
    pred = as_array(labels_pred, 1)
    if len(true) != len(pred):
        raise ValueError(
            "Found input variables with inconsistent numbers of samples: [%d, %d]"
            % (len(true), len(pred)))
    return integer_codes(true), integer_codes(pred)


def is_count(value):
    return isinstance(value, numbers.Integral)
