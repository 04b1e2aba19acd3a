#!/usr/bin/python3
"""Scores a clustering of named reads against a truth table the way a pandas user would:
read_csv of both, merge on the read name, scikit-learn's sparse contingency table, row and
column maxima, float32 scores. Prints the report clusterscore prints for the same files after
clusterscore-convert.

    named_pandas.py truth:TRUTH.tsv FORMAT:RUN

FORMAT is mmseqs (REPRESENTATIVE<TAB>MEMBER), cdhit (.clstr) or uc (VSEARCH --uc; an N
record's read is a cluster of its own). Files may be gzip-compressed (name ending in .gz).
"""
import csv
import sys

import numpy as np
import pandas as pd
from sklearn.metrics.cluster import contingency_matrix

from python_peer import score_text


def read_tsv(path, names, usecols=None):
    try:
        return pd.read_csv(path, sep="\t", header=None, names=names, usecols=usecols, dtype=str,
                           quoting=csv.QUOTE_NONE, na_filter=False)
    except pd.errors.EmptyDataError:
        return pd.DataFrame(columns=names if usecols is None else [names[i] for i in usecols])


def first_word(names):
    return names.str.split(" ", n=1).str[0]


def read_mmseqs(path):
    run = read_tsv(path, ["cluster", "read"])
    return run[["cluster", "read"]]


def read_cdhit(path):
    # ">Cluster N" lines have no tab: their second column is empty.
    lines = read_tsv(path, ["index", "member"])
    header = lines["index"].str.startswith(">Cluster ")
    cluster = header.cumsum()
    members = lines.loc[~header, "member"]
    written = members.str.extract(r", >(.*)\.\.\. (?:\*|at .*)$", expand=False)
    return pd.DataFrame({"cluster": cluster[~header].astype(str), "read": first_word(written)})


def read_uc(path):
    records = read_tsv(path, [f"c{i}" for i in range(10)], usecols=[0, 1, 8])
    records = records[records["c0"].isin(["S", "H", "N"])]
    cluster = records["c1"].copy()
    unclustered = records["c0"] == "N"
    cluster[unclustered] = "N" + records.index[unclustered].astype(str)
    return pd.DataFrame({"cluster": cluster, "read": first_word(records["c8"])})


READERS = {"mmseqs": read_mmseqs, "cdhit": read_cdhit, "uc": read_uc}


def main():
    if len(sys.argv) != 3 or not sys.argv[1].startswith("truth:") or \
            sys.argv[2].split(":", 1)[0] not in READERS:
        sys.exit("usage: named_pandas.py truth:TRUTH.tsv {mmseqs,cdhit,uc}:RUN")
    truth = read_tsv(sys.argv[1].split(":", 1)[1], ["read", "label"])
    run_format, run_path = sys.argv[2].split(":", 1)
    run = READERS[run_format](run_path)

    # A read listed twice counts once in the overlaps, in its first cluster, and every time in
    # the divisor.
    listed = len(run)
    truth = truth.drop_duplicates("read")
    both = truth.merge(run.drop_duplicates("read"), on="read", how="inner")
    missing = len(truth) - len(both)
    best_truth = best_run = 0
    if len(both):
        table = contingency_matrix(pd.factorize(both["label"])[0],
                                   pd.factorize(both["cluster"])[0], sparse=True)
        best_truth = int(table.max(axis=1).sum())
        best_run = int(table.max(axis=0).sum())
    with np.errstate(all="ignore"):
        sensitivity = np.float32(best_truth) / np.float32(listed + missing)
        precision = np.float32(best_run) / np.float32(listed)
        f_measure = ((precision + precision) * sensitivity) / (sensitivity + precision)
    print("Sensitivity", score_text(sensitivity))
    print("Precision", score_text(precision))
    print("F-measure", score_text(f_measure))


if __name__ == "__main__":
    main()
