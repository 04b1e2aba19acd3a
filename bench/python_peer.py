#!/usr/bin/python3
"""The scoring as a Python user would write it: numpy for the reads, scikit-learn's sparse
contingency table for the overlaps, float32 for the scores.

    python_peer.py REFERENCE CLUSTERS
"""
import math
import re
import sys

import numpy as np
from sklearn.metrics.cluster import contingency_matrix

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
# What std::stoi accepts: leading white space, one optional sign, digits; the rest is ignored.
STOI_PREFIX = re.compile(rb"[ \t\n\v\f\r]*([+-]?[0-9]+)")
# A file made only of these bytes can take the fast path: there int() either agrees with
# std::stoi or raises (on "", "-", "1-2", ...), and then the file is parsed piece by piece.
PLAIN_BYTES = b"0123456789- \n"


class InputError(Exception):
    pass


def stoi(piece, path, line_number):
    match = STOI_PREFIX.match(piece)
    if match is None:
        raise InputError(f"{path}:{line_number}: invalid read identifier {piece!r}")
    value = int(match.group(1))
    if not INT32_MIN <= value <= INT32_MAX:
        raise InputError(f"{path}:{line_number}: read identifier out of range {piece!r}")
    return value


def line_pieces(line):
    """The pieces getline(stream, piece, ' ') yields: a trailing space adds no piece."""
    pieces = line.split(b" ")
    if pieces[-1] == b"":
        pieces.pop()
    return pieces


def parse_lines(lines, convert):
    """All values of the file in order, and the piece count of each cluster line."""
    values, sizes = [], []
    for number, line in enumerate(lines, 1):
        pieces = line_pieces(line)
        if pieces:
            values.extend(convert(pieces, number))
            sizes.append(len(pieces))
    return values, sizes


def read_cluster_file(path):
    """Returns (distinct reads, cluster of each one's first occurrence, token count)."""
    with open(path, "rb") as handle:
        raw = handle.read()
    lines = raw.split(b"\n")
    parsed = None
    if not raw.translate(None, PLAIN_BYTES):
        try:
            parsed = parse_lines(lines, lambda pieces, _: map(int, pieces))
        except ValueError:
            pass
    if parsed is None:
        parsed = parse_lines(lines, lambda pieces, number: [stoi(p, path, number) for p in pieces])
    values, sizes = parsed
    del lines, raw
    if not values:
        return np.zeros(0, np.uint32), np.zeros(0, np.int64), 0
    if min(values) < INT32_MIN or max(values) > INT32_MAX:
        raise InputError(f"{path}: read identifier out of range")
    reads = np.array(values, dtype=np.int64).astype(np.int32).view(np.uint32)
    del values
    clusters = np.repeat(np.arange(len(sizes), dtype=np.int64), sizes)
    # np.unique gives the index of each read's first occurrence.
    distinct, first = np.unique(reads, return_index=True)
    return distinct, clusters[first], len(reads)


def score_text(value):
    """What `std::cout << double(value)` prints, the sign of a not-a-number included."""
    if math.isnan(value):
        return "-nan" if np.signbit(value) else "nan"
    return "%g" % float(value)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: python_peer.py REFERENCE CLUSTERS")
    try:
        reads1, clusters1, _ = read_cluster_file(sys.argv[1])
        reads2, clusters2, tokens2 = read_cluster_file(sys.argv[2])
    except (InputError, OSError) as error:
        sys.exit(f"python_peer: {error}")
    _, in1, in2 = np.intersect1d(reads1, reads2, assume_unique=True, return_indices=True)
    missing = len(reads1) - len(in1)
    best1 = best2 = 0
    if len(in1):
        table = contingency_matrix(clusters1[in1], clusters2[in2], sparse=True)
        best1 = int(table.max(axis=1).sum())
        best2 = int(table.max(axis=0).sum())
    with np.errstate(all="ignore"):
        sensitivity = np.float32(best1) / np.float32(missing + tokens2)
        precision = np.float32(best2) / np.float32(tokens2)
        f_measure = ((precision + precision) * sensitivity) / (sensitivity + precision)
    print("Sensitivity", score_text(sensitivity))
    print("Precision", score_text(precision))
    print("F-measure", score_text(f_measure))


if __name__ == "__main__":
    main()
