"""clusterscore.compare and clusterscore.report: the command line's values, its messages as
Python warnings and logging, its errors as InputError, and nothing on the standard streams."""

import logging
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import clusterscore

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
FIXTURES = ROOT / "tests" / "fixtures"
BUILD = Path(os.environ.get("CLUSTERSCORE_BUILD", ROOT / "build"))
# The keys of compare()'s dict, as the JSON report's rows have them; a column added to the
# report's list must show in the JSON rows too, which the comparison with the program checks.
KEYS = ["reads", "clusters", "lacks", "extra", "sensitivity", "precision", "f_measure", "ari",
        "homogeneity", "completeness", "v_measure", "nmi", "ami", "fmi", "split", "merged"]


def cluster_file(path, labels):
    """`labels` written as a cluster file: a line a label in order of first appearance, a read's
    position its identifier; a None is a read the file lacks."""
    clusters = {}
    for read, label in enumerate(labels):
        if label is not None:
            clusters.setdefault(label, []).append(str(read))
    path.write_text("".join(" ".join(reads) + "\n" for reads in clusters.values()))
    return path


def json_row(reference, run):
    import json
    out = subprocess.run([str(BUILD / "src" / "clusterscore-report"), "-f", "json",
                          str(reference), str(run)], check=True, capture_output=True, text=True)
    row = json.loads(out.stdout)["runs"][0]
    del row["run"]
    return row


def scorer_text(reference, run):
    return subprocess.run([str(BUILD / "src" / "clusterscore"), str(reference), str(run)],
                          check=True, capture_output=True, text=True).stdout


CLUSTERINGS = {
    "examples-like": ([0, 0, 0, 1, 1, 2, 2, 2, 3, None], [5, 5, 6, 6, 6, 7, 7, None, 8, 8]),
    "a run that lacks most": ([1, 1, 1, 2, 2, 2], [None, None, None, None, 4, 4]),
    "one cluster against singletons": ([0] * 6, [0, 1, 2, 3, 4, 5]),
    "random": (list(np.random.default_rng(1).integers(0, 40, 3000)),
               list(np.random.default_rng(2).integers(0, 60, 3000))),
}


@pytest.mark.parametrize("case", CLUSTERINGS)
def test_compare_gives_the_reports_row_for_the_same_clustering_as_files(case, tmp_path):
    true, pred = CLUSTERINGS[case]
    ref = cluster_file(tmp_path / "ref.txt", true)
    run = cluster_file(tmp_path / "run.txt", pred)
    row = clusterscore.compare(np.array([-1 if x is None else x for x in true]),
                               [x for x in pred], threads=2)
    # The reference's missing labels, given as -1 above, are labels there: compare again with
    # None for the files' meaning.
    row = clusterscore.compare([x for x in true], [x for x in pred], threads=2)
    assert list(row) == KEYS
    assert row == json_row(ref, run)
    # The three scores print as the scorer prints them.
    printed = scorer_text(ref, run).split()
    assert ["%g" % row[k] for k in ("sensitivity", "precision", "f_measure")] == \
        [printed[1], printed[3], printed[5]]


def test_missing_labels_are_reads_a_side_lacks_in_every_spelling():
    pd = pytest.importorskip("pandas")
    expected = clusterscore.compare([0, 0, 1, 1, None, 2], [3, 3, 3, None, 4, 4])
    assert expected["lacks"] == 1 and expected["extra"] == 1
    spellings = [
        (np.array([0, 0, 1, 1, np.nan, 2]), np.array([3, 3, 3, np.nan, 4, 4])),
        (pd.Series([0, 0, 1, 1, pd.NA, 2], dtype="Int64"),
         pd.Series([3, 3, 3, pd.NA, 4, 4], dtype="Int64")),
        (pd.Categorical(["a", "a", "b", "b", None, "c"]),
         pd.Series(["x", "x", "x", None, "y", "y"], dtype="category")),
        (np.array(["a", "a", "b", "b", None, "c"], dtype=object),
         ["x", "x", "x", float("nan"), "y", "y"]),
    ]
    for true, pred in spellings:
        assert clusterscore.compare(true, pred) == expected


def test_every_label_type_gives_the_row_of_its_integers():
    rng = np.random.default_rng(4)
    true, pred = rng.integers(0, 50, 5000), rng.integers(0, 70, 5000)
    expected = clusterscore.compare(true, pred)
    for convert in (lambda a: a.astype(np.int8), lambda a: a.astype(np.uint32),
                    lambda a: a.astype(str), lambda a: a.astype("S"), lambda a: a.tolist(),
                    lambda a: a.astype(np.float32), lambda a: a[::-1][::-1].copy()):
        assert clusterscore.compare(convert(true), convert(pred)) == expected


def test_errors_are_value_errors_with_the_command_lines_words(tmp_path):
    with pytest.raises(ValueError, match="same reads"):
        clusterscore.compare([0, 1, 2], [0, 1])
    with pytest.raises(ValueError):
        clusterscore.compare([[0, 1]], [[0, 1]])
    with pytest.raises(clusterscore.InputError, match="holds no reads"):
        clusterscore.compare([None, None], [1, 1])
    with pytest.raises(clusterscore.InputError) as error:
        clusterscore.report(tmp_path / "missing.txt", EXAMPLES / "clusters.txt")
    assert str(error.value).startswith(str(tmp_path / "missing.txt") + ":")
    assert isinstance(error.value, ValueError)
    with pytest.raises(clusterscore.InputError, match='unknown format "bogus"'):
        clusterscore.report(EXAMPLES / "reference.txt", "bogus:" + str(EXAMPLES / "clusters.txt"))
    with pytest.raises(TypeError):
        clusterscore.report(EXAMPLES / "reference.txt", 3)


def test_report_gives_the_command_lines_table_and_per_cluster_table(tmp_path):
    pd = pytest.importorskip("pandas")
    ref, run = EXAMPLES / "reference.txt", EXAMPLES / "clusters.txt"
    table, per_cluster = clusterscore.report(ref, f"tool={run}", threads=2, per_cluster=True)
    command = [str(BUILD / "src" / "clusterscore-report"), str(ref), f"tool={run}",
               "--per-cluster", str(tmp_path / "pc.tsv")]
    printed = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    expected = pd.read_csv(__import__("io").StringIO(printed), sep="\t")
    pd.testing.assert_frame_equal(table, expected.astype({"run": object}))
    assert list(table.dtypes) == list(expected.dtypes)
    written = pd.read_csv(tmp_path / "pc.tsv", sep="\t", dtype={"cluster": str, "best": str},
                          keep_default_na=False)
    pd.testing.assert_frame_equal(per_cluster, written.astype({"run": object, "side": object}))


def test_messages_are_warnings_and_logs_and_nothing_reaches_the_streams(capfd, caplog, tmp_path):
    caplog.set_level(logging.INFO, logger="clusterscore")
    truth = tmp_path / "truth.tsv"
    truth.write_text("read_1\tA\nread_2\tA\nread_3\tB\n")
    # A truth table after a tool's output: the order made the tool's output the reference.
    with pytest.warns(clusterscore.InputWarning, match="reference"):
        clusterscore.report("cdhit:" + str(FIXTURES / "cdhit.clstr"), f"truth:{truth}")
    assert any("(the reference)" in message for message in caplog.messages)
    out, err = capfd.readouterr()
    assert out == "" and err == ""


def test_ctrl_c_stops_a_long_report_within_a_second(tmp_path):
    # A reference that never ends: a writer feeds a FIFO a line at a time.
    fifo = tmp_path / "truth.tsv"
    os.mkfifo(fifo)
    stop = threading.Event()

    def feed():
        with open(fifo, "w") as handle:
            read = 0
            while not stop.is_set():
                handle.write(f"read{read}\tlabel{read % 7}\n")
                handle.flush()
                read += 1
                time.sleep(0.001)

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        clusterscore.report(f"truth:{fifo}", "truth:" + str(FIXTURES / "table.tsv"))
    assert time.monotonic() - start < 1.5
    stop.set()
