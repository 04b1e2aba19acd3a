"""Labels as the report's engine takes them: int64 labels, and which reads are present.

A missing label (None, NaN, pandas' NA, a Categorical's -1 code) marks a read that the side
lacks. int64 arrays without missing labels pass where they lie; other integer types, and
Categorical codes, are widened to int64; strings (numpy's U and S, and objects that are str)
are hashed to 64 bits in C++ (python/bindings/label_hashes.cpp); other objects and floats that
are not whole numbers are factorised, their missing labels coded -1 and marked missing.
"""

import numpy as np

from ._labels import as_array

try:
    import pandas as _pd
except ImportError:  # pragma: no cover - depends on the machine
    _pd = None

MISSING = -1


class EngineLabels:
    """int64 `labels`; `missing`, the label that marks a lacking read, or None; `present`, a
    uint8 mask of the reads present, or None."""

    def __init__(self, labels, missing=None, present=None):
        self.labels = np.ascontiguousarray(labels, dtype=np.int64)
        self.missing = missing
        self.present = present


def _hashed(array):
    """Strings hashed in C++, or None where the array holds other objects."""
    from . import _core
    hashed = _core.hash_labels(array, _pd.NA if _pd is not None else None,
                               _core.available_cores())
    if hashed is None:
        return None
    labels, present = hashed
    return EngineLabels(labels, None, present)


def _masked(values, mask):
    """Labels where `mask` marks the missing ones: those coded apart from every other."""
    if not mask.any():
        return EngineLabels(np.ascontiguousarray(values, dtype=np.int64))
    labels = np.where(mask, 0, values).astype(np.int64)
    # A code that no present read has: one below the least, or -1 where that overflows.
    present = labels[~mask]
    if present.size == 0:
        return EngineLabels(np.full(labels.shape, MISSING, dtype=np.int64), MISSING)
    least = int(present.min())
    code = least - 1 if least > np.iinfo(np.int64).min else int(present.max()) + 1
    labels[mask] = code
    return EngineLabels(labels, code)


def _factorised(array):
    if _pd is not None:
        codes, _ = _pd.factorize(array, use_na_sentinel=True)
        return EngineLabels(codes, MISSING if (codes == MISSING).any() else None)
    flat = np.asarray(array, dtype=object)
    mask = np.fromiter((x is None or x != x for x in flat), dtype=bool, count=len(flat))
    codes = np.full(len(flat), MISSING, dtype=np.int64)
    if (~mask).any():
        codes[~mask] = np.unique(flat[~mask].astype(str), return_inverse=True)[1]
    return EngineLabels(codes, MISSING if mask.any() else None)


def engine_labels(labels, side):
    """`labels` (any of compare()'s label types) as EngineLabels."""
    if _pd is not None and isinstance(labels, (_pd.Series, _pd.Index)):
        if isinstance(labels.dtype, _pd.CategoricalDtype):
            return _categorical(labels.array)
        if labels.dtype.kind in "iu" and not isinstance(labels.dtype, _pd.api.extensions.ExtensionDtype):
            return EngineLabels(labels.to_numpy())
        if _pd.api.types.is_integer_dtype(labels.dtype):  # nullable Int64 and kin
            mask = labels.isna().to_numpy()
            return _masked(labels.to_numpy(dtype=np.int64, na_value=0), mask)
        return _strings(labels.to_numpy(dtype=object))
    if _pd is not None and isinstance(labels, _pd.Categorical):
        return _categorical(labels)
    array = as_array(labels, side)
    if not isinstance(labels, np.ndarray) and array.dtype.kind in "US":
        # A list of strings keeps its None and NaN as such, which numpy would make text.
        array = np.asarray(labels, dtype=object)
    kind = array.dtype.kind
    if kind in "iu":
        if array.dtype == np.uint64 and array.size and int(array.max()) > np.iinfo(np.int64).max:
            return _factorised(array)
        return EngineLabels(array)
    if kind == "b":
        return EngineLabels(array)
    if kind == "f":
        mask = np.isnan(array)
        if np.all(np.isfinite(array[~mask])) and np.all(array[~mask] == np.round(array[~mask])) \
                and (array[~mask].size == 0 or np.abs(array[~mask]).max() < 2.0**62):
            return _masked(array, mask)
        return _factorised(array)
    return _strings(array)


def _strings(array):
    if array.dtype.kind in "USO":
        hashed = _hashed(array)
        if hashed is not None:
            return hashed
    return _factorised(array)


def _categorical(categorical):
    codes = np.asarray(categorical.codes)
    return EngineLabels(codes, MISSING if (codes == MISSING).any() else None)
